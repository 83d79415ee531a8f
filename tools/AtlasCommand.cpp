// qzpack atlas: packs loose sprite pictures into atlas textures.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "ActionCommand.h"
#include "ToolFiles.h"
#include "compression/ByteSink.h"
#include "engine/CommandLine.h"
#include "engine/FileError.h"
#include "engine/ImageCodec.h"
#include "engine/SafePath.h"
#include "engine/WholeFile.h"
#include "textures/formats/AtlasPacker.h"

namespace {

namespace fs = std::filesystem;
using qzpack::WriteFile;

const char* const kUsage =
    "usage: qzpack atlas pack OUT_DIR --name ATLAS SPRITE.png...\n"
    "\n"
    "pack  packs the sprite pictures (PNG or JPEG; each sprite is named by its file\n"
    "      name without extension) into atlas textures of at most 2048 x 2048 with\n"
    "      power-of-two sides, and writes OUT_DIR/ATLAS.png (ATLAS_1.png, ATLAS_2.png\n"
    "      ... when one texture is not enough) and the atlas description\n"
    "      OUT_DIR/ATLAS.atlas. Put them in a bundle folder: `qzpack bundle create`\n"
    "      and `qzpack publish` turn the descriptions into the asset \"Atlas\" that\n"
    "      QZAtlasManager loads. Sprite borders are written as 0; edit the\n"
    "      description to add them (docs/asset-bundle-format.md).";

// Decodes and packs everything in memory before the output folder is made, so an unreadable
// picture or a failed packing leaves nothing written.
int Pack(const engine::ArgParser& args) {
  // Two is the minimum: OUT_DIR and at least one sprite.
  args.ExpectPositional(2, SIZE_MAX, kUsage);
  const auto name = args.Value("name");
  if (!name) throw engine::UsageError("atlas pack needs --name ATLAS\n" + std::string(kUsage));
  // The name becomes part of file names directly in OUT_DIR, so "ui/bag" is refused for its slash
  // even though it is a relative path.
  if (name->empty() || !engine::SafePath::IsSafeRelative(*name) || name->find('/') != std::string::npos)
    throw engine::UsageError("atlas name \"" + *name + "\" cannot be a file name");
  const fs::path out = args.Positional().front();
  std::vector<qz::AtlasPacker::Sprite> sprites;
  // Starts at 1 because argument 0 is OUT_DIR.
  for (std::size_t i = 1; i < args.Positional().size(); ++i) {
    const fs::path file = args.Positional()[i];
    try {
      sprites.push_back({file.stem().string(), engine::ImageCodec::Decode(engine::WholeFile::Read(file))});
    } catch (const std::exception& failure) {
      // Puts the path in front of the reason; with many sprites on the command line the bare
      // decoder message would not tell which one failed.
      throw std::runtime_error(file.string() + ": " + failure.what());
    }
  }
  const auto result = qz::AtlasPacker::Pack(*name, sprites);
  fs::create_directories(out);
  // The pages go out before the description, so a failure while writing them ends the run before a
  // new description refers to them.
  for (const auto& page : result.pages) WriteFile(out / (page.textureName + ".png"), engine::ImageCodec::EncodePng(page.image));
  const std::string description = result.description.dump(2) + "\n";
  WriteFile(out / (*name + ".atlas"), std::vector<std::uint8_t>(description.begin(), description.end()));
  std::cout << "Packed " << sprites.size() << " sprites into " << result.pages.size() << " atlas texture"
            << (result.pages.size() == 1 ? "" : "s") << " and " << (out / (*name + ".atlas")).string() << "\n";
  return 0;
}

int Run(const std::vector<std::string>& rawArgs) {
  // Only "name" is declared as an option, since RunAction answers --help before the parser sees
  // the arguments.
  return qzpack::RunAction("atlas", kUsage, rawArgs,
                           {{"pack", [](const auto& rest) { return Pack(engine::ArgParser(rest, {"name"}, {})); }}});
}

// The constructor enters the command into the table during static initialisation, so nothing here
// has to call Run directly.
engine::CommandTable::Registration reg("qzpack", {"atlas", "pack sprite pictures into atlas textures", Run});

}  // namespace
