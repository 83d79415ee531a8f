// qzpack picpack: creates, lists and extracts picture packs (.jmg, .pmg).
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ToolFiles.h"
#include "compression/ByteSink.h"
#include "engine/CommandLine.h"
#include "engine/FileError.h"
#include "engine/ImageCodec.h"
#include "engine/SafePath.h"
#include "engine/WholeFile.h"
#include "textures/formats/PictureCodec.h"
#include "textures/formats/PicturePack.h"
#include "textures/formats/PicturePackBuilder.h"

namespace {

namespace fs = std::filesystem;
using qzpack::WriteFile;

const char* const kUsage =
    "usage: qzpack picpack create OUT.jmg|OUT.pmg [--format F] PICTURE...\n"
    "       qzpack picpack list PACK [--json]\n"
    "       qzpack picpack extract PACK DIR\n"
    "\n"
    "create   writes the picture pack OUT from PNG and JPEG files: each picture is\n"
    "         stored under its file name (at most 23 bytes of UTF-8, with a \".\";\n"
    "         the client finds it by the text before the first \".\"), encoded as F:\n"
    "         rgb24, rgba32, rgb565, argb4444, etc1, astc4x4, astc5x5, astc6x6 or\n"
    "         astc8x8 (default: etc1 for .jmg, opaque pictures; rgba32 for .pmg,\n"
    "         pictures with alpha).\n"
    "list     prints one line per entry: name format width height position size\n"
    "         (the format by its engine name; --json: a JSON array).\n"
    "extract  writes each picture as DIR/NAME.png, decoded on the CPU; a format it\n"
    "         cannot decode is reported and skipped, and the exit status is then 1.\n"
    "\n"
    "A pack whose index is cut short, whose record lies outside the file or is\n"
    "shorter than its format needs is refused with one line naming the pack and\n"
    "the entry. Output files are written under a temporary name and renamed when\n"
    "complete, so a failure leaves nothing behind.";

struct CheckedEntry {
  qz::PicturePackEntry entry;
  qz::PictureRecord record;
};

// Every entry with its record, checked before anything is printed or written.
std::vector<CheckedEntry> ReadPack(const fs::path& pack) {
  const auto bytes = engine::WholeFile::Read(pack);
  std::vector<CheckedEntry> entries;
  for (auto& entry : qz::PicturePack::ParseIndex(bytes, pack.string())) {
    auto record = qz::PicturePack::ParseRecord(bytes, entry, pack.string());
    qz::PicturePack::CheckRecordSize(record, entry, pack.string());
    entries.push_back({std::move(entry), std::move(record)});
  }
  return entries;
}

std::string FormatName(int code) {
  auto format = engine::TextureFormats::FromCode(code);
  return format ? std::string(engine::TextureFormats::Name(*format)) : std::to_string(code);
}

int Create(const engine::ArgParser& args) {
  args.ExpectPositional(2, SIZE_MAX, kUsage);
  const fs::path out = args.Positional().front();
  const auto alpha = qz::PicturePackBuilder::IsAlphaPack(out);
  if (!alpha) throw engine::UsageError(out.string() + ": a picture pack is named .jmg (opaque) or .pmg (alpha)");
  auto format = qz::PicturePackBuilder::DefaultFormat(*alpha);
  if (auto name = args.Value("format")) {
    auto chosen = qz::PictureCodec::FormatOfName(*name, *alpha);
    if (!chosen) throw engine::UsageError("unknown --format " + *name + "\n" + kUsage);
    format = *chosen;
  }
  const std::vector<fs::path> pictures(args.Positional().begin() + 1, args.Positional().end());
  const auto bytes = qz::PicturePackBuilder::Build(pictures, format);
  WriteFile(out, bytes);
  std::cout << "Wrote picture pack " << out.string() << " (" << pictures.size() << " pictures, "
            << engine::TextureFormats::Name(format) << ", " << bytes.size() << " bytes)\n";
  return 0;
}

int List(const engine::ArgParser& args) {
  args.ExpectPositional(1, 1, kUsage);
  const auto entries = ReadPack(args.Positional().front());
  if (args.Has("json")) {
    nlohmann::ordered_json json = nlohmann::ordered_json::array();
    for (const auto& [entry, record] : entries)
      json.push_back({{"name", entry.name},
                      {"fileName", entry.fileName},
                      {"format", FormatName(record.formatCode)},
                      {"formatCode", record.formatCode},
                      {"width", record.width},
                      {"height", record.height},
                      {"position", entry.position},
                      {"size", entry.size}});
    std::cout << json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    return 0;
  }
  for (const auto& [entry, record] : entries)
    std::cout << entry.name << " " << FormatName(record.formatCode) << " " << record.width << " " << record.height
              << " " << entry.position << " " << entry.size << "\n";
  return 0;
}

int Extract(const engine::ArgParser& args) {
  args.ExpectPositional(2, 2, kUsage);
  const fs::path pack = args.Positional()[0];
  const fs::path folder = args.Positional()[1];
  const auto entries = ReadPack(pack);
  for (const auto& [entry, record] : entries) {
    if (entry.name.empty() || !engine::SafePath::IsSafeRelative(entry.name) ||
        entry.name.find('/') != std::string::npos)
      throw std::runtime_error(pack.string() + ": entry " + entry.name + ": name cannot be a file name");
  }
  int extracted = 0;
  int skipped = 0;
  for (const auto& [entry, record] : entries) {
    auto picture = qz::PictureCodec::Decode(record);
    if (!picture) {
      std::cerr << pack.string() << ": entry " << entry.name << ": format " << FormatName(record.formatCode)
                << " cannot be decoded here; skipped\n";
      ++skipped;
      continue;
    }
    WriteFile(folder / (entry.name + ".png"), engine::ImageCodec::EncodePng(qz::PictureCodec::ToImage(*picture)));
    ++extracted;
  }
  std::cout << "Extracted " << extracted << " of " << entries.size() << " pictures of " << pack.string() << " into "
            << folder.string() << "\n";
  return skipped == 0 ? 0 : 1;
}

int Run(const std::vector<std::string>& rawArgs) {
  if (rawArgs.empty()) throw engine::UsageError(kUsage);
  if (std::find(rawArgs.begin(), rawArgs.end(), "--help") != rawArgs.end() || rawArgs.front() == "-h") {
    std::cout << kUsage << "\n";
    return 0;
  }
  const std::string action = rawArgs.front();
  const std::vector<std::string> rest(rawArgs.begin() + 1, rawArgs.end());
  if (action == "create") return Create(engine::ArgParser(rest, {"format"}, {}));
  if (action == "list") return List(engine::ArgParser(rest, {}, {"json"}));
  if (action == "extract") return Extract(engine::ArgParser(rest, {}, {}));
  throw engine::UsageError("unknown picpack action '" + action + "'\n" + kUsage);
}

engine::CommandTable::Registration reg("qzpack", {"picpack", "create, list or extract a picture pack (.jmg, .pmg)", Run});

}  // namespace
