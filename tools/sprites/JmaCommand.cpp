// qzpack jma: lists, creates and renders JMA character packs.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ActionCommand.h"
#include "compression/ByteSink.h"
#include "engine/CommandLine.h"
#include "engine/FileError.h"
#include "engine/ImageCodec.h"
#include "engine/Texture2D.h"
#include "engine/WholeFile.h"
#include "sprites/JmaIndex.h"
#include "sprites/Jmp.h"
#include "sprites/JmpAtlasMaker.h"
#include "sprites/JmpWriter.h"
#include "sprites/RolePicManager.h"
#include "sprites/atlaspack/ImagePacker.h"

namespace {

namespace fs = std::filesystem;
using qz::ERolePart;
using qz::Jmp;

// Lists, builds and draws JMA packs. List reads a pack's index and checks the records that the
// pack itself holds. Create turns each entry file into one Jmp whose animations share a colour
// table, and joins the written records into a pack. Render checks the packs of a folder, loads the
// chosen layers, combines and tints them, and hands the composite to one of three drawing methods.
// Results are built in memory and reach the disk through WriteFiles at the end, so bad input fails
// before any output exists.
const char* const kUsage =
    "usage: qzpack jma list PACK.jmxa [--json]\n"
    "       qzpack jma create OUT_DIR --package N [--index-only] ENTRY.json...\n"
    "       qzpack jma render JMA_DIR OUT.png --body ID [--hair ID] [--helm ID] [--wrist ID]\n"
    "              [--boots ID] [--clothes ID] [--equip ID] [--weapon ID] [--cape ID]\n"
    "              [--tints T1,T2,T3,T4,T5] (--animation A [--frame F] | --sheet | --atlas)\n"
    "\n"
    "list    prints the pack's index, one entry per line: part picId package address\n"
    "        size, then animation:frames for each animation that has frames (--json:\n"
    "        a JSON array). Records of the pack's own package are checked too.\n"
    "create  writes OUT_DIR/JMA_0000N.jmxa for package N: the index, then the records\n"
    "        in entry order. An ENTRY.json names a role part, a picture id and per\n"
    "        animation id a texture strip (PNG, frames stacked vertically, frame 0 on\n"
    "        top) or a JMP record file whose frames are that animation:\n"
    "          {\"part\": \"Body\", \"picId\": 1001, \"animations\": {\n"
    "            \"8\": {\"strip\": \"stand.png\", \"frames\": 4},\n"
    "            \"0\": {\"record\": \"walk.jmp\"}}}\n"
    "        Paths are relative to the entry file. The strips of one entry share one\n"
    "        colour table, so they must have the same width and frame height.\n"
    "        --index-only writes the index alone (same addresses), for records that\n"
    "        another copy of the package carries (package 0: the built-in pack).\n"
    "render  composes the layers as the character drawer does (body, hair, helm,\n"
    "        wrist, boots, clothes, equip, weapon, cape; tints of parts 1-12 and 14,\n"
    "        default 444444444 each) and writes OUT.png: --animation one frame drawn\n"
    "        as Jmp.Draw draws it (black where nothing is drawn); --sheet every frame\n"
    "        of every animation, one row per animation; --atlas the RGB565 atlas of\n"
    "        all animations as the atlas maker packs it, converted to RGB. --sheet\n"
    "        and --atlas also write OUT.json beside it with each frame's key\n"
    "        (animation id x 100 + frame index) and rectangle.\n"
    "\n"
    "Bad input fails with one line naming the file, the entry and the problem;\n"
    "outputs are written under a temporary name and renamed when complete.";

// The shift is done in size_t because 1 << 31 does not fit a 32-bit int. ReadWhole passes one byte
// less, so a file of exactly 2147483648 bytes is refused and the size of an accepted file fits a
// signed 32-bit number.
constexpr std::size_t kMaxInputBytes = std::size_t{1} << 31;

std::vector<std::uint8_t> ReadWhole(const fs::path& path) {
  std::error_code error;
  auto bytes = engine::WholeFile::TryRead(path, kMaxInputBytes - 1, error);
  // Tested ahead of the general case, which would otherwise report the size limit as a plain read
  // failure.
  if (error == std::errc::file_too_large) throw std::runtime_error(path.string() + ": larger than 2 GiB");
  if (!bytes) throw std::runtime_error("cannot read " + engine::FileError::Describe(error.value(), path));
  // The explicit move is needed: *bytes is not a local variable by name, so a plain return would
  // copy the whole file.
  return std::move(*bytes);
}

// Writes a group of files that belong together, such as a picture and its JSON. If one fails,
// those already committed are removed, so that no half of a pair is left behind.
void WriteFiles(const std::vector<std::pair<fs::path, std::vector<std::uint8_t>>>& files) {
  std::vector<fs::path> written;
  try {
    for (const auto& [path, bytes] : files) {
      // The sink lives for one round, and the path is noted only after Commit, so the cleanup list
      // holds finished files only.
      qz::FileSink sink(path);
      sink.Write(bytes);
      sink.Commit();
      written.push_back(path);
    }
  } catch (...) {
    // The error_code form of remove does not throw, so a failed cleanup cannot replace the
    // exception that is passed on below.
    std::error_code ignored;
    for (const auto& path : written) fs::remove(path, ignored);
    throw;
  }
}

// Accepts a decimal number only if it fills the whole text and lies in low to high, both included.
// The name in what begins the message.
long long ParseNumber(const std::string& text, long long low, long long high, const std::string& what) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so "12x" parses as 12 but ends early
  // and is refused. An empty text, a leading space or a leading plus sign is an error as well.
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
    throw engine::UsageError(what + " must be a whole number in " + std::to_string(low) + "-" + std::to_string(high) +
                             ", got '" + text + "'");
  return value;
}

