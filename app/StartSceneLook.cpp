/*
 * Puts the logo picture from the built-in folder on the start scene's raw image. The widget is
 * looked up first, and the file is read only if it exists. Each failure is logged and leaves the
 * scene as it was.
 */
#include "StartSceneLook.h"

#include <vector>

#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/Texture2D.h"
#include "engine/WholeFile.h"
#include "engine/ui/RawImage.h"

namespace {

// The largest logo file read; the built-in one is a few kilobytes.
constexpr std::uint64_t kMaxLogoBytes = 4 * 1024 * 1024;

std::shared_ptr<engine::Texture2D> LoadPicture(const std::filesystem::path& path) {
  std::error_code error;
  auto bytes = engine::WholeFile::TryRead(path, kMaxLogoBytes, error);
  // Tested before the general failure so that an oversized file gets its own message.
  if (error == std::errc::file_too_large) {
    engine::Debug::LogError("Start scene: the logo picture " + path.string() + " is larger than 4 MB");
    return nullptr;
  }
  if (!bytes) {
    engine::Debug::LogError("Start scene: cannot read the logo picture " + path.string());
    return nullptr;
  }
  auto texture = engine::Texture2D::Create(1, 1);
  if (!texture->LoadImage(*bytes)) {
    engine::Debug::LogError("Start scene: the logo picture " + path.string() + " is not a PNG or JPEG picture");
    return nullptr;
  }
  texture->set_name("Logo");
  return texture;
}

}  // namespace

void StartSceneLook::Apply(const std::filesystem::path& builtinFolder) {
  engine::GameObject* ui = engine::GameObject::Find("UI");
  // Each lookup step passes a null on, so one check and one message cover a missing "UI", path or
  // component.
  engine::Transform* logoObject = ui ? ui->transform()->Find(kLogoPath) : nullptr;
  auto* logo = logoObject ? logoObject->gameObject()->GetComponent<engine::ui::RawImage>() : nullptr;
  if (logo == nullptr) {
    engine::Debug::LogError(std::string("Start scene: no raw image UI/") + kLogoPath + " to show the logo on");
    return;
  }
  // On a null result the raw image keeps the texture it has; LoadPicture has already logged why.
  if (auto texture = LoadPicture(builtinFolder / kLogoFile)) logo->set_texture(std::move(texture));
}
