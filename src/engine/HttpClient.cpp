/*
 * Runs http, https and file transfers on libcurl's multi interface, with one worker thread per
 * client. Start puts a transfer into a locked queue and wakes the worker, which moves it to a
 * waiting list, configures an easy handle once the limit has room, and lets libcurl's callbacks
 * pass headers, body and progress on to the handlers. Completion goes through Finish, and the
 * blocking calls are built on Start and Wait. CA trust and transfer limits are process-wide, each
 * behind its own mutex, and are read while a transfer is being configured.
 */
#include "engine/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "engine/CurlGlobal.h"
#include "engine/Debug.h"
#include "engine/TextTools.h"
#include "engine/WholeFile.h"

namespace engine {
namespace {

constexpr const char* kAborted = "Request aborted";
constexpr const char* kStopped = "Request aborted: the HTTP client stopped";
constexpr const char* kDefaultSystemBundle = "/etc/ssl/certs/ca-certificates.crt";
constexpr std::size_t kDefaultMaxConcurrent = 16;


// Turns a failed read into an exception that names the path. SetExtraCaFile lets it through for
// the extra file but swallows it for the system bundle.
std::string ReadText(const std::filesystem::path& path) {
  std::error_code error;
  std::optional<std::string> text = WholeFile::TryReadText(path, WholeFile::kNoLimit, error);
  if (!text) throw std::runtime_error("cannot read CA file " + path.string());
  return std::move(*text);
}

// The system's CA bundle as libcurl was built to find it.
std::filesystem::path SystemCaBundle() {
  // Stays in force when no probe handle can be made or libcurl reports no path.
  std::filesystem::path bundle = kDefaultSystemBundle;
  if (CURL* probe = curl_easy_init()) {
    char* path = nullptr;
    // The path string belongs to the probe handle, so it is copied into bundle before the cleanup.
    if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &path) == CURLE_OK && path != nullptr) bundle = path;
    curl_easy_cleanup(probe);
  }
  return bundle;
}

// Process-wide trust: the system bundle followed by the extra CA file.
struct Trust {
  std::mutex mutex;
  std::filesystem::path extraCaFile;
  std::shared_ptr<const std::string> bundle;  // null: libcurl's defaults
};

// A function-local static is built on first use, so the limits can be set even from another file's
// static initializer.
std::mutex& LimitsMutex() {
  static std::mutex mutex;
  return mutex;
}

TransferLimits& CurrentLimits() {
  static TransferLimits limits;
  return limits;
}

bool IsHttpsAddress(std::string_view url) { return TextTools::EqualsIgnoringAsciiCase(url.substr(0, 8), "https://"); }

// Shared by OnWrite, which counts the bytes, and DescribeFailure, so both ways of hitting the
// bound read the same.
std::string BodyTooLong(std::uint64_t limit, const std::string& url) {
  return "body of " + url + " exceeds its bound of " + std::to_string(limit) + " bytes";
}

Trust& TrustState() {
  static Trust trust;
  return trust;
}

// Hands out a shared reference, so a transfer keeps the bundle it started with even when
// SetExtraCaFile replaces it meanwhile.
std::shared_ptr<const std::string> CurrentBundle() {
  std::lock_guard lock(TrustState().mutex);
  return TrustState().bundle;
}

}  // namespace

// Returns a copy of the first match; with a repeated header such as Set-Cookie, the later values
// have to be read from the list itself.
std::optional<std::string> FindHeader(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (TextTools::EqualsIgnoringAsciiCase(key, name)) return value;
  }
  return std::nullopt;
}

// The missing file name is what marks the part as a field; with the empty content type as well,
// ConfigureMethod sets no type for it.
void MultipartForm::AddField(std::string name, std::string value) {
  parts.push_back({std::move(name), std::vector<std::uint8_t>(value.begin(), value.end()), std::nullopt, ""});
}

void MultipartForm::AddFile(std::string name, std::vector<std::uint8_t> data, std::string fileName,
                            std::string contentType) {
  parts.push_back({std::move(name), std::move(data), std::move(fileName), std::move(contentType)});
}