// The package number of a pack file name "JMA_NNNNN.jmxa", if it has one.
std::optional<std::uint16_t> PackageOfName(const fs::path& file) {
  const std::string stem = file.stem().string();
  // Nine characters are the four of "JMA_" and five for the number: "JMA_00012" gives 12.
  if (stem.size() != 9 || stem.rfind("JMA_", 0) != 0) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(stem.data() + 4, stem.data() + stem.size(), value);
  // Five digits can exceed 16 bits, as in 70000, so the range is tested before the cast.
  if (error != std::errc() || end != stem.data() + stem.size() || value > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// k is the zero-based position in the index; part and picture id are added so that the entry can
// also be found by what it is.
std::string Describe(const qz::JmaIndexEntry& entry, std::size_t k) {
  return "entry " + std::to_string(k) + " (" + std::string(qz::ERolePartName(entry.part)) + " " +
         std::to_string(entry.picId) + ")";
}

// The index of a pack, with the records of its own package checked.
std::vector<qz::JmaIndexEntry> ReadCheckedIndex(const fs::path& file) {
  const std::vector<std::uint8_t> bytes = ReadWhole(file);
  std::vector<qz::JmaIndexEntry> entries;
  try {
    entries = qz::JmaIndex::Read(bytes);
  } catch (const qz::JmaFormatError& failure) {
    throw std::runtime_error(file.string() + ": " + failure.what());
  }
  // Empty when the file name does not follow the pack pattern; the loop then checks no records at
  // all and just the index has been read.
  const auto own = PackageOfName(file);
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const qz::JmaIndexEntry& entry = entries[k];
    // The address of an entry from another package counts within that package's file, so it cannot
    // be compared with these bytes.
    if (!own || entry.info.packageId != *own) continue;
    // Widened before the addition, so a large address plus a large size cannot wrap around and
    // pass the test. With address 100 and size 50 in a pack of 140 bytes, end is 150 and the entry
    // is refused.
    const long long end = static_cast<long long>(entry.info.address) + entry.info.size;
    if (entry.info.address < 0 || entry.info.size < 0 || end > static_cast<long long>(bytes.size()))
      throw std::runtime_error(file.string() + ": " + Describe(entry, k) + ": record at " + std::to_string(entry.info.address) +
                               " (" + std::to_string(entry.info.size) + " bytes) lies outside the pack (" +
                               std::to_string(bytes.size()) + " bytes)");
    try {
      // Built only for the checks its constructor makes while reading the record; the object is
      // dropped at once. The subspan is valid because the bounds were tested just above.
      Jmp check(entry.picId, entry.part,
                std::span(bytes).subspan(static_cast<std::size_t>(entry.info.address), static_cast<std::size_t>(entry.info.size)),
                entry.info.jxtData, std::nullopt);
    } catch (const qz::JmpFormatError& failure) {
      throw std::runtime_error(file.string() + ": " + Describe(entry, k) + ": " + failure.what());
    }
  }
  return entries;
}

// --- list ---

int List(const engine::ArgParser& args) {
  args.ExpectPositional(1, 1, kUsage);
  const fs::path pack = args.Positional().front();
  const std::vector<qz::JmaIndexEntry> entries = ReadCheckedIndex(pack);
  if (args.Has("json")) {
    nlohmann::ordered_json json = nlohmann::ordered_json::array();
    for (const auto& entry : entries) {
      nlohmann::ordered_json animations = nlohmann::ordered_json::object();
      // The last byte of the table is left out, as it is not an animation's frame count; ReadEntry
      // accepts animation ids up to the same limit.
      for (std::size_t a = 0; a + 1 < entry.info.jxtData.size(); ++a)
        if (entry.info.jxtData[a]) animations[std::to_string(a)] = entry.info.jxtData[a];
      json.push_back({{"part", qz::ERolePartName(entry.part)},
                      {"picId", entry.picId},
                      {"package", entry.info.packageId},
                      {"address", entry.info.address},
                      {"size", entry.info.size},
                      {"animations", animations}});
    }
    std::cout << json.dump(2) << "\n";
    return 0;
  }
  for (const auto& entry : entries) {
    std::cout << qz::ERolePartName(entry.part) << " " << entry.picId << " " << entry.info.packageId << " "
              << entry.info.address << " " << entry.info.size;
    // The counts are single bytes, which a stream would print as characters, hence the cast to
    // int.
    for (std::size_t a = 0; a + 1 < entry.info.jxtData.size(); ++a)
      if (entry.info.jxtData[a]) std::cout << " " << a << ":" << static_cast<int>(entry.info.jxtData[a]);
    std::cout << "\n";
  }
  return 0;
}

// --- create ---

struct Source {
  int animation = 0;
  fs::path file;
  bool strip = false;
  int frames = 0;  // strips
};

// Catches read and decoding failures alike and puts the entry and the strip in front, since one
// entry may name many strips.
std::shared_ptr<engine::Texture2D> LoadStrip(const fs::path& file, const std::string& where) {
  try {
    return engine::Texture2D::FromImage(engine::ImageCodec::DecodePng(ReadWhole(file)));
  } catch (const std::exception& failure) {
    throw std::runtime_error(where + ": strip " + file.string() + ": " + failure.what());
  }
}

// Every strip of the entry stacked into one picture, converted at once so
// that they share the colour table; frames per animation in order.
void AddStrips(const std::vector<Source>& strips, ERolePart part, const std::string& where, Jmp& picture,
               std::vector<bool>& owned) {
  // The code below takes its measures from the first strip, so an entry made of records alone has
  // to leave here with the picture untouched.
  if (strips.empty()) return;
  std::vector<std::shared_ptr<engine::Texture2D>> textures;
  int width = 0, frameHeight = 0, totalFrames = 0;
  for (const Source& strip : strips) {
    auto texture = LoadStrip(strip.file, where);
    const std::string at = where + ": animation " + std::to_string(strip.animation) + ": strip " + strip.file.string();
    // ReadEntry accepts frame counts of 1 to 255 only, so the remainder never divides by zero. A
    // strip 256 pixels high with 4 frames has frames of 64 rows.
    if (texture->height() % strip.frames != 0)
      throw std::runtime_error(at + " is " + std::to_string(texture->height()) + " pixels high, not a multiple of " +
                               std::to_string(strip.frames) + " frames");
    const int height = texture->height() / strip.frames;
    // The first strip sets the width and frame height that the later ones must match, because they
    // end up in one picture cut into equal frames.
    if (textures.empty()) width = texture->width(), frameHeight = height;
    if (texture->width() != width || height != frameHeight)
      throw std::runtime_error(at + " has frames of " + std::to_string(texture->width()) + " x " + std::to_string(height) +
                               ", the entry's other strips " + std::to_string(width) + " x " + std::to_string(frameHeight));
    totalFrames += strip.frames;
    textures.push_back(std::move(texture));
  }
  // Multiplied in long long so that the product cannot overflow before the test; afterwards the
  // same product fits the int arithmetic below.
  if (static_cast<long long>(frameHeight) * totalFrames > engine::ImageCodec::kMaxDimension)
    throw std::runtime_error(where + ": the strips hold " + std::to_string(totalFrames) + " frames of height " +
                             std::to_string(frameHeight) + ", more than one picture of " +
                             std::to_string(engine::ImageCodec::kMaxDimension) + " rows");
  auto stacked = engine::Texture2D::Create(width, frameHeight * totalFrames, engine::TextureFormat::RGBA32);
  std::vector<engine::Color32> pixels;
  pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(frameHeight * totalFrames));
  // GetPixels32 gives the bottom row first, so the last strip has to go in first. With A of 2
  // frames and B of 3, B's pixels are appended before A's, and the picture reads A0 A1 B0 B1 B2
  // from the top.
  for (auto texture = textures.rbegin(); texture != textures.rend(); ++texture) {  // rows from the bottom
    const auto own = (*texture)->GetPixels32();
    pixels.insert(pixels.end(), own.begin(), own.end());
  }
  stacked->SetPixels32(pixels);
  // One conversion for the whole picture gives one colour table; its frames all arrive in the
  // first animation slot and are dealt out below.
  const Jmp converted(part, *stacked, totalFrames);
  const qz::BmpArray& frames = *converted.bmps.front();
  std::size_t next = 0;
  for (const Source& strip : strips) {
    // Each strip takes the next run of frames: A with 2 frames gets 0-1, B with 3 gets 2-4. Only
    // the pointers are copied, so the frames are shared. The order must be the one used for
    // stacking.
    picture.bmps[static_cast<std::size_t>(strip.animation)] =
        std::make_shared<qz::BmpArray>(frames.begin() + static_cast<std::ptrdiff_t>(next),
                                       frames.begin() + static_cast<std::ptrdiff_t>(next + static_cast<std::size_t>(strip.frames)));
    next += static_cast<std::size_t>(strip.frames);
  }
  // Only the colours that a pixel refers to are taken over and marked; the other indexes stay free
  // for records to claim.
  for (const auto& frame : frames)
    for (std::uint8_t index : frame->data) {
      picture.colorTable[index]->data = converted.colorTable[index]->data;
      owned[index] = true;
    }
}

