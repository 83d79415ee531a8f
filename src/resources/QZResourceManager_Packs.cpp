// The data and picture pack updates: the lists below "ResourcesPacked/"
// against the files on the device. Data files are fetched as they are;
// pictures go through the packed loader (RMSPackedLoad), which fetches their
// ".lz4" files, decompresses them and records what it installed.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <deque>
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
#include "engine/TextTools.h"
#include "engine/Debug.h"
#include "engine/FileError.h"
#include "engine/FileHashPool.h"
#include "engine/Hash.h"
#include "engine/RequestPipeline.h"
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

// What failed and its kind, which chooses the error state.
LoadFailure DescribeFailure(const std::exception& failure) {
  if (const auto* fileFailure = dynamic_cast<const fs::filesystem_error*>(&failure))
    return {engine::FileError::Describe(fileFailure->code().value(), fileFailure->path1()),
            engine::FileError::Classify(failure)};
  return {failure.what(), engine::FileError::Classify(failure)};
}

std::string ListLine(const std::string& listName, std::size_t lineIndex) {
  return "Packed list " + listName + " line " + std::to_string(lineIndex + 1);
}

void LogSkippedLine(const std::string& listName, std::size_t lineIndex, const std::string& why) {
  engine::Debug::LogError(ListLine(listName, lineIndex) + " skipped: " + why);
}

