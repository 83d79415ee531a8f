// qzpack picpack extract: writes each picture of a picture pack as a PNG file,
// decoded by the graphics context itself (each record is uploaded as an
// engine texture and read back through the renderer), so every format the
// context can sample comes out as the client would show it.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "ToolFiles.h"
#include "engine/CommandLine.h"
#include "engine/ImageCodec.h"
#include "engine/SafePath.h"
#include "engine/Texture2D.h"
#include "engine/render/HeadlessContext.h"
#include "engine/render/TextureReadback.h"
#include "textures/formats/PicturePack.h"

namespace {

namespace fs = std::filesystem;
using engine::TextureFormat;
using engine::TextureFormats;

const char* const kUsage = "qzpack picpack extract PACK DIR";

std::string FormatName(int code) {
  auto format = TextureFormats::FromCode(code);
  return format ? std::string(TextureFormats::Name(*format)) : std::to_string(code);
}

// Every name must be a plain file name before anything is written.
void CheckNames(const std::vector<qz::PicturePackPicture>& pictures, const fs::path& pack) {
  for (const auto& [entry, record] : pictures) {
    if (entry.name.empty() || !engine::SafePath::IsSafeRelative(entry.name) ||
        entry.name.find('/') != std::string::npos)
      throw std::runtime_error(pack.string() + ": entry " + entry.name + ": name cannot be a file name");
  }
}

std::shared_ptr<engine::Texture2D> TextureOf(const qz::PictureRecord& record) {
  auto texture = engine::Texture2D::Create(record.width, record.height,
                                           *TextureFormats::FromCode(record.formatCode), false);
  texture->LoadRawTextureData(record.data);
  texture->set_filterMode(engine::FilterMode::Point);
  texture->Apply(false);
  return texture;
}

int Extract(const std::vector<std::string>& rawArgs) {
  engine::ArgParser args(rawArgs, {}, {});
  args.ExpectPositional(2, 2, kUsage);
  const fs::path pack = args.Positional()[0];
  const fs::path folder = args.Positional()[1];
  const auto pictures = qz::PicturePack::ParsePictures(engine::WholeFile::Read(pack), pack.string());
  CheckNames(pictures, pack);

  engine::render::HeadlessContext context;
  context.MakeCurrent();
  engine::render::TextureReadback readback;
  int extracted = 0;
  int skipped = 0;
  for (const auto& [entry, record] : pictures) {
    try {
      const auto image = readback.Read(TextureOf(record));
      qzpack::WriteFile(folder / (entry.name + ".png"), engine::ImageCodec::EncodePng(image));
      ++extracted;
    } catch (const engine::render::RenderError& error) {
      std::cerr << pack.string() << ": entry " << entry.name << ": format " << FormatName(record.formatCode) << ": "
                << error.what() << "; skipped\n";
      ++skipped;
    }
  }
  std::cout << "Extracted " << extracted << " of " << pictures.size() << " pictures of " << pack.string() << " into "
            << folder.string() << "\n";
  return skipped == 0 ? 0 : 1;
}

int Run(const std::vector<std::string>& rawArgs) {
  if (rawArgs.empty() || rawArgs.front() != "extract") throw engine::UsageError(std::string("usage: ") + kUsage);
  return Extract(std::vector<std::string>(rawArgs.begin() + 1, rawArgs.end()));
}

engine::CommandTable::Registration reg("qzpack", {"picpack", "extract the pictures of a picture pack as PNG files", Run});

}  // namespace