// A record file's frames as one animation; its colours must agree with what
// the entry already uses.
void AddRecord(const Source& source, std::uint16_t picId, ERolePart part, const std::string& where, Jmp& picture,
               std::vector<bool>& owned) {
  const std::string at = where + ": animation " + std::to_string(source.animation) + ": record " + source.file.string();
  const std::vector<std::uint8_t> bytes = ReadWhole(source.file);
  // The frame count occupies bytes 10 to 13, so a shorter file would be read past its end.
  if (bytes.size() < 14) throw std::runtime_error(at + ": too short for a JMP header");
  // Little-endian, lowest byte first: 04 00 00 00 means 4 frames.
  const std::int32_t records = static_cast<std::int32_t>(bytes[10] | (bytes[11] << 8) | (bytes[12] << 16) | (bytes[13] << 24));
  // The count goes into one byte of the animation table below, so 255 is the most it can hold.
  if (records < 1 || records > 255) throw std::runtime_error(at + ": " + std::to_string(records) + " frames, 1-255 expected");
  // A table that gives every frame to animation 0, whatever animation the entry wants; the frames
  // then come back together in bmps[0].
  std::array<std::uint8_t, Jmp::JXT_SIZE> jxt{};
  jxt[0] = static_cast<std::uint8_t>(records);
  // Optional so that the Jmp can be constructed inside the try block and still be used after it.
  std::optional<Jmp> read;
  try {
    read.emplace(picId, part, bytes, jxt, std::nullopt);
  } catch (const qz::JmpFormatError& failure) {
    throw std::runtime_error(at + ": " + failure.what());
  }
  // Collects each colour index once, so the comparison runs per colour and not per pixel; missing
  // frames are passed over.
  std::set<int> used;
  for (const auto& frame : *read->bmps[0])
    if (frame)
      for (std::uint8_t v : frame->data) used.insert(v);
  for (int index : used) {
    const auto& colour = read->colorTable[static_cast<std::size_t>(index)]->data;
    auto& mine = picture.colorTable[static_cast<std::size_t>(index)]->data;
    // An index may be shared when both sides hold the same colour. If a strip has red at index 7,
    // a record with red there is accepted and one with blue is refused, since drawing it would
    // change one of the two.
    if (owned[static_cast<std::size_t>(index)] && mine != colour)
      throw std::runtime_error(at + ": colour index " + std::to_string(index) + " differs from the entry's other animations");
    mine = colour;
    owned[static_cast<std::size_t>(index)] = true;
  }
  // The frame array is held by shared pointer, so it outlives the local Jmp it was read into.
  picture.bmps[static_cast<std::size_t>(source.animation)] = read->bmps[0];
}

