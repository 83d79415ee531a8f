// Requests that scripts make of the update server and of other sites.
#include "download/DownloadLimits.h"
#include "engine/Debug.h"
#include "engine/Texture2D.h"
#include "engine/WebRequest.h"
#include "resources/QZResourceManager.h"
#include "tasks/Coroutines.h"

namespace qz {
namespace {

// The text, byte and site requests judge by these two flags. The texture requests compare result()
// with Success instead, so every other outcome counts as a failure there.
bool Failed(const engine::WebRequest& request) { return request.isNetworkError() || request.isHttpError(); }

// Blocks the caller until the request has ended. A failed request is logged and still returned, so
// each caller must test it before using its content.
std::shared_ptr<engine::WebRequest> SendAndWait(std::shared_ptr<engine::WebRequest> request) {
  // Both limits are set before SendWebRequest so that they hold for this transfer from its start.
  request->set_maxBodyBytes(DownloadLimits::Current().maxRequestBytes);
  request->set_timeout(DownloadLimits::Current().requestTimeoutSeconds);
  request->SendWebRequest();
  request->WaitForCompletion();
  if (Failed(*request)) engine::Debug::LogWarning(request->url() + " : " + request->error());
  return request;
}

}  // namespace

std::optional<std::string> QZResourceManager::DownloadText(const std::string& fileName, bool withPlatformText) {
  auto request = SendAndWait(engine::WebRequest::Get(GetCommonPath(fileName, withPlatformText)));
  // Nullopt means the request failed; a file that is empty on the server comes back as an empty
  // string.
  if (Failed(*request)) return std::nullopt;
  return request->text();
}

std::optional<std::vector<std::uint8_t>> QZResourceManager::DownloadFile(const std::string& fileName,
                                                                         bool withPlatformText) {
  auto request = SendAndWait(engine::WebRequest::Get(GetCommonPath(fileName, withPlatformText)));
  if (Failed(*request)) return std::nullopt;
  return request->data();
}

std::shared_ptr<engine::Texture2D> QZResourceManager::DownloadTexture(const std::string& fileName,
                                                                      bool withPlatformText) {
  auto request = SendAndWait(engine::WebRequest::GetTexture(GetCommonPath(fileName, withPlatformText)));
  // Nullptr is the only sign of failure that the caller gets.
  if (request->result() != engine::WebRequest::Result::Success) return nullptr;
  return request->texture();
}

// Uses site exactly as given, without the server folder or the query that GetCommonPath adds. A
// failed request and an empty answer both return "".
std::string QZResourceManager::SendSite(const std::string& site) {
  auto request = SendAndWait(engine::WebRequest::Get(site));
  return Failed(*request) ? std::string() : request->text();
}

std::string QZResourceManager::SendRecipt(const std::string& site, std::span<const std::uint8_t> parameter) {
  engine::MultipartForm form;
  // The span only views the caller's bytes, so they are copied into a vector that the form can
  // own.
  form.AddFile("", std::vector<std::uint8_t>(parameter.begin(), parameter.end()), "file");
  auto request = SendAndWait(engine::WebRequest::Post(site, std::move(form)));
  return Failed(*request) ? std::string() : request->text();
}

// Address and callbacks are taken by value because the body goes on after the caller has returned,
// when references to the caller's strings could dangle.
TaskBody QZResourceManager::LoadTextureTask(std::string address,
                                            std::function<void(std::shared_ptr<engine::Texture2D>)> done,
                                            std::function<void()> failed) {
  auto request = engine::WebRequest::GetTexture(address);
  request->set_maxBodyBytes(DownloadLimits::Current().maxRequestBytes);
  request->SendWebRequest();
  // Gives control back until the request has ended; the result may be read only after this point.
  co_yield request;
  if (request->result() == engine::WebRequest::Result::Success) {
    if (done) done(request->texture());
  } else if (failed) {
    failed();
  }
}

// Passes no failure callback, so callbackFun runs on success only.
void QZResourceManager::LoadTexture(const std::string& fileName, TextureCallback callbackFun) {
  Coroutines::Start(LoadTextureTask(GetCommonPath(fileName, false), std::move(callbackFun), nullptr));
}

void QZResourceManager::LoadTextureByCoroutine(const std::string& fileName, int index, IndexedTextureCallback luaFun,
                                               IndexCallback exception) {
  // With no luaFun the texture is still requested, but nobody is told the outcome and exception is
  // not used.
  if (!luaFun) {
    Coroutines::Start(LoadTextureTask(GetCommonPath(fileName, false), nullptr, nullptr));
    return;
  }
  auto done = [luaFun, index](std::shared_ptr<engine::Texture2D> texture) { luaFun(std::move(texture), index); };
  std::function<void()> failed;
  // Wrapped only when set: a lambda around an empty exception would make failed look callable, and
  // LoadTextureTask would then call an empty function.
  if (exception) failed = [exception, index] { exception(index); };
  Coroutines::Start(LoadTextureTask(GetCommonPath(fileName, false), done, failed));
}

}  // namespace qz
