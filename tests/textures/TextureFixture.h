#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/SystemInfo.h"
#include "engine/Texture2D.h"
#include "engine/ui/RawImage.h"
#include "services/DeviceInfo.h"
#include "support/TestSupport.h"
#include "textures/formats/PicturePack.h"
#include "textures/TextureManager.h"

namespace texturetest {

namespace fs = std::filesystem;

// An RGB24 record of width x height whose every byte is fill.
inline qz::PictureRecord Rgb24Record(int width, int height, std::uint8_t fill = 7) {
  return {static_cast<int>(engine::TextureFormat::RGB24), width, height,
          std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3, fill)};
}

inline void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A persistent data folder, built-in resources and a simulated frame loop,
// with the texture manager and the device grade reset around each test.
class TextureFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Application::SetPersistentDataPath(data_.path());
    engine::Application::SetBuiltinResourcesPath(builtin_.path());
    savedInfo_ = engine::SystemInfo::Current();
    qz::TextureManager::Reset();
    qz::DeviceInfo::deviceScore = 0;
  }
  void TearDown() override {
    qz::TextureManager::Reset();
    engine::SystemInfo::Current() = savedInfo_;
    qz::DeviceInfo::deviceScore = 0;
  }

  // A pack below the data folder's ETCJmg (".jmg") or ETCPmg (".pmg") folder.
  fs::path WritePack(const std::string& fileName, const std::vector<qz::PicturePack::Input>& pictures) {
    const bool alpha = fs::path(fileName).extension() == ".pmg";
    fs::path path = data_.path() / (alpha ? qz::TextureManager::PMG_PACKEDNAME : qz::TextureManager::JMG_PACKEDNAME) /
                    fileName;
    WriteBytes(path, qz::PicturePack::Write(pictures));
    return path;
  }

  // A built-in picture "FirstPack/R_<name>.png" for the asset loader.
  void WriteBuiltinPicture(const std::string& name, int width, int height) {
    auto texture = engine::Texture2D::Create(width, height, engine::TextureFormat::RGBA32);
    auto png = texture->EncodeToPNG();
    WriteBytes(builtin_.path() / "FirstPack" / ("R_" + name + ".png"), png);
  }

  // A raw image widget on its own scene object.
  engine::ui::RawImage* NewWidget(const std::string& name, bool active = true) {
    auto object = engine::GameObject::Create(name);
    object->SetActive(active);
    objects_.push_back(object);
    return object->AddComponent<engine::ui::RawImage>();
  }

  engine::FrameLoop loop_;
  testsupport::TempDir data_;
  testsupport::TempDir builtin_;
  engine::SystemInfo savedInfo_;
  std::vector<std::shared_ptr<engine::GameObject>> objects_;
};

}  // namespace texturetest