// Reads one entry file and returns its finished record. The fields are checked before any picture
// is opened, so a mistake in the JSON is reported first.
qz::JmaPackEntry ReadEntry(const fs::path& file) {
  const std::string where = file.string();
  nlohmann::json json;
  try {
    json = nlohmann::json::parse(ReadWhole(file));
  } catch (const nlohmann::json::exception& failure) {
    throw std::runtime_error(where + ": not JSON: " + failure.what());
  }
  // Throws each time it is called, and the code below depends on that: part, for instance, is
  // dereferenced without another test.
  auto fail = [&](const std::string& problem) { throw std::runtime_error(where + ": " + problem); };
  if (!json.is_object()) fail("an object with part, picId and animations expected");
  const auto part = json.contains("part") && json["part"].is_string() ? qz::ERolePartFromName(json["part"].get<std::string>())
                                                                       : std::nullopt;
  if (!part || *part == ERolePart::None) fail("\"part\" must name a role part (Body, Hair, Clothes ...)");
  // The type test comes first because it rules out negative numbers, fractions and strings, which
  // makes the conversions after it exact. Zero is refused too.
  if (!json.contains("picId") || !json["picId"].is_number_unsigned() || json["picId"].get<std::uint64_t>() < 1 ||
      json["picId"].get<std::uint64_t>() > 0xFFFF)
    fail("\"picId\" must be a picture id in 1-65535");
  const auto picId = static_cast<std::uint16_t>(json["picId"].get<std::uint64_t>());
  if (!json.contains("animations") || !json["animations"].is_object() || json["animations"].empty())
    fail("\"animations\" must map animation ids to a strip or a record");

  std::vector<Source> strips, records;
  for (const auto& [key, value] : json["animations"].items()) {
    Source source;
    source.animation = static_cast<int>(ParseNumber(key, 0, Jmp::JXT_SIZE - 2, where + ": animation id"));
    const std::string at = where + ": animation " + key;
    if (!value.is_object()) throw std::runtime_error(at + ": {\"strip\": PNG, \"frames\": N} or {\"record\": FILE} expected");
    if (value.contains("strip") && value["strip"].is_string()) {
      source.strip = true;
      // Joined to the folder of the entry file, not the working directory; an absolute path
      // replaces that folder.
      source.file = file.parent_path() / value["strip"].get<std::string>();
      if (!value.contains("frames") || !value["frames"].is_number_unsigned() || value["frames"].get<std::uint64_t>() < 1 ||
          value["frames"].get<std::uint64_t>() > 255)
        throw std::runtime_error(at + ": \"frames\" must be a frame count in 1-255");
      source.frames = static_cast<int>(value["frames"].get<std::uint64_t>());
      strips.push_back(source);
    } else if (value.contains("record") && value["record"].is_string()) {
      source.file = file.parent_path() / value["record"].get<std::string>();
      records.push_back(source);
    } else {
      throw std::runtime_error(at + ": {\"strip\": PNG, \"frames\": N} or {\"record\": FILE} expected");
    }
  }
  // The JSON object returns its keys in text order, where "10" comes before "8"; sorting by number
  // stacks the strips in animation order.
  std::sort(strips.begin(), strips.end(), [](const Source& a, const Source& b) { return a.animation < b.animation; });

  Jmp picture;
  picture.colorTable = qz::VKColor::NewTable();
  // One slot per possible id, so an animation id can serve directly as the index; slots not filled
  // stay null.
  picture.bmps.resize(Jmp::JXT_SIZE);
  // Tells which colour indexes the entry's frames already use. A colour in the table that is not
  // marked here is only a starting value and may be replaced.
  std::vector<bool> owned(qz::VKColor::COLOR_TABLE_SIZE, false);
  // Strips have to come first, because AddStrips sets colours without comparing. Run after the
  // records, it could overwrite a colour that a record's pixels rely on; AddRecord does compare.
  AddStrips(strips, *part, where, picture, owned);
  for (const Source& record : records) AddRecord(record, picId, *part, where, picture, owned);
  try {
    return {*part, picId, qz::JmpWriter::Write(picture)};
  } catch (const qz::JmpFormatError& failure) {
    throw std::runtime_error(where + ": " + failure.what());
  }
}