// Wakes the worker from another thread; outlives the worker for transfers
// that are still referenced after the client has gone.
struct HttpWakeChannel {
  // Held during the wakeup call too, so that the worker's destructor cannot clean up the multi
  // handle while another thread is using it.
  std::mutex mutex;
  CURLM* multi = nullptr;
  void Wake() {
    std::lock_guard lock(mutex);
    if (multi) curl_multi_wakeup(multi);
  }
};

class HttpClient::Worker {
 public:
  Worker() : wake_(std::make_shared<HttpWakeChannel>()) {
    CurlGlobal::Initialize();
    multi_ = curl_multi_init();
    if (!multi_) throw std::runtime_error("libcurl: cannot create a multi handle");
    // The channel and the multi handle must be ready before the thread starts. The thread is
    // started in the body, not in the initializer list, because Run uses members declared after
    // thread_.
    wake_->multi = multi_;
    thread_ = std::thread([this] { Run(); });
  }

  // The order matters: raise the flag, wake the worker out of its poll, join it, then clear the
  // channel and only then free the multi handle. A late Cancel on a surviving transfer finds a
  // null pointer and does nothing.
  ~Worker() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_->Wake();
    thread_.join();
    {
      std::lock_guard lock(wake_->mutex);
      wake_->multi = nullptr;
    }
    curl_multi_cleanup(multi_);
  }

  std::shared_ptr<Transfer> Start(HttpRequest request, Handlers handlers) {
    std::shared_ptr<Transfer> transfer(new Transfer(std::move(request), std::move(handlers)));
    // Set before the transfer is queued or returned, since Cancel reads it without a lock.
    transfer->wake_ = wake_;
    {
      std::lock_guard lock(mutex_);
      // Tested under the same lock as the push: a transfer is either queued before the stop, and
      // then completed by StopAll, or refused here. None can slip in after the final drain.
      if (stopping_) throw std::runtime_error("HTTP client stopped; cannot start " + transfer->request_.url);
      incoming_.push_back(transfer);
    }
    wake_->Wake();
    return transfer;
  }

  // Wakes the worker so that a raised limit starts waiting transfers at once. A lowered one ends
  // nothing; running transfers finish and new ones wait until the count has dropped below it.
  void SetLimit(std::size_t limit) {
    limit_.store(limit, std::memory_order_relaxed);
    wake_->Wake();
  }

  bool OnWorkerThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  // libcurl state of one running transfer.
  struct Active {
    std::shared_ptr<Transfer> transfer;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;
    // Holds the memory that the CA blob points to for as long as the easy handle exists.
    std::shared_ptr<const std::string> caBundle;
    // libcurl writes here through a raw pointer, and the callbacks get the address of the whole
    // struct. It is therefore kept on the heap and never moved while the handle lives.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    HttpHeaders responseHeaders;
    bool responseDelivered = false;
    // Message of an exception from a handler, or of a passed body bound. Non-empty makes OnWrite
    // refuse further data, and End prefers it to libcurl's own error.
    std::string handlerError;
    std::uint64_t bodyBytes = 0;
    std::string lastRedirect;  // the target of the latest redirect
    long headerStatus = 0;     // of the response whose headers are arriving
    std::string location;      // its Location header

    // Runs after End has taken the handle off the multi handle, or for a transfer that never got
    // onto it. The body frees the handle before the members it points to are destroyed.
    ~Active() {
      if (mime) curl_mime_free(mime);
      if (headers) curl_slist_free_all(headers);
      if (easy) curl_easy_cleanup(easy);
    }
  };

  // The worker's loop: take over new transfers, drop cancelled ones, fill free places, let libcurl
  // work, collect what has finished, then sleep until there is activity.
  void Run() {
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stopping_) break;
        // Moved out under the lock, so that handlers later run without it and may call Start
        // themselves.
        for (auto& transfer : incoming_) waiting_.push_back(std::move(transfer));
        incoming_.clear();
      }
      DropCancelled();
      StartWaiting();
      int running = 0;
      curl_multi_perform(multi_, &running);
      // A finished transfer may free a place for a waiting one: go round at once.
      if (CollectFinished() > 0 && !waiting_.empty()) continue;
      // Sleeps up to a second, less on socket activity, a libcurl timer or a wakeup. A wakeup sent
      // before the poll begins makes it return at once, so a Start in between is not missed.
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
    StopAll();
  }

  void StartWaiting() {
    std::size_t limit = limit_.load(std::memory_order_relaxed);
    // With a limit of 16, 15 running and 3 waiting, one begins and two stay queued. A transfer
    // that fails in Begin never enters active_ and so takes up no place.
    while (!waiting_.empty() && (limit == 0 || active_.size() < limit)) {
      auto transfer = std::move(waiting_.front());
      waiting_.pop_front();
      Begin(std::move(transfer));
    }
  }

  // Cancel only raises a flag; here the worker acts on it. Waiting transfers complete without ever
  // having had a handle, so their onBegin and onResponse are not called.
  void DropCancelled() {
    for (auto it = waiting_.begin(); it != waiting_.end();) {
      if ((*it)->cancelled_.load()) {
        Finish(**it, HttpResult{0, kAborted});
        it = waiting_.erase(it);
      } else {
        ++it;
      }
    }
    // Collected first, because End removes entries from active_ and would invalidate the iterator
    // of the loop above.
    std::vector<CURL*> cancelled;
    for (auto& [easy, active] : active_) {
      if (active->transfer->cancelled_.load()) cancelled.push_back(easy);
    }
    for (CURL* easy : cancelled) End(easy, CURLE_ABORTED_BY_CALLBACK);
  }

  int CollectFinished() {
    int finished = 0;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      // Both values are copied into the arguments before End removes the handle, after which
      // libcurl no longer guarantees the message.
      End(message->easy_handle, message->data.result);
      ++finished;
    }
    return finished;
  }

  void StopAll() {
    while (!active_.empty()) {
      auto it = active_.begin();
      // Raising the flag makes End choose the stop text over any handler or libcurl error.
      it->second->transfer->cancelled_.store(true);
      End(it->first, CURLE_ABORTED_BY_CALLBACK, kStopped);
    }
    std::lock_guard lock(mutex_);
    // Catches transfers queued after Run's last pass, so that nobody is left waiting for them
    // forever.
    for (auto& transfer : incoming_) waiting_.push_back(std::move(transfer));
    incoming_.clear();
    for (auto& transfer : waiting_) Finish(*transfer, HttpResult{0, kStopped});
    waiting_.clear();
  }

  // Each failure here still goes through Finish, so onComplete runs and waiting threads are
  // released. The local Active then frees whatever had been set up.
  void Begin(std::shared_ptr<Transfer> transfer) {
    if (transfer->handlers_.onBegin) transfer->handlers_.onBegin();
    auto active = std::make_unique<Active>();
    active->transfer = transfer;
    active->easy = curl_easy_init();
    if (!active->easy) {
      Finish(*transfer, HttpResult{0, "libcurl: cannot create a transfer for " + transfer->request_.url});
      return;
    }
    std::string failure = Configure(*active);
    if (failure.empty()) {
      CURLMcode added = curl_multi_add_handle(multi_, active->easy);
      if (added != CURLM_OK) failure = curl_multi_strerror(added);
    }
    if (!failure.empty()) {
      Finish(*transfer, HttpResult{0, failure});
      return;
    }
    // From here on the map owns the state, and the transfer ends through End.
    active_.emplace(active->easy, std::move(active));
  }

  // Sets the options of one transfer; returns libcurl's words when one is refused.
  std::string Configure(Active& active) {
    const HttpRequest& request = active.transfer->request_;
    CURL* easy = active.easy;
    CURLcode code = CURLE_OK;
    // After the first refusal the remaining calls do nothing, so code keeps the error that caused
    // it.
    auto set = [&](CURLoption option, auto value) {
      if (code == CURLE_OK) code = curl_easy_setopt(easy, option, value);
    };
    set(CURLOPT_URL, request.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https,file");
    // https stays https: a downgrade would hand the body to anybody on the way.
    set(CURLOPT_REDIR_PROTOCOLS_STR, IsHttpsAddress(request.url) ? "https" : "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, 10L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_ERRORBUFFER, active.errorBuffer);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    active.caBundle = CurrentBundle();
    if (active.caBundle) {
      // NOCOPY leaves the PEM text where it is instead of duplicating the whole bundle for each
      // transfer; active.caBundle keeps it alive. The blob takes the place of libcurl's default CA
      // file.
      curl_blob blob{const_cast<char*>(active.caBundle->data()), active.caBundle->size(), CURL_BLOB_NOCOPY};
      set(CURLOPT_CAINFO_BLOB, &blob);
    }
    set(CURLOPT_WRITEFUNCTION, &Worker::OnWrite);
    set(CURLOPT_WRITEDATA, &active);
    set(CURLOPT_HEADERFUNCTION, &Worker::OnHeader);
    set(CURLOPT_HEADERDATA, &active);
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &Worker::OnProgress);
    set(CURLOPT_XFERINFODATA, &active);
    set(CURLOPT_FAILONERROR, request.failOnHttpError ? 1L : 0L);
    // Zero or less leaves the option unset, which means no bound on the whole transfer; the
    // connect and low-speed limits below still apply.
    if (request.timeout.count() > 0) set(CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    // A copy taken under the lock, so the three values belong together and later changes do not
    // reach this transfer.
    const TransferLimits limits = HttpClient::transferLimits();
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeout.count()));
    set(CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(limits.lowSpeedBytesPerSecond));
    set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.lowSpeedTime.count()));
    // Lets libcurl refuse a body by its announced length, before it arrives. OnWrite counts as
    // well, for bodies whose length is not announced.
    if (request.maxBodyBytes) set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(*request.maxBodyBytes));
    for (const auto& [name, value] : request.headers) {
      active.headers = curl_slist_append(active.headers, (name + ": " + value).c_str());
    }
    // libcurl does not copy the list; it has to last until the handle is done and is freed in
    // ~Active.
    if (active.headers) set(CURLOPT_HTTPHEADER, active.headers);
    if (code == CURLE_OK) code = ConfigureMethod(active);
    if (code != CURLE_OK) return std::string(curl_easy_strerror(code)) + " (" + request.url + ")";
    return {};
  }

  // Chooses the body by precedence: a form wins over everything, GET ignores a body, and then come
  // POST or any method with a body, and last a bare custom method.
  CURLcode ConfigureMethod(Active& active) {
    const HttpRequest& request = active.transfer->request_;
    CURL* easy = active.easy;
    if (request.form) {
      active.mime = curl_mime_init(easy);
      for (const auto& part : request.form->parts) {
        curl_mimepart* mimePart = curl_mime_addpart(active.mime);
        curl_mime_name(mimePart, part.name.c_str());
        // Copies the bytes and takes an explicit length, so file data may contain zero bytes.
        curl_mime_data(mimePart, reinterpret_cast<const char*>(part.data.data()), part.data.size());
        if (part.fileName) {
          curl_mime_filename(mimePart, part.fileName->c_str());
          curl_mime_type(mimePart, part.contentType.empty() ? "application/octet-stream" : part.contentType.c_str());
        } else if (!part.contentType.empty()) {
          curl_mime_type(mimePart, part.contentType.c_str());
        }
      }
      return curl_easy_setopt(easy, CURLOPT_MIMEPOST, active.mime);
    }
    if (request.method == "GET") return curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    if (request.method == "POST" || request.body) {
      // Static because libcurl keeps only a pointer to the body; a POST without one is sent with
      // length 0.
      static const std::vector<std::uint8_t> kEmpty;
      const auto& body = request.body ? *request.body : kEmpty;
      // The size is given explicitly; otherwise libcurl would measure the body with strlen and cut
      // binary data at its first zero byte.
      CURLcode code = curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      // Not copied by libcurl: the bytes stay in the transfer's request_, which outlives the easy
      // handle. An empty vector may have a null data pointer, and null would make libcurl ask a
      // read callback for the body, hence the "".
      if (code == CURLE_OK) code = curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.empty() ? "" : reinterpret_cast<const char*>(body.data()));
      // POSTFIELDS switches the handle to POST, so another verb is put on top: a PUT with a body
      // is sent like a POST but with PUT in its request line.
      if (code == CURLE_OK && request.method != "POST") code = curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
      return code;
    }
    return curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  // Called before each body piece and again from End, so a response without a body is reported
  // too. The flag goes up before the handler runs, so a handler that throws is not called a second
  // time.
  static void DeliverResponse(Active& active) {
    if (active.responseDelivered) return;
    active.responseDelivered = true;
    long status = 0;
    curl_easy_getinfo(active.easy, CURLINFO_RESPONSE_CODE, &status);
    active.transfer->result_.status = status;
    const auto& handler = active.transfer->handlers_.onResponse;
    if (!handler) return;
    try {
      handler(status, active.responseHeaders);
    } catch (const std::exception& failure) {
      active.handlerError = failure.what();
    }
  }

  // libcurl calls this once per header line, without a terminating zero. Returning any other count
  // than the one received would abort the transfer.
  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& active = *static_cast<Active*>(user);
    std::string_view line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
      // Clearing here means that onResponse sees the headers of the last response only, not those
      // of the redirects before it.
      active.responseHeaders.clear();  // a new response (redirect, 100 Continue)
      active.location.clear();
      auto space = line.find(' ');
      // For "HTTP/1.1 301 Moved" the space is at index 8, and the three characters from index 9
      // give 301. A line without a space gives 0, which NoteRedirect ignores.
      active.headerStatus = space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
    } else if (TextTools::IsBlank(line)) {
      NoteRedirect(active);
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      active.responseHeaders.emplace_back(std::string(TextTools::Trim(line.substr(0, colon))),
                                          std::string(TextTools::Trim(line.substr(colon + 1))));
      if (TextTools::EqualsIgnoringAsciiCase(active.responseHeaders.back().first, "location"))
        active.location = active.responseHeaders.back().second;
    }
    return size * count;
  }

  // At the end of a redirect's headers: logged with its target.
  static void NoteRedirect(Active& active) {
    if (active.headerStatus < 300 || active.headerStatus >= 400 || active.location.empty()) return;
    // Kept after the headers are cleared, so that DescribeFailure can name the target if libcurl
    // then refuses to follow it.
    active.lastRedirect = active.location;
    char* from = nullptr;
    // At this point still the address that sent the redirect, since libcurl has not moved on yet.
    curl_easy_getinfo(active.easy, CURLINFO_EFFECTIVE_URL, &from);
    Debug::Log("Redirect : " + Debug::Escape(from ? from : active.transfer->request_.url) + " -> " +
               Debug::Escape(active.lastRedirect));
  }

  // Returning fewer bytes than were offered makes libcurl end the transfer with a write error; End
  // then replaces that with the cancel or handler message.
  static std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* user) {
    auto& active = *static_cast<Active*>(user);
    std::size_t length = size * count;
    DeliverResponse(active);
    if (!active.handlerError.empty() || active.transfer->cancelled_.load(std::memory_order_relaxed)) return 0;
    const std::optional<std::uint64_t>& bound = active.transfer->request_.maxBodyBytes;
    active.bodyBytes += length;
    // Exactly the bound is allowed. With a bound of 100 and pieces of 60 and 50 bytes, the first
    // reaches onBody; the second brings the count to 110 and is refused whole.
    if (bound && active.bodyBytes > *bound) {
      active.handlerError = BodyTooLong(*bound, active.transfer->request_.url);
      return 0;
    }
    const auto& handler = active.transfer->handlers_.onBody;
    if (!handler) return length;
    try {
      handler(std::span(reinterpret_cast<const std::uint8_t*>(data), length));
    } catch (const std::exception& failure) {
      active.handlerError = failure.what();
      return 0;
    }
    return length;
  }

  // Runs regularly even while no data arrives, which lets a cancel take effect on a silent
  // connection. A nonzero return aborts the transfer.
  static int OnProgress(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
                        curl_off_t uploaded) {
    auto& active = *static_cast<Active*>(user);
    if (active.transfer->cancelled_.load(std::memory_order_relaxed)) return 1;
    const auto& handler = active.transfer->handlers_.onProgress;
    if (handler) {
      HttpProgress progress{static_cast<std::uint64_t>(downloaded), static_cast<std::uint64_t>(downloadTotal),
                            static_cast<std::uint64_t>(uploaded), static_cast<std::uint64_t>(uploadTotal)};
      try {
        handler(progress);
      } catch (const std::exception& failure) {
        active.handlerError = failure.what();
        return 1;
      }
    }
    return 0;
  }

  // The more specific texts come first; the error buffer is preferred to the generic text of the
  // code because it carries details such as host names or elapsed time.
  static std::string DescribeFailure(const Active& active, CURLcode code) {
    const std::string& url = active.transfer->request_.url;
    if (code == CURLE_FILESIZE_EXCEEDED) return BodyTooLong(active.transfer->request_.maxBodyBytes.value_or(0), url);
    if (code == CURLE_UNSUPPORTED_PROTOCOL && !active.lastRedirect.empty())
      return "redirect of " + url + " to " + active.lastRedirect + " refused: an https address redirects only to https";
    if (code == CURLE_OPERATION_TIMEDOUT && active.errorBuffer[0] != '\0')
      return std::string(active.errorBuffer) + " (" + url + ")";
    return active.errorBuffer[0] != '\0' ? active.errorBuffer : curl_easy_strerror(code);
  }

  // Takes a transfer off the multi handle and completes it.
  void End(CURL* easy, CURLcode code, const char* abortText = kAborted) {
    // Extraction takes over ownership and makes a second End for the same handle a no-op.
    auto node = active_.extract(easy);
    if (node.empty()) return;
    std::unique_ptr<Active> active = std::move(node.mapped());
    curl_multi_remove_handle(multi_, easy);
    HttpResult result;
    // Covers responses without a body and those cut off by failOnHttpError, whose status and
    // headers the handler should still get. After other errors onResponse is not called from here.
    if (code == CURLE_OK || code == CURLE_HTTP_RETURNED_ERROR) DeliverResponse(*active);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status);
    // Cancelling comes first and a handler's message second, since both reach libcurl as a mere
    // write or callback error that would hide the real cause.
    if (active->transfer->cancelled_.load()) result.error = abortText;
    else if (!active->handlerError.empty()) result.error = active->handlerError;
    else if (code != CURLE_OK) result.error = DescribeFailure(*active, code);
    // Keeps the transfer alive while its Active is destroyed. The easy handle is thus gone, and no
    // longer points into the request, before onComplete runs.
    auto transfer = active->transfer;
    active.reset();
    Finish(*transfer, std::move(result));
  }

  // The order is a contract: store the result, call onComplete, drop the handlers, then publish
  // done_. Whoever sees isDone can read the result and knows that no handler will run again.
  // Inside onComplete the transfer is not done yet, so waiting for it there would block the
  // worker.
  static void Finish(Transfer& transfer, HttpResult result) {
    transfer.result_ = std::move(result);
    if (transfer.handlers_.onComplete) {
      try {
        transfer.handlers_.onComplete(transfer.result_);
      } catch (const std::exception& failure) {
        // Logged rather than passed on; an exception leaving the thread's function would terminate
        // the process.
        Debug::LogException(failure);
      }
    }
    // Also breaks the cycle that arises when a handler captures the shared_ptr of its own
    // transfer.
    transfer.handlers_ = Handlers{};  // release what the handlers hold
    // The release store pairs with the acquire loads in isDone and Wait and makes result_ visible
    // to other threads.
    transfer.done_.store(true, std::memory_order_release);
    transfer.done_.notify_all();
  }

  CURLM* multi_ = nullptr;
  std::shared_ptr<HttpWakeChannel> wake_;
  std::thread thread_;
  std::atomic<std::size_t> limit_{kDefaultMaxConcurrent};

  std::mutex mutex_;  // guards incoming_ and stopping_
  // The handover from Start to the worker, which empties it at the top of each pass.
  std::vector<std::shared_ptr<Transfer>> incoming_;
  bool stopping_ = false;

  // Worker thread only.
  std::deque<std::shared_ptr<Transfer>> waiting_;
  // Keyed by easy handle, because that is how libcurl reports a finished transfer.
  std::map<CURL*, std::unique_ptr<Active>> active_;
};

