// The resource version check and the download flow of a new build.
#include <map>

#include "download/RMSGlobal.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/WebRequest.h"
#include "resources/OleAutomationDate.h"
#include "resources/QZResourceManager.h"
#include "resources/VersionListing.h"

namespace qz {
namespace {

bool IsReachable() {
  return engine::Application::internetReachability() != engine::NetworkReachability::NotReachable;
}

bool Failed(const engine::WebRequest& request) { return request.isNetworkError() || request.isHttpError(); }

bool IsWebAddress(std::string_view address) {
  auto startsWith = [&](std::string_view prefix) {
    if (address.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(address[i])) != prefix[i]) return false;
    return true;
  };
  return startsWith("http://") || startsWith("https://");
}

}  // namespace

std::shared_ptr<engine::WebRequest> QZResourceManager::GetAndWait(const std::string& url) {
  auto request = engine::WebRequest::Get(url);
  request->SendWebRequest();
  request->WaitForCompletion();
  return request;
}

bool QZResourceManager::CheckVersion() {
  if (!IsReachable()) {
    ShowErrorMsg(ERRORTEXT_NETWORK);
    return false;
  }
  std::string address = RMSGlobal::HTTP_PATH() + RMSGlobal::RESOURCES_PATH_FILENAME +
                        OleAutomationDate::CacheBreakingQuery();
  engine::Debug::Log("Load " + address);
  auto request = GetAndWait(address);
  if (Failed(*request)) {
    engine::Debug::LogError(address + " : " + request->error());
    ShowErrorMsg(ERRORTEXT_CONTENT_FTP);
    return false;
  }
  auto versions = VersionListing::ReadPairs(request->text(), address, "ExeVer", "DataVer");
  request.reset();
  if (!versions) {
    ShowErrorMsg(ERRORTEXT_CONTENT_FTP);
    return false;
  }
  std::map<std::string, std::string> dataVersionOf;
  for (auto& [exeVer, dataVer] : *versions) dataVersionOf[exeVer] = dataVer;  // the last one wins
  auto found = dataVersionOf.find(APP_VERSION);
  if (found == dataVersionOf.end()) {
    DownloadApp();
    return false;
  }
  const std::string& onlineVersion = found->second;
  engine::Debug::Log("Online Reosurce Version : " + onlineVersion);
  if (!resourceVersion.empty()) {
    engine::Debug::Log("Current Reosurce Version : " + resourceVersion);
    if (resourceVersion != onlineVersion) {
      ShowErrorMsg(ERRORTEXT_CHECK_DATA);
      return false;
    }
  }
  resourceVersion = onlineVersion;
  RMSGlobal::RESOURCES_VERSION = resourceVersion;
  RMSGlobal::RESOURCES_VERSION_PATH = resourceVersion + "/";
  return true;
}

void QZResourceManager::DownloadApp() {
  if (!IsReachable()) {
    ShowErrorMsg(ERRORTEXT_NETWORK);
    return;
  }
  std::string address = RMSGlobal::HTTP_PATH() + RMSGlobal::APP_DOWNLOAD_PATH_FILENAME +
                        OleAutomationDate::CacheBreakingQuery();
  engine::Debug::Log("Load " + address);
  auto request = GetAndWait(address);
  if (Failed(*request)) {
    engine::Debug::LogError(address + " : " + request->error());
    ShowErrorMsg(ERRORTEXT_CONTENT_FTP);
    return;
  }
  auto platforms = VersionListing::ReadPairs(request->text(), address, "Platform", "Url");
  request.reset();
  if (!platforms) {
    ShowErrorMsg(ERRORTEXT_CONTENT_FTP);
    return;
  }
  std::string url;
  for (auto& [platform, platformUrl] : *platforms)
    if (platform == DOWNLOAD_PLATFORM) {
      url = platformUrl;
      break;
    }
  if (!url.empty() && !IsWebAddress(url)) {
    engine::Debug::LogError("Download address of the new build is not an http or https address: " + url);
    url.clear();
  }
  if (url.empty()) {
    ShowErrorMsg(ERRORTEXT_APP_URL);
    return;
  }
  SetMessage(ERRORTEXT_CONTENT_BINARY, [url](engine::ui::EventTrigger&) { engine::Application::OpenURL(url); });
}

}  // namespace qz
