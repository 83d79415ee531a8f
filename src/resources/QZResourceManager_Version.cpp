// The resource version check and the download flow of a new build.
#include <map>

#include "download/DownloadLimits.h"
#include "download/RMSGlobal.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/TextTools.h"
#include "engine/WebRequest.h"
#include "resources/OleAutomationDate.h"
#include "resources/QZResourceManager.h"
#include "resources/VersionListing.h"
#include "tasks/Coroutines.h"

namespace qz {
namespace {

bool IsReachable() {
  return engine::Application::internetReachability() != engine::NetworkReachability::NotReachable;
}

bool Failed(const engine::WebRequest& request) { return request.isNetworkError() || request.isHttpError(); }

bool IsWebAddress(std::string_view address) {
  auto startsWith = [&](std::string_view prefix) {
    return engine::TextTools::EqualsIgnoringAsciiCase(address.substr(0, prefix.size()), prefix);
  };
  return startsWith("http://") || startsWith("https://");
}

}  // namespace

// The blocking form, used by CheckVersion and DownloadApp; the task forms call SendListing and
// yield the request instead.
std::shared_ptr<engine::WebRequest> QZResourceManager::GetAndWait(const std::string& url) {
  auto request = SendListing(url);
  request->WaitForCompletion();
  return request;
}

// Starts the transfer and returns at once, so the answer may be read only after the caller has
// waited for it.
std::shared_ptr<engine::WebRequest> QZResourceManager::SendListing(const std::string& address) {
  engine::Debug::Log("Load " + address);
  auto request = DownloadLimits::GetListing(address);
  request->SendWebRequest();
  return request;
}

// Listings lie directly below HTTP_PATH, not in a version folder as in GetServerUrl, because the
// version is only known once the listing has been read.
std::string QZResourceManager::ListingAddress(const std::string& fileName) {
  return RMSGlobal::HTTP_PATH() + fileName + OleAutomationDate::CacheBreakingQuery();
}

// Blocks until the server has answered. It returns true only for an accepted version; for an
// unlisted build it first runs DownloadApp, which blocks too, and then returns false.
bool QZResourceManager::CheckVersion() {
  if (!IsReachable()) {
    ShowErrorMsg(ERRORTEXT_NETWORK);
    return false;
  }
  std::string address = ListingAddress(RMSGlobal::RESOURCES_PATH_FILENAME);
  EVersionVerdict verdict = JudgeVersionListing(address, *GetAndWait(address));
  if (verdict == EVersionVerdict::Unlisted) DownloadApp();
  return verdict == EVersionVerdict::Accepted;
}

// The check of Initialize: the same steps as CheckVersion, waiting for the
// server across frames, so that the frame loop (and its limits) go on.
TaskBody QZResourceManager::CheckVersionTask() {
  if (!IsReachable()) {
    ShowErrorMsg(ERRORTEXT_NETWORK);
    // Leaves initialized as it was, since no verdict was reached.
    co_return;
  }
  std::string address = ListingAddress(RMSGlobal::RESOURCES_PATH_FILENAME);
  auto request = SendListing(address);
  co_yield request;
  EVersionVerdict verdict = JudgeVersionListing(address, *request);
  // Frees the answer now; otherwise this coroutine would keep it in memory while DownloadAppTask
  // runs.
  request.reset();
  if (verdict == EVersionVerdict::Unlisted) {
    // Yields the nested task so that its own waits are also spread over frames.
    co_yield DownloadAppTask();
    co_return;
  }
  initialized = verdict == EVersionVerdict::Accepted;
}

// Expects a request that has ended. Each Failed verdict has already shown its message, so callers
// add none; Unlisted shows nothing and leaves the next step to them. Only Accepted changes the
// stored version.
QZResourceManager::EVersionVerdict QZResourceManager::JudgeVersionListing(const std::string& address,
                                                                          const engine::WebRequest& request) {
  if (Failed(request)) {
    engine::Debug::LogError(address + " : " + request.error());
    ShowErrorMsg(ERRORTEXT_CONTENT_FTP);
    return EVersionVerdict::Failed;
  }
  auto versions = VersionListing::ReadPairs(request.text(), address, "ExeVer", "DataVer");
  if (!versions) {
    // ReadPairs has already logged the reason, so only the message for the player is left to show.
    ShowErrorMsg(ERRORTEXT_CONTENT_FTP);
    return EVersionVerdict::Failed;
  }
  std::map<std::string, std::string> dataVersionOf;
  for (auto& [exeVer, dataVer] : *versions) dataVersionOf[exeVer] = dataVer;  // the last one wins
  auto found = dataVersionOf.find(APP_VERSION);
  if (found == dataVersionOf.end()) return EVersionVerdict::Unlisted;
  const std::string& onlineVersion = found->second;
  engine::Debug::Log("Online Reosurce Version : " + engine::Debug::Escape(onlineVersion));
  // A version accepted earlier must still be the one online. With "5" held and "6" listed, the
  // check fails and "5" stays; with nothing held yet, any listed version is taken.
  if (!resourceVersion.empty()) {
    engine::Debug::Log("Current Reosurce Version : " + engine::Debug::Escape(resourceVersion));
    if (resourceVersion != onlineVersion) {
      ShowErrorMsg(ERRORTEXT_CHECK_DATA);
      return EVersionVerdict::Failed;
    }
  }
  // These three values must change together, because server addresses are built from them; the
  // path form carries the trailing slash.
  resourceVersion = onlineVersion;
  RMSGlobal::RESOURCES_VERSION = resourceVersion;
  RMSGlobal::RESOURCES_VERSION_PATH = resourceVersion + "/";
  return EVersionVerdict::Accepted;
}

void QZResourceManager::DownloadApp() {
  if (!IsReachable()) {
    ShowErrorMsg(ERRORTEXT_NETWORK);
    return;
  }
  std::string address = ListingAddress(RMSGlobal::APP_DOWNLOAD_PATH_FILENAME);
  OfferNewBuild(address, *GetAndWait(address));
}

TaskBody QZResourceManager::DownloadAppTask() {
  if (!IsReachable()) {
    ShowErrorMsg(ERRORTEXT_NETWORK);
    co_return;
  }
  std::string address = ListingAddress(RMSGlobal::APP_DOWNLOAD_PATH_FILENAME);
  auto request = SendListing(address);
  co_yield request;
  OfferNewBuild(address, *request);
}

// Shared end of DownloadApp and DownloadAppTask; the request must have ended.
void QZResourceManager::OfferNewBuild(const std::string& address, const engine::WebRequest& request) {
  if (Failed(request)) {
    engine::Debug::LogError(address + " : " + request.error());
    ShowErrorMsg(ERRORTEXT_CONTENT_FTP);
    return;
  }
  auto platforms = VersionListing::ReadPairs(request.text(), address, "Platform", "Url");
  if (!platforms) {
    ShowErrorMsg(ERRORTEXT_CONTENT_FTP);
    return;
  }
  std::string url;
  // The first entry for the platform counts, whereas in the version listing a later duplicate
  // replaces an earlier one.
  for (auto& [platform, platformUrl] : *platforms)
    if (platform == DOWNLOAD_PLATFORM) {
      url = platformUrl;
      break;
    }
  // Any other scheme is logged and cleared, so it ends in the same message as a platform that is
  // not listed or has an empty address.
  if (!url.empty() && !IsWebAddress(url)) {
    engine::Debug::LogError("Download address of the new build is not an http or https address: " +
                            engine::Debug::Escape(url));
    url.clear();
  }
  if (url.empty()) {
    ShowErrorMsg(ERRORTEXT_APP_URL);
    return;
  }
  // The handler runs after this function has returned, so it holds its own copy of url.
  SetMessage(ERRORTEXT_CONTENT_BINARY, [url](engine::ui::EventTrigger&) { engine::Application::OpenURL(url); });
}

}  // namespace qz