// Returns without waiting for the end: the worker completes the transfer, and onComplete still
// runs there. A transfer finishing at the same moment may keep its own result.
void HttpClient::Transfer::Cancel() {
  if (isDone()) return;
  cancelled_.store(true);
  if (wake_) wake_->Wake();
}

// Returns only after onComplete has run and the handlers are released.
void HttpClient::Transfer::Wait() const {
  while (!done_.load(std::memory_order_acquire)) done_.wait(false, std::memory_order_acquire);
}

HttpClient& HttpClient::Shared() {
  static HttpClient client;
  return client;
}

HttpClient::HttpClient() : worker_(std::make_unique<Worker>()) {}
// Defined here, where Worker is complete, as the unique_ptr needs that to delete it.
HttpClient::~HttpClient() = default;

std::shared_ptr<HttpClient::Transfer> HttpClient::Start(HttpRequest request, Handlers handlers) {
  return worker_->Start(std::move(request), std::move(handlers));
}

HttpClient::Response HttpClient::Send(HttpRequest request) {
  // Only the worker could complete the request, and it would be stuck in Wait below, so the call
  // fails at once instead.
  if (worker_->OnWorkerThread()) {
    throw std::logic_error("HttpClient: a blocking request from a transfer handler would never end (" + request.url + ")");
  }
  auto response = std::make_shared<Response>();
  Handlers handlers;
  handlers.onResponse = [response](long status, const HttpHeaders& headers) {
    response->status = status;
    response->headers = headers;
  };
  handlers.onBody = [response](std::span<const std::uint8_t> piece) {
    response->body.insert(response->body.end(), piece.begin(), piece.end());
  };
  handlers.onComplete = [response](const HttpResult& result) {
    // Network errors end up in the response rather than as an exception; body may then hold the
    // part that arrived before the failure.
    response->status = result.status;
    response->error = result.error;
  };
  Start(std::move(request), std::move(handlers))->Wait();
  // Moving is possible because Wait has returned: the handlers, the only other holders of the
  // response, no longer run.
  return std::move(*response);
}