int Create(const engine::ArgParser& args) {
  args.ExpectPositional(2, SIZE_MAX, kUsage);
  const auto packageText = args.Value("package");
  if (!packageText) throw engine::UsageError("--package N is required\n" + std::string(kUsage));
  // The range test makes the cast to 16 bits lossless.
  const auto package = static_cast<std::uint16_t>(ParseNumber(*packageText, 0, 0xFFFF, "--package"));
  const fs::path outDir = args.Positional().front();
  std::vector<qz::JmaPackEntry> entries;
  std::map<std::pair<ERolePart, std::uint16_t>, std::string> seen;
  for (std::size_t i = 1; i < args.Positional().size(); ++i) {
    const fs::path file = args.Positional()[i];
    qz::JmaPackEntry entry = ReadEntry(file);
    // Compared by the part under which the index files the entry, not the part its file names, so
    // two entries with different parts can still clash.
    const auto filed = std::make_pair(qz::JmaIndex::FiledPart(entry.part, entry.picId), entry.picId);
    // emplace leaves the earlier entry in place when the key exists, so previous names the file
    // that used the picture first.
    if (auto [previous, inserted] = seen.emplace(filed, file.string()); !inserted)
      throw std::runtime_error(file.string() + ": " + std::string(qz::ERolePartName(filed.first)) + " " +
                               std::to_string(entry.picId) + " is also in " + previous->second);
    entries.push_back(std::move(entry));
  }
  // Built before the folder is created, so a bad entry leaves neither a folder nor a file behind.
  const std::vector<std::uint8_t> pack = qz::JmpWriter::WritePack(package, entries, args.Has("index-only"));
  fs::create_directories(outDir);
  const fs::path out = outDir / qz::JmpInfo::FileName(package);
  WriteFiles({{out, pack}});
  std::cout << "Wrote " << out.string() << " (" << entries.size() << " entries, " << pack.size() << " bytes"
            << (args.Has("index-only") ? ", index only" : "") << ")\n";
  return 0;
}

// --- render ---

