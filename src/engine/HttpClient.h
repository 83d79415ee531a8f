#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace engine {

struct HttpWakeChannel;

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Case-insensitive lookup of a header by name.
std::optional<std::string> FindHeader(const HttpHeaders& headers, std::string_view name);

// A multipart/form-data body: text fields and file parts, in order.
struct MultipartForm {
  struct Part {
    std::string name;
    std::vector<std::uint8_t> data;
    std::optional<std::string> fileName;  // set for file parts
    std::string contentType;              // empty: text/plain for fields, application/octet-stream for files
  };
  std::vector<Part> parts;

  void AddField(std::string name, std::string value);
  void AddFile(std::string name, std::vector<std::uint8_t> data, std::string fileName,
               std::string contentType = "application/octet-stream");
};

// What bounds every transfer of the process, so that no wait on a silent or
// trickling server is endless.
struct TransferLimits {
  std::chrono::milliseconds connectTimeout{10000};
  // A transfer slower than lowSpeedBytesPerSecond for lowSpeedTime fails.
  std::uint32_t lowSpeedBytesPerSecond = 64;
  std::chrono::seconds lowSpeedTime{20};
};

struct HttpRequest {
  std::string url;                    // http://, https:// or file://
  std::string method = "GET";         // GET or POST (others are passed through)
  HttpHeaders headers;                // sent as given
  std::optional<std::vector<std::uint8_t>> body;  // a POST body, sent as is
  std::shared_ptr<const MultipartForm> form;      // or a multipart POST body
  bool failOnHttpError = false;       // status >= 400 ends the transfer as a failure
  std::chrono::milliseconds timeout{0};  // whole transfer; 0: none
  // A body that would pass this many bytes ends the transfer as a failure
  // (at once when its announced length does); none: no bound.
  std::optional<std::uint64_t> maxBodyBytes;
};

struct HttpProgress {
  std::uint64_t downloaded = 0, downloadTotal = 0;  // totals are 0 while unknown
  std::uint64_t uploaded = 0, uploadTotal = 0;
};

struct HttpResult {
  long status = 0;    // HTTP status; 0 for file:// and when no response arrived
  std::string error;  // empty on success; libcurl's words, or the handler's message
  bool failed() const { return !error.empty(); }
};

// The transport: one libcurl multi handle driven by one worker thread. Every
// handler runs on that worker thread; a handler must not block on another
// transfer of the same client. Certificates are always verified against the
// system's store, plus the process-wide extra CA file when one is set.
class HttpClient {
 public:
  struct Handlers {
    // Once, when the transfer leaves the queue of those beyond the limit and
    // goes to the network.
    std::function<void()> onBegin;
    // Once, before the first body piece (or at the end when there is no body).
    std::function<void(long status, const HttpHeaders& headers)> onResponse;
    // Each piece of the body, in order. Throwing ends the transfer; the
    // exception's message becomes the transfer's error.
    std::function<void(std::span<const std::uint8_t> piece)> onBody;
    std::function<void(const HttpProgress& progress)> onProgress;
    // Exactly once, last.
    std::function<void(const HttpResult& result)> onComplete;
  };

  class Transfer;

  // A whole response, from the blocking calls.
  struct Response {
    long status = 0;
    std::vector<std::uint8_t> body;
    HttpHeaders headers;
    std::string error;  // network failure (libcurl's words); empty otherwise
    bool isNetworkError() const { return !error.empty(); }
    bool isHttpError() const { return error.empty() && status >= 400; }
    bool ok() const { return !isNetworkError() && !isHttpError(); }
    std::string text() const { return std::string(body.begin(), body.end()); }
  };

  // The process-wide client.
  static HttpClient& Shared();

  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts a transfer and returns at once.
  std::shared_ptr<Transfer> Start(HttpRequest request, Handlers handlers);

  // Blocking calls (not from a handler of this client).
  Response Send(HttpRequest request);
  Response Get(const std::string& url);
  Response Post(const std::string& url, std::vector<std::uint8_t> body, const std::string& contentType);
  Response Post(const std::string& url, std::shared_ptr<const MultipartForm> form);

  // Transfers beyond the limit wait, in the order they were started. 0: no limit.
  void SetMaxConcurrentTransfers(std::size_t limit);

  // Extra trusted CAs (PEM) for local servers, added to the system's store for
  // transfers started afterwards; an empty path removes them. Throws
  // std::runtime_error when the file cannot be read.
  static void SetExtraCaFile(const std::filesystem::path& path);
  static std::filesystem::path ExtraCaFile();

  // The process-wide limits, for transfers started afterwards.
  static void SetTransferLimits(const TransferLimits& limits);
  static TransferLimits transferLimits();

 private:
  class Worker;
  std::unique_ptr<Worker> worker_;
};

// One transfer in flight; the worker keeps it alive until it completes.
class HttpClient::Transfer {
 public:
  // Ends the transfer soon, with the error "Request aborted"; nothing happens
  // when it has already completed.
  void Cancel();
  bool isDone() const { return done_.load(std::memory_order_acquire); }
  void Wait() const;
  // Valid once isDone.
  const HttpResult& result() const { return result_; }

 private:
  friend class HttpClient::Worker;
  Transfer(HttpRequest request, Handlers handlers) : request_(std::move(request)), handlers_(std::move(handlers)) {}

  HttpRequest request_;
  Handlers handlers_;
  HttpResult result_;
  std::shared_ptr<HttpWakeChannel> wake_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> done_{false};
};

}  // namespace engine
