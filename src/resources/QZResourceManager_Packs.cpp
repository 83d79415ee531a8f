// The data and picture pack updates: the lists below "ResourcesPacked/"
// against the files on the device. Data files are fetched as they are;
// pictures go through the packed loader (RMSPackedLoad), which fetches their
// ".lz4" files, decompresses them and records what it installed.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compression/VerifiedInstall.h"
#include "download/DownloadLimits.h"
#include "download/PackedResourceInfo.h"
#include "download/RMSPackedLoad.h"
#include "download/RMSPackedLoadList.h"
#include "download/RMSPackedLoadRecord.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/FileError.h"
#include "engine/Hash.h"
#include "engine/SafeFile.h"
#include "engine/SafePath.h"
#include "engine/Time.h"
#include "engine/WebRequest.h"
#include "resources/QZResourceManager.h"
#include "tasks/Coroutines.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

const std::string kAnimationListName = "Jma.dat";
const std::string kAnimationFolder = "Jma";
constexpr std::string_view kAnimationExtension = ".jmxa";
constexpr int kLastStalePackNumber = 100;

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.7G", seconds);
  return text;
}

// What failed, in the words the error state is chosen by ("Disk full", ...).
std::string DescribeFailure(const std::exception& failure) {
  if (const auto* fileFailure = dynamic_cast<const fs::filesystem_error*>(&failure))
    return engine::FileError::Describe(fileFailure->code().value(), fileFailure->path1());
  return failure.what();
}

std::string ListLine(const std::string& listName, std::size_t lineIndex) {
  return "Packed list " + listName + " line " + std::to_string(lineIndex + 1);
}

void LogSkippedLine(const std::string& listName, std::size_t lineIndex, const std::string& why) {
  engine::Debug::LogError(ListLine(listName, lineIndex) + " skipped: " + why);
}

// A file that cannot be written ends the update with the error state that
// its words choose, so the player sees why instead of waiting for ever.
void FailOnFile(const std::string& where, const std::string& why) {
  engine::Debug::LogError(where + " : " + why);
  QZResourceManager::set_state(QZResourceManager::GetErrorState(why));
}

// Parses one line, logging and skipping it (none) when it cannot be used.
std::optional<PackedListLine> ParseOrSkip(const std::string& listName, std::size_t lineIndex, std::string_view line,
                                          EPackedListKind kind) {
  try {
    if (std::string tooLong = DownloadLimits::Current().CheckLine(line); !tooLong.empty())
      throw PackedListError(tooLong);
    PackedListLine parsed = RMSPackedLoadList::ParseLine(line, kind);
    if (std::string tooLong = DownloadLimits::Current().CheckName(parsed.localName); !tooLong.empty())
      throw PackedListError(tooLong);
    return parsed;
  } catch (const PackedListError& error) {
    LogSkippedLine(listName, lineIndex, engine::Debug::Escape(error.what()));
    return std::nullopt;
  }
}

const fs::path& DataFolder() { return engine::Application::persistentDataPath(); }

// The line's local file, its folder made (below the data folder, through no link).
fs::path LocalPathOf(const PackedListLine& line) {
  fs::path localPath = engine::SafePath::Join(DataFolder(), line.localName);
  engine::SafeFile::OpenFolder(DataFolder(), engine::SafeFile::SplitName(line.localName).first, true);
  return localPath;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Whether the local data file is the listed one (its MD5 hashed, through no link).
bool IsCurrentDataFile(const PackedListLine& line) {
  if (!engine::SafeFile::FileSize(DataFolder(), line.localName)) return false;
  return engine::Hash::ToHex(engine::Hash::MD5File(DataFolder() / line.localName)) == line.md5;
}

// Why a downloaded data file is not what its line says; empty when it is.
std::string CheckArrivedDataFile(const engine::SafeTemporaryFile& file, const PackedListLine& line) {
  if (!VerifiedInstall::verifying()) return {};
  if (file.length() != static_cast<std::uint64_t>(std::max(0, line.size)))
    return "body is " + std::to_string(file.length()) + " bytes, the list says " + std::to_string(line.size);
  std::string arrived = engine::Hash::ToHex(engine::Hash::MD5File(file.temporaryPath()));
  if (!EqualIgnoringCase(arrived, line.md5))
    return "MD5 " + arrived + " of the downloaded file differs from the listed " + engine::Debug::Escape(line.md5);
  return {};
}

// The number after the first "_" of a pack's name ("JMA_00042" is 42).
std::optional<int> AnimationPackNumber(const std::string& stem) {
  std::vector<std::string_view> parts = RMSPackedLoadList::Split(stem, '_');
  if (parts.size() < 2) return std::nullopt;
  try {
    return RMSPackedLoadList::ParseSize(parts[1], "pack number");
  } catch (const PackedListError&) {
    return std::nullopt;
  }
}

// Animation packs 1 to 100 are replaced by every synchronisation of "Jma.dat".
void RemoveStaleAnimationPacks() {
  fs::path folder = engine::Application::persistentDataPath() / kAnimationFolder;
  if (!fs::is_directory(folder)) return;
  std::vector<fs::path> stale;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.path().extension() != kAnimationExtension) continue;
    std::optional<int> number = AnimationPackNumber(entry.path().stem().string());
    if (number && *number >= 1 && *number <= kLastStalePackNumber) stale.push_back(entry.path());
  }
  for (const fs::path& path : stale) fs::remove(path);
}