std::shared_ptr<Jmp> Compose(const engine::ArgParser& args, const fs::path& jmaDir) {
  // Run only for its checks; the result is dropped. A damaged pack is thus reported with its file
  // and entry before the picture manager loads anything, even if no chosen layer uses that pack.
  for (const auto& entry : fs::directory_iterator(jmaDir))
    if (entry.path().extension() == ".jmxa") ReadCheckedIndex(entry.path());
  // Has to come before the Find and Get calls below, which look in the folder given here.
  qz::RolePicManager::Init(jmaDir);
  struct Layer {
    const char* option;
    ERolePart part;
  };
  // The array order is the order in which the layers go to Combine, so it must stay that of the
  // character drawer. Clothes and equip look up the same part and can both be given, as two
  // separate layers.
  const Layer order[] = {{"body", ERolePart::Body},       {"hair", ERolePart::Hair},     {"helm", ERolePart::Helm},
                         {"wrist", ERolePart::Wrist},     {"boots", ERolePart::Boots},   {"clothes", ERolePart::Clothes},
                         {"equip", ERolePart::Clothes},   {"weapon", ERolePart::Weapon}, {"cape", ERolePart::Cape}};
  std::vector<std::shared_ptr<Jmp>> layers;
  for (const Layer& layer : order) {
    const auto text = args.Value(layer.option);
    if (!text) continue;
    const auto id = static_cast<std::uint16_t>(ParseNumber(*text, 0, 0xFFFF, std::string("--") + layer.option));
    // An id of 0 means no picture and is treated like an absent option.
    if (id == 0) continue;
    // Asked before Get so that the message can name the option that chose the missing picture.
    if (!qz::RolePicManager::Find(layer.part, id))
      throw std::runtime_error(jmaDir.string() + ": no picture " + std::string(qz::ERolePartName(layer.part)) + " " +
                               std::to_string(id) + " (--" + layer.option + ")");
    layers.push_back(qz::RolePicManager::Get(layer.part, id, std::nullopt));
  }
  auto composite = Jmp::Combine(layers);
  if (!composite) throw std::runtime_error(jmaDir.string() + ": the layers have no frames to draw");

  std::array<int, 5> tints = {444444444, 444444444, 444444444, 444444444, 444444444};
  if (const auto text = args.Value("tints")) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < tints.size(); ++i) {
      const std::size_t comma = text->find(',', start);
      // The first four values must be followed by a comma and the fifth must not. So "1,2,3,4"
      // fails at the fourth value and "1,2,3,4,5,6" at the fifth.
      if ((i + 1 < tints.size()) == (comma == std::string::npos))
        throw engine::UsageError("--tints takes five values T1,T2,T3,T4,T5, got '" + *text + "'");
      // For the fifth value comma is npos, so the length is larger than what is left and substr
      // takes the rest. The start computed after that is not used again.
      tints[i] = static_cast<int>(ParseNumber(text->substr(start, comma - start), 0, 999999999, "a tint"));
      start = comma + 1;
    }
  }
  // Tinting changes the shared colour table and not the pixels, so it recolours the frames of
  // every animation at once. It must come before the drawing methods, which read that table.
  for (int part = 1; part <= 14; ++part)
    if (part != 13) qz::VKColor::Tint(composite->colorTable, part, tints[0], tints[1], tints[2], tints[3], tints[4]);
  return composite;
}

std::vector<std::uint8_t> Png(int width, int height, std::vector<std::uint8_t> rgbTopDown) {
  return engine::ImageCodec::EncodePng({width, height, engine::TextureFormat::RGB24, std::move(rgbTopDown)});
}

// Rows from the bottom (as textures hold them) to rows from the top.
std::vector<std::uint8_t> FlipRows(std::span<const std::uint8_t> rows, int width, int height) {
  // Three bytes per pixel and no padding between rows; other pixel formats cannot go through here.
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  std::vector<std::uint8_t> out(rows.size());
  // With height 3, output rows 0, 1 and 2 come from input rows 2, 1 and 0.
  for (int y = 0; y < height; ++y)
    std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<std::size_t>(height - 1 - y)), stride,
                out.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<std::size_t>(y)));
  return out;
}

fs::path JsonBeside(const fs::path& png) {
  // replace_extension changes the path it is called on, so it works on a copy: "a/b.png" gives
  // "a/b.json".
  fs::path json = png;
  return json.replace_extension(".json");
}

std::vector<std::uint8_t> Text(const nlohmann::ordered_json& json) {
  const std::string text = json.dump(2) + "\n";
  return {text.begin(), text.end()};
}

int RenderFrame(Jmp& composite, const engine::ArgParser& args, const fs::path& out) {
  // Value is dereferenced without a test, because Render calls this only when --animation was
  // given.
  const int animation = static_cast<int>(ParseNumber(*args.Value("animation"), 0, 1000000, "--animation"));
  const int frame = static_cast<int>(ParseNumber(args.ValueOr("frame", "0"), 0, 1000000, "--frame"));
  // Checked before the texture of that size is allocated.
  if (composite.width() > Jmp::MAX_DRAW_SIZE || composite.height() > Jmp::MAX_DRAW_SIZE)
    throw std::runtime_error("the character is " + std::to_string(composite.width()) + " x " +
                             std::to_string(composite.height()) + ", too large to draw");
  auto texture = engine::Texture2D::Create(composite.width(), composite.height(), engine::TextureFormat::RGB24);
  // A false result covers an animation or frame that cannot be drawn; it throws before the output
  // file is touched.
  if (!composite.Draw(*texture, composite.colorTable, animation, frame))
    throw std::runtime_error("no frame " + std::to_string(frame) + " of animation " + std::to_string(animation) + " to draw");
  WriteFiles({{out, Png(texture->width(), texture->height(), FlipRows(texture->GetRawTextureData(), texture->width(), texture->height()))}});
  std::cout << "Wrote " << out.string() << " (" << texture->width() << " x " << texture->height() << ")\n";
  return 0;
}