// A file that cannot be written ends the update with the error state that
// its kind chooses, so the player sees why instead of waiting for ever.
void FailOnFile(const std::string& where, const LoadFailure& why) {
  engine::Debug::LogError(where + " : " + why.message);
  QZResourceManager::set_state(QZResourceManager::GetErrorState(why.fileFailure));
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
  std::vector<std::string_view> parts = engine::TextTools::Split(stem, '_');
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

// A list's lines are views of its request's body, which the task keeps: the
// list is held once.
std::string_view BodyText(const engine::WebRequest& request) {
  const auto& bytes = request.data();
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The data update's work once its lists have arrived: every line of every
// list, the local files hashed on the hash pool, and the downloads in flight,
// one at a time and each sent as soon as the one before it has ended.
struct DataUpdate {
  struct Line {
    std::size_t list = 0, index = 0;
    std::string_view text;
    std::optional<std::size_t> hash;  // index in the batch; none for a line that cannot be used
  };
  struct Download {
    std::shared_ptr<engine::SafeTemporaryFile> file;  // where the body arrives
    PackedListLine line;
    std::string address, where;
  };
  std::vector<Line> lines;
  std::shared_ptr<engine::FileHashPool::Batch> batch;
  engine::RequestPipeline downloads{1};
  std::deque<Download> fetching;
  std::size_t next = 0;

  DataUpdate(const std::vector<std::shared_ptr<engine::WebRequest>>& lists) {
    std::vector<std::string> names;
    for (std::size_t list = 0; list < lists.size(); ++list) {
      std::vector<std::string_view> texts = engine::TextTools::SplitLines(BodyText(*lists[list]));
      for (std::size_t index = 0; index < texts.size(); ++index) {
        Line line{list, index, texts[index], std::nullopt};
        if (!line.text.empty()) {
          try {
            names.push_back(RMSPackedLoadList::ParseLine(line.text, EPackedListKind::Data).localName);
            line.hash = names.size() - 1;
          } catch (const PackedListError&) {
            // Logged when the line's turn comes.
          }
        }
        lines.push_back(line);
      }
    }
    batch = engine::FileHashPool::Shared().HashFiles(engine::Application::persistentDataPath(), std::move(names));
  }
  bool finished() const { return next == lines.size() && fetching.empty(); }
};

enum class LineStep { Done, NotReady, Failed };

// One line of a data list: counted when its file is up to date, added to the
// sizes in size-check mode, or queued for download.
LineStep CheckDataLine(DataUpdate& update, const std::vector<std::string>& txtName, bool checkSize) {
  const DataUpdate::Line& entry = update.lines[update.next];
  if (entry.text.empty()) return LineStep::Done;
  const std::string& listName = txtName[entry.list];
  std::optional<PackedListLine> line = ParseOrSkip(listName, entry.index, entry.text, EPackedListKind::Data);
  if (!line) return LineStep::Done;
  if (!update.batch->WaitFor(*entry.hash, Coroutines::CostDeadline())) return LineStep::NotReady;
  const engine::FileHashPool::Result& local = update.batch->result(*entry.hash);
  if (local.outcome == engine::FileHashPool::Outcome::Failed) {
    LogSkippedLine(listName, entry.index, local.error);  // a folder where the file belongs, an unreadable file
    return LineStep::Done;
  }
  if (local.outcome == engine::FileHashPool::Outcome::Hashed && engine::Hash::ToHex(local.md5) == line->md5) {
    QZResourceManager::dataPackedCount += 1;
    return LineStep::Done;
  }
  if (checkSize) {
    QZResourceManager::currentDownloadSize += line->size;
    QZResourceManager::currentDepressSize += line->size;
    return LineStep::Done;
  }
  // The old copy stays until a verified new one replaces it.
  std::shared_ptr<engine::SafeTemporaryFile> file;
  try {
    file = DataFileDownload(*line);
  } catch (const engine::SafeFileError& refused) {
    LogSkippedLine(listName, entry.index, refused.what());
    return LineStep::Done;
  } catch (const engine::UnsafePathError& refused) {
    LogSkippedLine(listName, entry.index, refused.what());
    return LineStep::Done;
  } catch (const std::exception& failure) {
    FailOnFile(ListLine(listName, entry.index), DescribeFailure(failure));
    return LineStep::Failed;
  }
  std::string address = QZResourceManager::GetResourcePackedPath(line->path);
  auto request = engine::WebRequest::GetToFile(address, file);
  if (VerifiedInstall::verifying()) request->set_maxBodyBytes(static_cast<std::uint64_t>(std::max(0, line->size)));
  engine::Debug::Log("Update Data : " + address);
  update.downloads.Add(std::move(request));
  update.fetching.push_back({std::move(file), *line, std::move(address), ListLine(listName, entry.index)});
  return LineStep::Done;
}

// Writes the downloads that have arrived, in order, while the budget lasts;
// false when a file could not be written (the update ends).
bool InstallFinishedData(DataUpdate& update) {
  // At least one per pass, so that a frame whose budget is gone before the
  // task runs still makes progress.
  for (bool first = true; !update.fetching.empty() && (first || Coroutines::WithinCostTime()); first = false) {
    std::shared_ptr<engine::WebRequest> request = update.downloads.TakeFinished();
    if (!request) return true;
    DataUpdate::Download download = std::move(update.fetching.front());
    update.fetching.pop_front();
    if (FailedRequest(*request)) {
      // The body could not be written (the disk is full): the update ends.
      if (request->fileFailure() != engine::EFileFailure::None) {
        FailOnFile(download.where, {request->error(), request->fileFailure()});
        return false;
      }
      engine::Debug::LogError(download.address + " : " + request->error());
      continue;
    }
    try {
      if (std::string mismatch = CheckArrivedDataFile(*download.file, download.line); !mismatch.empty()) {
        // Not what the list says: a failed download of that file.
        FailOnFile(download.address, {mismatch});
        return false;
      }
      download.file->Commit();
    } catch (const std::exception& failure) {
      FailOnFile(download.where, DescribeFailure(failure));
      return false;
    }
    QZResourceManager::dataPackedCount += 1;
  }
  return true;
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
  Coroutines::Start(UpdateImagePackTask(checkSize, std::move(txtName)));
}

int QZResourceManager::imageDownloadSize() { return packedLoad()->downloadedSize(); }
int QZResourceManager::imageTotalDownloadSize() { return packedLoad()->totalDownloadSize(); }
int QZResourceManager::imageDecompressedCount() { return packedLoad()->decompressedCount(); }
int QZResourceManager::imageTotalDecompressCount() { return packedLoad()->totalDecompressCount(); }
bool QZResourceManager::imageDownloadDone() { return packedLoad()->downloadDone(checkImageDone); }

TaskBody QZResourceManager::UpdateDataPackedTask(bool checkSize, std::vector<std::string> txtName) {
  double started = engine::Time::realtimeSinceStartup();
  std::vector<std::shared_ptr<engine::WebRequest>> lists;
  for (const std::string& name : txtName) {
    std::string address = GetResourcePackedPath(name);
    auto list = DownloadLimits::GetListing(address);
    engine::Debug::Log("Load " + address);
    if (!Coroutines::EndsWithinCostTime(*list->SendWebRequest())) co_yield list;
    if (FailedRequest(*list)) {
      engine::Debug::LogError(address + " : " + list->error());
      ShowErrorMsg(ERRORTEXT_CONTENT_PACK);
      co_return;
    }
    dataPackedDownloadCount += static_cast<float>(engine::TextTools::SplitLines(BodyText(*list)).size());
    lists.push_back(std::move(list));
  }

  // The task goes on with the next line, and the next finished download, in
  // the same frame while the frame's budget lasts.
  DataUpdate update(lists);
  for (;;) {
    if (!InstallFinishedData(update)) co_return;
    for (bool first = true; update.next < update.lines.size() && (first || Coroutines::WithinCostTime());
         first = false) {
      LineStep step = CheckDataLine(update, txtName, checkSize);
      if (step == LineStep::Failed) co_return;
      if (step == LineStep::NotReady) break;
      ++update.next;
    }
    if (update.finished()) break;
    bool allChecked = update.next == update.lines.size();
    if (allChecked && Coroutines::WithinCostTime() && update.downloads.WaitForFinished(Coroutines::CostDeadline()))
      continue;
    co_yield nullptr;
  }

  co_yield engine::EndOfFrame();
  CollectGarbage();
  dataDownloadDone = true;
  engine::Debug::Log("Update All Data Done !! Time = " + SecondsText(engine::Time::realtimeSinceStartup() - started));
}

TaskBody QZResourceManager::UpdateImagePackTask(bool checkSize, std::vector<std::string> txtName) {
  const std::shared_ptr<RMSPackedLoad> loader = packedLoad();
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
    if (!Coroutines::EndsWithinCostTime(*list->SendWebRequest())) co_yield list;
    if (FailedRequest(*list)) {
      engine::Debug::LogError(address + " : " + list->error());
      ShowErrorMsg(ERRORTEXT_CONTENT_PACK);
      co_return;
    }

    RMSPackedLoadRecord record;
    try {
      record = ReadRecord(recordPath);
    } catch (const std::exception& failure) {
      FailOnFile("Packed list " + listName, DescribeFailure(failure));
      co_return;
    }

    std::vector<std::string_view> lines = engine::TextTools::SplitLines(BodyText(*list));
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
        loader->Drepress(info);
        continue;
      }
      if (checkSize) {
        currentDownloadSize += line->packedSize;
        currentDepressSize += line->size;
        continue;
      }
      loader->Download(info, GetResourcePackedPath(line->path + ".lz4"));
      // The next line follows in the same frame while the budget lasts.
      if (!Coroutines::WithinCostTime()) co_yield nullptr;
    }
  }

  checkImageDone = true;
  // Within the frame's budget the loader is polled again as soon as it has
  // something to do: a finished transfer to decompress, or the batch's end.
  while (!loader->packedDownloadDone()) {
    if (Coroutines::WithinCostTime() && loader->WaitForWork(Coroutines::CostDeadline())) continue;
    loader->RunMemoryCleanUp();  // before any script runs again
    co_yield nullptr;
  }
}

}  // namespace qz