// The record of a picture list, with repeated paths written once.
RMSPackedLoadRecord ReadRecord(const fs::path& recordPath) {
  RMSPackedLoadRecord record = RMSPackedLoadRecord::Read(recordPath);
  if (record.hadDuplicates()) record.Rewrite(recordPath);
  return record;
}

bool FailedRequest(const engine::WebRequest& request) { return request.isNetworkError() || request.isHttpError(); }

// A data file's body streams into a temporary file that waits in the data
// folder; its folder is made only when it is installed.
std::shared_ptr<engine::SafeTemporaryFile> DataFileDownload(const PackedListLine& line) {
  return std::make_shared<engine::SafeTemporaryFile>(DataFolder(), line.localName,
                                                     engine::SafeTemporaryFile::Folders::CreateOnCommit);
}

}  // namespace

void QZResourceManager::UpdateDataPacked(bool checkSize, std::vector<std::string> txtName) {
  dataPackedCount = 0;
  dataPackedDownloadCount = 0;
  dataDownloadDone = false;
  Coroutines::Start(UpdateDataPackedTask(checkSize, std::move(txtName)));
}

void QZResourceManager::UpdateImagePack(bool checkSize, std::vector<std::string> txtName) {
  checkImageDone = false;
  ConnectPackedLoader();
  Coroutines::Start(UpdateImagePackTask(checkSize, std::move(txtName)));
}

void QZResourceManager::ConnectPackedLoader() {
  RMSPackedLoad::SetHost({
      .onLoadError = [](const std::string& errorMsg) { set_state(GetErrorState(errorMsg)); },
      .onDepressError = [] { set_state(EState::DepressError); },
      .onMemoryCleanUp = [] { CollectGarbage(); },
  });
}

int QZResourceManager::imageDownloadSize() { return RMSPackedLoad::downloadedSize(); }
int QZResourceManager::imageTotalDownloadSize() { return RMSPackedLoad::totalDownloadSize(); }
int QZResourceManager::imageDecompressedCount() { return RMSPackedLoad::decompressedCount(); }
int QZResourceManager::imageTotalDecompressCount() { return RMSPackedLoad::totalDecompressCount(); }
bool QZResourceManager::imageDownloadDone() { return RMSPackedLoad::downloadDone(checkImageDone); }

TaskBody QZResourceManager::UpdateDataPackedTask(bool checkSize, std::vector<std::string> txtName) {
  double started = engine::Time::realtimeSinceStartup();
  std::vector<std::string> bodies;
  for (const std::string& name : txtName) {
    std::string address = GetResourcePackedPath(name);
    auto list = DownloadLimits::GetListing(address);
    engine::Debug::Log("Load " + address);
    list->SendWebRequest();
    co_yield list;
    if (FailedRequest(*list)) {
      engine::Debug::LogError(address + " : " + list->error());
      ShowErrorMsg(ERRORTEXT_CONTENT_PACK);
      co_return;
    }
    bodies.push_back(list->text());
    dataPackedDownloadCount += static_cast<float>(RMSPackedLoadList::SplitLines(bodies.back()).size());
  }

  for (std::size_t listIndex = 0; listIndex < bodies.size(); ++listIndex) {
    const std::string& listName = txtName[listIndex];
    std::vector<std::string_view> lines = RMSPackedLoadList::SplitLines(bodies[listIndex]);
    for (std::size_t lineIndex = 0; lineIndex < lines.size(); ++lineIndex) {
      if (lines[lineIndex].empty()) continue;
      std::optional<PackedListLine> line = ParseOrSkip(listName, lineIndex, lines[lineIndex], EPackedListKind::Data);
      if (!line) continue;
      std::shared_ptr<engine::SafeTemporaryFile> file;
      try {
        if (IsCurrentDataFile(*line)) {
          dataPackedCount += 1;
          continue;
        }
        // The old copy stays until a verified new one replaces it.
        if (!checkSize) file = DataFileDownload(*line);
      } catch (const engine::SafeFileError& refused) {
        LogSkippedLine(listName, lineIndex, refused.what());
        continue;
      } catch (const engine::UnsafePathError& refused) {
        LogSkippedLine(listName, lineIndex, refused.what());
        continue;
      } catch (const std::exception& failure) {
        FailOnFile(ListLine(listName, lineIndex), DescribeFailure(failure));
        co_return;
      }
      if (checkSize) {
        currentDownloadSize += line->size;
        currentDepressSize += line->size;
        continue;
      }

      std::string address = GetResourcePackedPath(line->path);
      auto request = engine::WebRequest::GetToFile(address, file);
      if (VerifiedInstall::verifying()) request->set_maxBodyBytes(static_cast<std::uint64_t>(std::max(0, line->size)));
      engine::Debug::Log("Update Data : " + address);
      request->SendWebRequest();
      co_yield request;
      if (FailedRequest(*request)) {
        // The body could not be written (the disk is full): the update ends.
        if (GetErrorState(request->error()) == EState::SaveDataError) {
          FailOnFile(ListLine(listName, lineIndex), request->error());
          co_return;
        }
        engine::Debug::LogError(address + " : " + request->error());
        continue;
      }
      try {
        if (std::string mismatch = CheckArrivedDataFile(*file, *line); !mismatch.empty()) {
          // Not what the list says: a failed download of that file.
          FailOnFile(address, mismatch);
          co_return;
        }
        file->Commit();
      } catch (const std::exception& failure) {
        FailOnFile(ListLine(listName, lineIndex), DescribeFailure(failure));
        co_return;
      }
      dataPackedCount += 1;
    }
  }

  co_yield engine::EndOfFrame();
  CollectGarbage();
  dataDownloadDone = true;
  engine::Debug::Log("Update All Data Done !! Time = " + SecondsText(engine::Time::realtimeSinceStartup() - started));
}

