#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/FileError.h"
#include "engine/HttpClient.h"
#include "engine/YieldInstruction.h"

namespace engine {

class SafeTemporaryFile;
class Texture2D;

// The engine's web request: one GET or POST whose body is kept as text and
// bytes or decoded as a picture. Send it, then poll isDone() (a routine can
// yield the operation SendWebRequest returns) or block in WaitForCompletion().
// Results are readable once isDone() is true; before that they are empty.
class WebRequest : public std::enable_shared_from_this<WebRequest> {
 public:
  enum class Result { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };

  static std::shared_ptr<WebRequest> Get(std::string url);
  // The body is decoded (PNG or JPEG) into a texture.
  static std::shared_ptr<WebRequest> GetTexture(std::string url);
  // The body streams into file on the transport's thread and is not kept in
  // memory (data() stays empty); the file is the caller's again once isDone().
  static std::shared_ptr<WebRequest> GetToFile(std::string url, std::shared_ptr<SafeTemporaryFile> file);
  static std::shared_ptr<WebRequest> Post(std::string url, MultipartForm form);
  static std::shared_ptr<WebRequest> Post(std::string url, std::vector<std::uint8_t> body, std::string contentType);

  void SetRequestHeader(std::string name, std::string value);
  // Seconds for the whole transfer; 0 (default): no limit of our own.
  void set_timeout(int seconds) { timeoutSeconds_ = seconds; }
  // A body longer than this fails the request as a network error ("exceeds
  // its bound"); without a call: no bound of our own.
  void set_maxBodyBytes(std::uint64_t bytes) { request_.maxBodyBytes = bytes; }

  // Starts the transfer on the transport's worker thread and returns at once.
  // The operation completes when the request ends. A request is sent once.
  std::shared_ptr<AsyncOperation> SendWebRequest();
  void Abort();
  bool isDone() const { return done_.load(std::memory_order_acquire); }
  void WaitForCompletion() const;

  Result result() const;
  bool isNetworkError() const { return result() == Result::ConnectionError; }
  bool isHttpError() const { return result() == Result::ProtocolError; }
  long responseCode() const;
  // libcurl's words for a network error, "HTTP error 404" for an HTTP error,
  // the decoder's for a picture that cannot be decoded; empty on success.
  std::string error() const;
  // Why the body could not be written to its file, when that ended it.
  EFileFailure fileFailure() const;

  const std::string& url() const { return url_; }
  const std::string& method() const { return request_.method; }
  float downloadProgress() const;
  float uploadProgress() const;
  std::uint64_t downloadedBytes() const { return downloaded_.load(std::memory_order_relaxed); }
  std::uint64_t uploadedBytes() const { return uploaded_.load(std::memory_order_relaxed); }

  std::string text() const;
  const std::vector<std::uint8_t>& data() const;
  std::shared_ptr<Texture2D> texture() const;
  std::optional<std::string> GetResponseHeader(std::string_view name) const;
  const HttpHeaders& GetResponseHeaders() const;

 private:
  enum class Handler { Buffer, Texture, File };
  WebRequest(std::string url, Handler handler);
  static std::shared_ptr<WebRequest> Make(std::string url, Handler handler);

  HttpClient::Handlers MakeHandlers();
  void OnComplete(const HttpResult& transfer);
  void DecodeTexture();

  std::string url_;
  Handler handler_;
  HttpRequest request_;
  int timeoutSeconds_ = 0;
  std::shared_ptr<AsyncOperation> operation_;
  std::shared_ptr<HttpClient::Transfer> transfer_;

  // Written on the worker thread before done_ is set.
  Result result_ = Result::InProgress;
  long status_ = 0;
  std::string error_;
  EFileFailure fileFailure_ = EFileFailure::None;
  HttpHeaders headers_;
  std::vector<std::uint8_t> body_;
  std::shared_ptr<Texture2D> texture_;
  std::shared_ptr<SafeTemporaryFile> file_;

  std::atomic<std::uint64_t> downloaded_{0}, downloadTotal_{0}, uploaded_{0}, uploadTotal_{0};
  std::atomic<bool> done_{false};
  // Set after the operation has completed as well: what WaitForCompletion waits for.
  std::atomic<bool> completed_{false};
};

}  // namespace engine