HttpClient::Response HttpClient::Get(const std::string& url) {
  HttpRequest request;
  request.url = url;
  return Send(std::move(request));
}

HttpClient::Response HttpClient::Post(const std::string& url, std::vector<std::uint8_t> body,
                                      const std::string& contentType) {
  HttpRequest request;
  request.url = url;
  request.method = "POST";
  request.body = std::move(body);
  request.headers.emplace_back("Content-Type", contentType);
  return Send(std::move(request));
}

// No Content-Type header is added: libcurl writes it itself, with the boundary it has chosen.
HttpClient::Response HttpClient::Post(const std::string& url, std::shared_ptr<const MultipartForm> form) {
  HttpRequest request;
  request.url = url;
  request.method = "POST";
  request.form = std::move(form);
  return Send(std::move(request));
}

void HttpClient::SetMaxConcurrentTransfers(std::size_t limit) { worker_->SetLimit(limit); }

// Everything is read and checked before the lock is taken, so a missing or unsuitable file throws
// and leaves the previous trust in place. An empty path gives a null bundle and with it libcurl's
// defaults.
void HttpClient::SetExtraCaFile(const std::filesystem::path& path) {
  std::shared_ptr<const std::string> bundle;
  if (!path.empty()) {
    std::string extra = ReadText(path);
    if (extra.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
      throw std::runtime_error("CA file " + path.string() + " holds no PEM certificate");
    }
    std::string combined;
    try {
      // The system's certificates must be part of the text, because the blob replaces libcurl's
      // default CA file instead of adding to it.
      combined = ReadText(SystemCaBundle());
    } catch (const std::exception&) {
      // No readable system bundle: libcurl's CA folder still applies.
    }
    // The line breaks keep an END line without a newline from running into the next BEGIN line.
    combined += "\n" + extra + "\n";
    bundle = std::make_shared<const std::string>(std::move(combined));
  }
  // Path and bundle change under one lock, so readers never see the new bundle with the old path.
  std::lock_guard lock(TrustState().mutex);
  TrustState().extraCaFile = path;
  TrustState().bundle = std::move(bundle);
}

void HttpClient::SetTransferLimits(const TransferLimits& limits) {
  std::lock_guard lock(LimitsMutex());
  CurrentLimits() = limits;
}

TransferLimits HttpClient::transferLimits() {
  std::lock_guard lock(LimitsMutex());
  return CurrentLimits();
}

std::filesystem::path HttpClient::ExtraCaFile() {
  std::lock_guard lock(TrustState().mutex);
  return TrustState().extraCaFile;
}

}  // namespace engine