int RenderSheet(Jmp& composite, const fs::path& out) {
  const int W = composite.width(), H = composite.height();
  std::vector<std::pair<int, int>> cells;  // (animation, frames)
  int columns = 0;
  for (std::size_t a = 0; a < composite.bmps.size(); ++a)
    if (composite.bmps[a] && !composite.bmps[a]->empty()) {
      cells.emplace_back(static_cast<int>(a), static_cast<int>(composite.bmps[a]->size()));
      columns = std::max(columns, static_cast<int>(composite.bmps[a]->size()));
    }
  // Computed in long long so that the size test sees the true values. Frames of 200 x 150 with
  // animations of 8 and 4 frames give a sheet of 1600 x 300.
  const long long sheetWidth = static_cast<long long>(W) * columns, sheetHeight = static_cast<long long>(H) * static_cast<long long>(cells.size());
  if (sheetWidth > engine::ImageCodec::kMaxDimension || sheetHeight > engine::ImageCodec::kMaxDimension)
    throw std::runtime_error("a sheet of " + std::to_string(sheetWidth) + " x " + std::to_string(sheetHeight) + " is too large");
  // Zero is black, which is what cells right of a shorter animation and cells of missing frames
  // keep.
  std::vector<std::uint8_t> sheet(static_cast<std::size_t>(sheetWidth * sheetHeight * 3), 0);
  // One texture serves for all cells; each drawing is copied out before the next one.
  auto texture = engine::Texture2D::Create(W, H, engine::TextureFormat::RGB24);
  nlohmann::ordered_json keys = nlohmann::ordered_json::array();
  for (std::size_t row = 0; row < cells.size(); ++row) {
    const auto [animation, frames] = cells[row];
    for (int f = 0; f < frames; ++f) {
      const auto frame = (*composite.bmps[static_cast<std::size_t>(animation)])[static_cast<std::size_t>(f)];
      // A missing or undrawable frame leaves its cell black and gets no key, but later frames keep
      // their columns.
      if (!frame || !composite.Draw(*texture, composite.colorTable, animation, f)) continue;
      const auto cell = FlipRows(texture->GetRawTextureData(), W, H);
      // Copies the cell row by row, as its rows are not adjacent in the sheet. For a 1600 wide
      // sheet with 200 x 150 cells, row 1, frame 2 and y 0 start at pixel 150 * 1600 + 400 =
      // 240400, which is byte 721200.
      for (int y = 0; y < H; ++y)
        std::copy_n(cell.begin() + static_cast<std::ptrdiff_t>(y) * W * 3, W * 3,
                    sheet.begin() + static_cast<std::ptrdiff_t>(((static_cast<long long>(row) * H + y) * sheetWidth + static_cast<long long>(f) * W) * 3));
      keys.push_back({{"key", qz::AtlasRectTable::Key(animation, f)}, {"x", f * W}, {"y", static_cast<int>(row) * H},
                      {"width", W}, {"height", H}});
    }
  }
  nlohmann::ordered_json json = {{"width", sheetWidth}, {"height", sheetHeight}, {"frames", keys}};
  WriteFiles({{out, Png(static_cast<int>(sheetWidth), static_cast<int>(sheetHeight), std::move(sheet))}, {JsonBeside(out), Text(json)}});
  std::cout << "Wrote " << out.string() << " (" << keys.size() << " frames) and " << JsonBeside(out).string() << "\n";
  return 0;
}

