// Local paths, server addresses and the small file operations on the
// persistent data folder.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "download/RMSGlobal.h"
#include "engine/Application.h"
#include "engine/FileError.h"
#include "engine/SafeFile.h"
#include "engine/SafePath.h"
#include "engine/TextTools.h"
#include "engine/WholeFile.h"
#include "resources/LuaScriptList.h"
#include "resources/OleAutomationDate.h"
#include "resources/QZResourceManager.h"

namespace qz {
namespace {

// WriteText puts these three bytes before the text and ReadText takes them off again, so scripts
// never see them after a round trip.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Joins the parts without adding separators, so folder must end in its own slash: "a/" and "b"
// give the server URL, then "a/b", then the query.
std::string ServerAddress(const std::string& folder, const std::string& name) {
  return QZResourceManager::GetServerUrl() + folder + name + OleAutomationDate::CacheBreakingQuery();
}

// The whole file, read through no link; none when nothing has that name.
std::optional<std::string> ReadWholeFile(const std::string& name) {
  const std::filesystem::path& root = engine::Application::persistentDataPath();
  // Asking for the size first lets a missing file end as nullopt, which callers can tell from a
  // file with no content.
  if (!engine::SafeFile::FileSize(root, name)) return std::nullopt;
  std::vector<std::uint8_t> bytes = engine::WholeFile::ReadBelow(root, name, engine::WholeFile::kNoLimit);
  return std::string(bytes.begin(), bytes.end());
}

// Replaces the file through a temporary one beside it; its folder must exist.
void WriteWholeFile(const std::string& name, std::string_view prefix, std::span<const std::uint8_t> bytes) {
  engine::SafeTemporaryFile file(engine::Application::persistentDataPath(), name,
                                 engine::SafeTemporaryFile::Folders::MustExist);
  // The prefix is empty for WriteByte and the byte order mark for WriteText.
  file.Write(std::span(reinterpret_cast<const std::uint8_t*>(prefix.data()), prefix.size()));
  file.Write(bytes);
  // Commit comes last because it puts the temporary file in the place of the old one; done
  // earlier, it would publish a partial file.
  file.Commit();
}

}  // namespace

// Depends on the version that JudgeVersionListing accepted: "7" gives HTTP_PATH followed by "7/".
// While resourceVersion is empty the result is HTTP_PATH and a bare slash, so the version check
// has to come before downloads.
std::string QZResourceManager::GetServerUrl() { return RMSGlobal::HTTP_PATH() + resourceVersion + "/"; }

std::string QZResourceManager::GetLuaPath(const std::string& name) { return ServerAddress(RMSGlobal::LUA_SCRIPTS_PATH, name); }

std::string QZResourceManager::GetResourcePackedPath(const std::string& name) {
  return ServerAddress(RMSGlobal::RESOURCES_PACKED_PATH, name);
}

std::string QZResourceManager::GetResourcePath(const std::string& name) {
  return ServerAddress(RMSGlobal::RESOURCES_SERVER_PATH, name);
}

std::string QZResourceManager::GetPatchDataPath(const std::string& name) {
  return ServerAddress(RMSGlobal::PATCHDATA_SERVER_PATH, name);
}

std::string QZResourceManager::GetBasePackagePath(const std::string& name) {
  return ServerAddress(RMSGlobal::BASEPACKAGE_SERVER_PATH, name);
}

// The platform folder is put in only on request; otherwise the name sits directly below the
// version folder.
std::string QZResourceManager::GetCommonPath(const std::string& name, bool withPlatformText) {
  return ServerAddress(withPlatformText ? RMSGlobal::PLATFORM_PATH : "", name);
}

std::string QZResourceManager::GetResourceLocalPath(const std::string& name) {
  return (engine::Application::persistentDataPath() / name).string();
}

// Packed files share the persistent data folder with the others, so both kinds of name must stay
// distinct.
std::string QZResourceManager::GetResourcePackedLocalPath(const std::string& name) {
  return GetResourceLocalPath(name);
}

std::string QZResourceManager::GetStreamingAssetsPath(const std::string& name) {
  return (engine::Application::streamingAssetsPath() / name).string();
}

std::string QZResourceManager::GetResourceLocalUrl(const std::string& name) {
  return "file://" + GetResourceLocalPath(name);
}

// Prefers a bundle already in the persistent data folder and falls back to the server's address.
// The extension is added here, so name must come without it.
std::string QZResourceManager::GetAssetUrl(const std::string& name) const {
  std::string bundle = name + RMSGlobal::RESOURCES_EXTENSION;
  if (std::filesystem::exists(GetResourceLocalPath(bundle))) return GetResourceLocalUrl(bundle);
  return GetResourcePath(bundle);
}

// Trims before checking, so the name that was checked is the very one the caller goes on to use.
// It returns the relative name, not the joined path, because the file helpers take the root folder
// and the name separately.
std::string QZResourceManager::ConfinedLocalName(const std::string& fileName) {
  std::string name(engine::TextTools::Trim(fileName));
  engine::SafePath::Join(engine::Application::persistentDataPath(), name);  // refuses an unsafe name
  return name;
}

std::string QZResourceManager::ReadText(const std::string& fileName) {
  // A missing file and an empty one both read as ""; ReadByte keeps them apart.
  std::string text = ReadWholeFile(ConfinedLocalName(fileName)).value_or("");
  // Takes off one mark at most: the bytes EF BB BF 41 read as "A", and a file without the mark is
  // returned unchanged.
  if (text.starts_with(kUtf8ByteOrderMark)) text.erase(0, kUtf8ByteOrderMark.size());
  return text;
}

void QZResourceManager::WriteText(const std::string& fileName, const std::string& text) {
  // Empty text writes nothing, so an existing file keeps its old content.
  if (text.empty()) return;
  WriteWholeFile(ConfinedLocalName(fileName), kUtf8ByteOrderMark,
                 std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Returns the raw bytes, including a byte order mark that WriteText may have put there.
std::optional<std::vector<std::uint8_t>> QZResourceManager::ReadByte(const std::string& fileName) {
  std::optional<std::string> bytes = ReadWholeFile(ConfinedLocalName(fileName));
  if (!bytes) return std::nullopt;
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

void QZResourceManager::WriteByte(const std::string& fileName, std::span<const std::uint8_t> bytes) {
  // The empty prefix keeps the bytes exact. Unlike WriteText, an empty span does replace the file
  // with an empty one.
  WriteWholeFile(ConfinedLocalName(fileName), {}, bytes);
}

void QZResourceManager::WriteByteAtPackedLocal(const std::string& fileName, std::span<const std::uint8_t> bytes) {
  WriteByte(fileName, bytes);
}

void QZResourceManager::RemoveFile(const std::string& fileName) {
  engine::SafeFile::Remove(engine::Application::persistentDataPath(), ConfinedLocalName(fileName));
}

}  // namespace qz
