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

#include "ActionCommand.h"
#include "HelperProgram.h"
#include "ToolFiles.h"
#include "compression/ByteSink.h"
#include "engine/CommandLine.h"
#include "engine/FileError.h"
#include "engine/WholeFile.h"
#include "textures/formats/PictureCodec.h"
#include "textures/formats/PicturePack.h"
#include "textures/formats/PicturePackBuilder.h"

namespace {

namespace fs = std::filesystem;
using qzpack::WriteFile;

// Carries out the picpack actions on picture packs, or passes them on. Run picks the action from
// its first word; create and list parse their own options and work in this process, while extract
// goes to a helper program with the arguments unchanged. Create collects the picture paths, lets
// the pack builder encode them in memory and writes the result in one step. List parses the whole
// pack first and only then prints, as text lines or as JSON. The object at the end enters Run in
// the command table during static initialization, so main has no line for it.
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
    "extract  writes each picture as DIR/NAME.png, decoded through the renderer on\n"
    "         an offscreen OpenGL ES context (in the helper program qzpack-render), so\n"
    "         every format the context can sample is extracted; a format it cannot\n"
    "         sample is reported and skipped, and the exit status is then 1.\n"
    "\n"
    "A pack whose index is cut short, whose record lies outside the file or is\n"
    "shorter than its format needs is refused with one line naming the pack and\n"
    "the entry. Output files are written under a temporary name and renamed when\n"
    "complete, so a failure leaves nothing behind.";

// Every entry with its record, checked before anything is printed.
std::vector<qz::PicturePackPicture> ReadPack(const fs::path& pack) {
  // The path goes along as text because the bytes alone carry no name for the messages that must
  // name the pack.
  return qz::PicturePack::ParsePictures(engine::WholeFile::Read(pack), pack.string());
}

// A code that FromCode does not know comes out as its decimal number, so a listing still shows the
// entry instead of failing on it.
std::string FormatName(int code) {
  auto format = engine::TextureFormats::FromCode(code);
  return format ? std::string(engine::TextureFormats::Name(*format)) : std::to_string(code);
}

int Create(const engine::ArgParser& args) {
  args.ExpectPositional(2, SIZE_MAX, kUsage);
  const fs::path out = args.Positional().front();
  // The result is optional and has three outcomes: alpha, opaque, or not a pack name. Test it with
  // !alpha for the last and read *alpha for the kind; swapping the two would refuse opaque packs.
  const auto alpha = qz::PicturePackBuilder::IsAlphaPack(out);
  if (!alpha) throw engine::UsageError(out.string() + ": a picture pack is named .jmg (opaque) or .pmg (alpha)");
  // The default depends on the pack kind, so it is set before --format is looked at and stays when
  // that option is absent.
  auto format = qz::PicturePackBuilder::DefaultFormat(*alpha);
  if (auto name = args.Value("format")) {
    auto chosen = qz::PictureCodec::FormatOfName(*name, *alpha);
    if (!chosen) throw engine::UsageError("unknown --format " + *name + "\n" + kUsage);
    format = *chosen;
  }
  // The first argument is the output, so OUT A B gives two pictures, in command-line order.
  const std::vector<fs::path> pictures(args.Positional().begin() + 1, args.Positional().end());
  // The pack is finished in memory before WriteFile is reached, so a picture that cannot be
  // encoded leaves an existing OUT as it was.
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
    // ordered_json keeps the keys in the order written here; the plain json type would sort them
    // by name.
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
    // Names come from the pack and may hold bytes that are not UTF-8. By default dump throws on
    // those; replace writes the Unicode replacement character instead, so one odd name does not
    // lose the listing.
    std::cout << json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    return 0;
  }
  for (const auto& [entry, record] : entries)
    std::cout << entry.name << " " << FormatName(record.formatCode) << " " << record.width << " " << record.height
              << " " << entry.position << " " << entry.size << "\n";
  return 0;
}

int Run(const std::vector<std::string>& rawArgs) {
  // Extract captures rawArgs rather than using the shortened list, because the helper's own Run
  // expects "extract" as the first word.
  return qzpack::RunAction(
      "picpack", kUsage, rawArgs,
      {{"create", [](const auto& rest) { return Create(engine::ArgParser(rest, {"format"}, {})); }},
       {"list", [](const auto& rest) { return List(engine::ArgParser(rest, {}, {"json"})); }},
       // Decoding through the renderer needs GL, which qzpack does not link.
       {"extract", [&](const auto&) -> int { qzpack::RunInHelper("qzpack-render", "picpack", rawArgs); }}});
}

engine::CommandTable::Registration reg("qzpack", {"picpack", "create, list or extract a picture pack (.jmg, .pmg)", Run});

}  // namespace
