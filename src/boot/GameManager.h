#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "boot/AppConst.h"
#include "engine/Routine.h"
#include "lua/Manager.h"

namespace qz {

class NotiData;

// The framework manager "GameManager". Its creation step keeps the
// framework object across scene loads, keeps the screen awake, caps the frame
// rate at 30 and marks the framework initialised. On request it copies the
// packaged files of the streaming-assets folder into the framework's data
// folder (the extraction) and brings them up to date from "files.txt" on the
// web server (the file-list update), reporting progress as "UpdateMessage"
// messages. Every name read from a "files.txt" must be a safe name below its
// folder; one that is not is logged and skipped. When its object is destroyed
// it shuts the network manager, the Lua runtime and the picture catalogue down.
class GameManager final : public Manager {
 public:
  // The framework flags it acts on: the build's (AppConst) unless a test sets others.
  struct Flags {
    bool debugMode = AppConst::DebugMode;
    bool updateMode = AppConst::UpdateMode;
    std::string webUrl = AppConst::WebUrl;
  };
  static void SetFlags(const Flags& flags);
  static const Flags& flags();

  static inline bool initialize = false;
  std::vector<std::string> downloadFiles;

  // The persistent data folder followed by the application name in lower case.
  static std::filesystem::path DataPath();
  // The read-only packaged files: the streaming-assets folder.
  static std::filesystem::path ContentPath();

  void Awake() override;
  void OnDestroy() override;

  void CheckExtractResource();
  void OnResourceInited();
  void OnUpdateFailed(const std::string& file);
  bool IsDownOK(const std::string& file) const;
  void BeginDownload(const std::string& url, const std::string& file);
  void OnThreadCompleted(const NotiData& data);

  // The text last set as current message by the extraction.
  const std::string& message() const { return message_; }

 private:
  void Init();
  void SendUpdateMessage(const std::string& text);
  engine::Routine OnExtractResource();
  engine::Routine OnUpdateResource();
  bool IsDownFailed(const std::string& file) const;

  std::string message_;
  std::vector<std::string> failedFiles_;  // downloads the worker reported as failed
};

}  // namespace qz