TaskBody QZResourceManager::UpdateImagePackTask(bool checkSize, std::vector<std::string> txtName) {
  for (const std::string& listName : txtName) {
    fs::path recordPath;
    try {
      recordPath = engine::SafePath::Join(engine::Application::persistentDataPath(), listName);
      if (listName == kAnimationListName) RemoveStaleAnimationPacks();
    } catch (const engine::UnsafePathError& refused) {
      engine::Debug::LogError(std::string("Packed list skipped: ") + refused.what());
      continue;
    } catch (const std::exception& failure) {
      FailOnFile("Packed list " + listName, DescribeFailure(failure));
      co_return;
    }

    std::string address = GetResourcePackedPath(listName);
    auto list = DownloadLimits::GetListing(address);
    engine::Debug::Log("Load " + address);
    list->SendWebRequest();
    co_yield list;
    if (FailedRequest(*list)) {
      engine::Debug::LogError(address + " : " + list->error());
      ShowErrorMsg(ERRORTEXT_CONTENT_PACK);
      co_return;
    }
    const std::string body = list->text();
    list.reset();

    RMSPackedLoadRecord record;
    try {
      record = ReadRecord(recordPath);
    } catch (const std::exception& failure) {
      FailOnFile("Packed list " + listName, DescribeFailure(failure));
      co_return;
    }

    std::vector<std::string_view> lines = RMSPackedLoadList::SplitLines(body);
    for (std::size_t lineIndex = 0; lineIndex < lines.size(); ++lineIndex) {
      if (lines[lineIndex].empty()) continue;
      std::optional<PackedListLine> line = ParseOrSkip(listName, lineIndex, lines[lineIndex], EPackedListKind::Image);
      if (!line) continue;
      std::shared_ptr<PackedResourceInfo> info;
      bool alreadyDownloaded = false;
      try {
        fs::path localPath = LocalPathOf(*line);
        std::optional<std::string_view> recorded = record.Find(line->path);
        std::optional<std::uint64_t> localSize = engine::SafeFile::FileSize(DataFolder(), line->localName);
        // The record stands for the file's MD5; only its length is checked.
        // An outdated file stays until a verified new one replaces it.
        if (recorded && localSize && *recorded == line->md5 && *localSize == static_cast<std::uint64_t>(line->size))
          continue;
        fs::path loadSavePath = localPath;
        loadSavePath += ".lz4";
        info = std::make_shared<PackedResourceInfo>(
            PackedResourceInfo{listName, line->path, localPath, loadSavePath, line->packedSize, line->size, line->md5});
        const std::string packedName = line->localName + ".lz4";
        if (std::optional<std::uint64_t> packedSize = engine::SafeFile::FileSize(DataFolder(), packedName)) {
          alreadyDownloaded = *packedSize == static_cast<std::uint64_t>(line->packedSize);
          if (!alreadyDownloaded) engine::SafeFile::Remove(DataFolder(), packedName);
        }
      } catch (const engine::SafeFileError& refused) {
        LogSkippedLine(listName, lineIndex, refused.what());
        continue;
      } catch (const std::exception& failure) {
        FailOnFile(ListLine(listName, lineIndex), DescribeFailure(failure));
        co_return;
      }
      if (alreadyDownloaded) {
        RMSPackedLoad::Drepress(info);
        continue;
      }
      if (checkSize) {
        currentDownloadSize += line->packedSize;
        currentDepressSize += line->size;
        continue;
      }
      RMSPackedLoad::Download(info, GetResourcePackedPath(line->path + ".lz4"));
      co_yield nullptr;
    }
  }

  checkImageDone = true;
  while (!RMSPackedLoad::packedDownloadDone()) co_yield nullptr;
}

}  // namespace qz
