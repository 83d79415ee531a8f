// Local paths, server addresses and the small file operations on the
// persistent data folder.
#include <cerrno>
#include <cstdio>
#include <fstream>

#include "download/RMSGlobal.h"
#include "engine/Application.h"
#include "engine/FileError.h"
#include "engine/SafePath.h"
#include "resources/LuaScriptList.h"
#include "resources/OleAutomationDate.h"
#include "resources/QZResourceManager.h"

namespace qz {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

std::string ServerAddress(const std::string& folder, const std::string& name) {
  return QZResourceManager::GetServerUrl() + folder + name + OleAutomationDate::CacheBreakingQuery();
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + engine::FileError::Describe(errno, path));
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::filesystem::path& path, std::string_view prefix, std::span<const std::uint8_t> bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + engine::FileError::Describe(errno, path));
  bool written = std::fwrite(prefix.data(), 1, prefix.size(), file) == prefix.size() &&
                 std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  int writeError = errno;
  if (std::fclose(file) != 0 && written) {
    written = false;
    writeError = errno;
  }
  if (!written) throw std::runtime_error("cannot write " + engine::FileError::Describe(writeError, path));
}

}  // namespace

std::string QZResourceManager::GetServerUrl() { return RMSGlobal::HTTP_PATH() + resourceVersion + "/"; }

std::string QZResourceManager::GetLuaPath(const std::string& name) { return ServerAddress("LuaScripts/", name); }

std::string QZResourceManager::GetResourcePackedPath(const std::string& name) {
  return ServerAddress("ResourcesPacked/", name);
}

std::string QZResourceManager::GetResourcePath(const std::string& name) {
  return ServerAddress("Android/Resources/", name);
}

std::string QZResourceManager::GetPatchDataPath(const std::string& name) {
  return ServerAddress("Android/PatchData/", name);
}

std::string QZResourceManager::GetBasePackagePath(const std::string& name) {
  return ServerAddress("Android/BasePackage/", name);
}

std::string QZResourceManager::GetCommonPath(const std::string& name, bool withPlatformText) {
  return ServerAddress(withPlatformText ? "Android/" : "", name);
}

std::string QZResourceManager::GetResourceLocalPath(const std::string& name) {
  return (engine::Application::persistentDataPath() / name).string();
}

std::string QZResourceManager::GetResourcePackedLocalPath(const std::string& name) {
  return GetResourceLocalPath(name);
}

std::string QZResourceManager::GetStreamingAssetsPath(const std::string& name) {
  return (engine::Application::streamingAssetsPath() / name).string();
}

std::string QZResourceManager::GetResourceLocalUrl(const std::string& name) {
  return "file://" + GetResourceLocalPath(name);
}

std::string QZResourceManager::GetAssetUrl(const std::string& name) const {
  std::string bundle = name + RMSGlobal::RESOURCES_EXTENSION;
  if (std::filesystem::exists(GetResourceLocalPath(bundle))) return GetResourceLocalUrl(bundle);
  return GetResourcePath(bundle);
}

std::filesystem::path QZResourceManager::ConfinedLocalPath(const std::string& fileName) {
  return engine::SafePath::Join(engine::Application::persistentDataPath(), LuaScriptList::Trim(fileName));
}

std::string QZResourceManager::ReadText(const std::string& fileName) {
  auto path = ConfinedLocalPath(fileName);
  if (!std::filesystem::exists(path)) return {};
  std::string text = ReadWholeFile(path);
  if (text.starts_with(kUtf8ByteOrderMark)) text.erase(0, kUtf8ByteOrderMark.size());
  return text;
}

void QZResourceManager::WriteText(const std::string& fileName, const std::string& text) {
  if (text.empty()) return;
  auto path = ConfinedLocalPath(fileName);
  WriteWholeFile(path, kUtf8ByteOrderMark,
                 std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::optional<std::vector<std::uint8_t>> QZResourceManager::ReadByte(const std::string& fileName) {
  auto path = ConfinedLocalPath(fileName);
  if (!std::filesystem::exists(path)) return std::nullopt;
  std::string bytes = ReadWholeFile(path);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

void QZResourceManager::WriteByte(const std::string& fileName, std::span<const std::uint8_t> bytes) {
  WriteWholeFile(ConfinedLocalPath(fileName), {}, bytes);
}

void QZResourceManager::WriteByteAtPackedLocal(const std::string& fileName, std::span<const std::uint8_t> bytes) {
  WriteByte(fileName, bytes);
}

void QZResourceManager::RemoveFile(const std::string& fileName) {
  auto path = ConfinedLocalPath(fileName);
  std::error_code error;
  if (std::filesystem::exists(path, error)) std::filesystem::remove(path);
}

}  // namespace qz
