/*
 * Turns PNG and JPEG files into picture packs, either from a given list or from a whole content
 * tree. BuildContentPacks walks the list folders and their opaque and alpha folders,
 * AddPacksOfKind settles each pack's pictures and format, and Build decodes, encodes and hands the
 * records to PicturePack::Write. Finished packs are kept in memory, and the first fault throws, so
 * a caller gets all packs or none. Folder contents are checked strictly: a stray file is an error,
 * not something to skip.
 */
#include "textures/formats/PicturePackBuilder.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/FileError.h"
#include "engine/ImageCodec.h"
#include "engine/TextTools.h"
#include "engine/WholeFile.h"
#include "textures/formats/PictureCodec.h"
#include "textures/formats/PicturePack.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> ReadWhole(const fs::path& path) {
  return engine::WholeFile::Read(path);
}

// A directory iterator gives no fixed order; sorting makes the order of packs, and of the pictures
// inside them, repeatable.
std::vector<fs::path> SortedEntries(const fs::path& folder) {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path());
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Goes by the extension alone, in any letter case, so "LAMP.PNG" counts. The content is first
// looked at when Build decodes it.
bool IsPictureFile(const fs::path& file) {
  const std::string extension = engine::TextTools::LowerAscii(file.extension().string());
  return extension == ".png" || extension == ".jpg" || extension == ".jpeg";
}

engine::TextureFormat FormatOfSettings(const fs::path& settings, bool alpha) {
  if (!fs::exists(settings)) return PicturePackBuilder::DefaultFormat(alpha);
  const auto bytes = ReadWhole(settings);
  // With exceptions turned off, broken JSON yields a discarded value. That is not an object, so it
  // ends in the same error as a wrong shape.
  const auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (!json.is_object() || (json.contains("format") && !json["format"].is_string()))
    throw std::runtime_error(settings.string() + ": expected {\"format\": NAME}");
  // An object without "format" is allowed and means the default, just like a missing settings
  // file.
  if (!json.contains("format")) return PicturePackBuilder::DefaultFormat(alpha);
  const auto name = json["format"].get<std::string>();
  auto format = PictureCodec::FormatOfName(name, alpha);
  if (!format) throw std::runtime_error(settings.string() + ": unknown picture format " + name);
  return *format;
}

void AddPacksOfKind(const fs::path& kindFolder, const std::string& list, const std::string& kind,
                    std::vector<PicturePackBuilder::ContentPack>& packs) {
  const bool alpha = kind == PicturePackBuilder::kAlphaFolder;
  const std::string extension = alpha ? ".pmg" : ".jmg";
  // A first pass over the whole folder, so a misplaced file is reported before any picture is
  // encoded. "menu.json" is accepted only if a folder "menu" stands beside it.
  for (const auto& entry : SortedEntries(kindFolder)) {
    if (fs::is_directory(entry)) continue;
    if (entry.extension() != ".json" || !fs::is_directory(fs::path(entry).replace_extension()))
      throw std::runtime_error(entry.string() + ": only pack folders and their .json settings belong here");
  }
  for (const auto& folder : SortedEntries(kindFolder)) {
    if (!fs::is_directory(folder)) continue;
    const std::string pack = folder.filename().string();
    std::vector<fs::path> pictures;
    // An empty folder is not an error: it gives a pack with an entry count of 0.
    for (const auto& file : SortedEntries(folder)) {
      if (!fs::is_regular_file(file) || !IsPictureFile(file))
        throw std::runtime_error(file.string() + ": a picture pack folder holds only PNG and JPEG files");
      pictures.push_back(file);
    }
    // Stands outside the try block, so settings errors keep their own message, which already names
    // the .json file.
    const auto format = FormatOfSettings(kindFolder / (pack + ".json"), alpha);
    try {
      packs.push_back({list, kind + "/" + pack + extension, folder, PicturePackBuilder::Build(pictures, format)});
    } catch (const std::exception& failure) {
      throw std::runtime_error("cannot build the picture pack " + folder.string() + ": " + failure.what());
    }
  }
}

}  // namespace

// The match is case-sensitive: ".JMG" gives none.
std::optional<bool> PicturePackBuilder::IsAlphaPack(const fs::path& pack) {
  if (pack.extension() == ".jmg") return false;
  if (pack.extension() == ".pmg") return true;
  return std::nullopt;
}

engine::TextureFormat PicturePackBuilder::DefaultFormat(bool alpha) {
  return alpha ? engine::TextureFormat::RGBA32 : engine::TextureFormat::ETC_RGB4;
}

std::vector<std::uint8_t> PicturePackBuilder::Build(const std::vector<fs::path>& pictures,
                                                    engine::TextureFormat format) {
  // A pass of its own because names are cheap to check and decoding is not. Clashing names and too
  // many pictures are found only by Write, after all the encoding.
  for (const auto& picture : pictures) {
    try {
      PicturePack::CheckFileName(picture.filename().string());
    } catch (const PicturePackError& failure) {
      throw std::runtime_error(picture.string() + ": " + failure.what());
    }
  }
  std::vector<PicturePack::Input> inputs;
  for (const auto& picture : pictures) {
    try {
      // FromImage brings the rows into the bottom-up order that records use, so it has to come
      // before Encode.
      auto image = PictureCodec::FromImage(engine::ImageCodec::Decode(ReadWhole(picture)));
      PictureRecord record{static_cast<int>(format), image.width, image.height, PictureCodec::Encode(image, format)};
      inputs.push_back({picture.filename().string(), std::move(record)});
    } catch (const std::exception& failure) {
      // Wraps read, decode and encode failures alike, since their own messages need not say which
      // picture was being handled.
      throw std::runtime_error(picture.string() + ": " + failure.what());
    }
  }
  return PicturePack::Write(inputs);
}

std::vector<PicturePackBuilder::ContentPack> PicturePackBuilder::BuildContentPacks(const fs::path& picpacksFolder) {
  std::vector<ContentPack> packs;
  // A missing folder means there are no packs, not a fault.
  if (!fs::is_directory(picpacksFolder)) return packs;
  for (const auto& listFolder : SortedEntries(picpacksFolder)) {
    if (!fs::is_directory(listFolder))
      throw std::runtime_error(listFolder.string() + ": only picture list folders belong in picpacks/");
    const std::string list = listFolder.filename().string();
    for (const auto& kindFolder : SortedEntries(listFolder)) {
      const std::string kind = kindFolder.filename().string();
      // Only the two exact folder names pass, and AddPacksOfKind relies on it: there, a kind that
      // is not the alpha folder is taken as opaque.
      if (!fs::is_directory(kindFolder) ||
          (kind != PicturePackBuilder::kOpaqueFolder && kind != PicturePackBuilder::kAlphaFolder))
        throw std::runtime_error(kindFolder.string() + ": a picture list folder holds only " +
                                 std::string(PicturePackBuilder::kOpaqueFolder) + "/ and " + std::string(PicturePackBuilder::kAlphaFolder) + "/");
      AddPacksOfKind(kindFolder, list, kind, packs);
    }
  }
  return packs;
}

}  // namespace qz