int RenderAtlas(const Jmp& composite, const fs::path& out) {
  // frames and keys grow together and stay parallel: position n in both, and in the packer's
  // rectangles, means the same frame. A frame left out of one must be left out of the other.
  std::vector<const qz::Bmp*> frames;
  std::vector<int> keys;
  for (std::size_t a = 0; a < composite.bmps.size(); ++a) {
    if (!composite.bmps[a]) continue;
    for (std::size_t f = 0; f < composite.bmps[a]->size(); ++f)
      if (const qz::Bmp* frame = (*composite.bmps[a])[f].get()) {
        frames.push_back(frame);
        keys.push_back(qz::AtlasRectTable::Key(static_cast<int>(a), static_cast<int>(f)));
      }
  }
  atlaspack::ImagePacker packer;
  std::optional<atlaspack::ImagePacker::AtlasInfo> atlas;
  const auto code = packer.PackImage(frames, composite.colorTable, qz::JmpAtlasMaker::AtlasRequest::requirePOT,
                                     qz::JmpAtlasMaker::AtlasRequest::requireSquare, 4096, 4096, 0,
                                     qz::JmpAtlasMaker::AtlasRequest::format, atlas);
  // atlas is an optional filled by the call above, so it is read only after this test.
  if (code != atlaspack::FailCode::Success)
    throw std::runtime_error("the atlas cannot be made: " + std::string(atlaspack::FailCodeName(code)));
  const int W = atlas->width, H = atlas->height;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(W) * static_cast<std::size_t>(H) * 3);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // Two bytes per pixel, rows from the bottom. In a 4 x 2 atlas the output pixel x 1, y 0 is
      // read from row 1: 2 * (1 * 4 + 1) = byte 10.
      const std::size_t in = 2 * (static_cast<std::size_t>(H - 1 - y) * static_cast<std::size_t>(W) + static_cast<std::size_t>(x));
      // The low byte comes first; together the two hold red in the top 5 bits, green in the middle
      // 6 and blue in the low 5.
      const unsigned pixel = atlas->rawData[in] | (atlas->rawData[in + 1] << 8);
      std::uint8_t* to = rgb.data() + 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(W) + static_cast<std::size_t>(x));
      // The values are shifted up and their low bits stay zero, so full red 31 becomes 248 and
      // full green 63 becomes 252, not 255.
      to[0] = static_cast<std::uint8_t>((pixel >> 11) << 3);
      to[1] = static_cast<std::uint8_t>(((pixel >> 5) & 0x3F) << 2);
      to[2] = static_cast<std::uint8_t>((pixel & 0x1F) << 3);
    }
  nlohmann::ordered_json rects = nlohmann::ordered_json::array();
  for (std::size_t n = 0; n < frames.size(); ++n) {
    // Built through the same type the atlas uses, so the JSON holds its texture coordinates,
    // height and offset instead of values worked out here.
    const qz::AtlasRect rect(*frames[n], atlas->rects[n]);
    rects.push_back({{"key", keys[n]},
                     {"uv", {rect.uvRect.x, rect.uvRect.y, rect.uvRect.width, rect.uvRect.height}},
                     {"height", rect.height},
                     {"offset", {rect.offset.x, rect.offset.y}}});
  }
  nlohmann::ordered_json json = {{"width", W}, {"height", H}, {"format", qz::JmpAtlasMaker::AtlasRequest::format}, {"rects", rects}};
  WriteFiles({{out, Png(W, H, std::move(rgb))}, {JsonBeside(out), Text(json)}});
  std::cout << "Wrote " << out.string() << " (" << W << " x " << H << ", " << frames.size() << " frames) and "
            << JsonBeside(out).string() << "\n";
  return 0;
}

int Render(const engine::ArgParser& args) {
  args.ExpectPositional(2, 2, kUsage);
  // The three conditions add up as 0 or 1 each, so one test catches both no mode and more than
  // one.
  const int modes = args.Value("animation").has_value() + args.Has("sheet") + args.Has("atlas");
  if (modes != 1) throw engine::UsageError("give one of --animation A, --sheet or --atlas\n" + std::string(kUsage));
  if (!args.Value("body")) throw engine::UsageError("--body ID is required\n" + std::string(kUsage));
  if (args.Value("frame") && !args.Value("animation")) throw engine::UsageError("--frame goes with --animation");
  const fs::path jmaDir = args.Positional()[0];
  const fs::path out = args.Positional()[1];
  // Comes after the option checks because it reads every pack in the folder; a wrong combination
  // of options should fail without that work.
  std::shared_ptr<Jmp> composite = Compose(args, jmaDir);
  if (args.Value("animation")) return RenderFrame(*composite, args, out);
  if (args.Has("sheet")) return RenderSheet(*composite, out);
  return RenderAtlas(*composite, out);
}

int Run(const std::vector<std::string>& rawArgs) {
  // Each action parses the rest with its own lists, options with a value first and flags second,
  // so an option added to an action must be entered here as well.
  return qzpack::RunAction(
      "jma", kUsage, rawArgs,
      {{"list", [](const auto& rest) { return List(engine::ArgParser(rest, {}, {"json"})); }},
       {"create", [](const auto& rest) { return Create(engine::ArgParser(rest, {"package"}, {"index-only"})); }},
       {"render", [](const auto& rest) {
          return Render(engine::ArgParser(rest,
                                          {"body", "hair", "helm", "wrist", "boots", "clothes", "equip", "weapon",
                                           "cape", "tints", "animation", "frame"},
                                          {"sheet", "atlas"}));
        }}});
}

// Constructed during static initialization, which enters the command in the "qzpack" table without
// a line in main.
engine::CommandTable::Registration reg("qzpack", {"jma", "list, create or render JMA character packs", Run});

}  // namespace
