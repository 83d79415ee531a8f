/*
 * Runs one HTTP transfer and turns what comes back into bytes in memory, a decoded texture or a
 * written file. The factories fix that choice, SendWebRequest starts the transfer once, and the
 * callbacks from MakeHandlers fill the plain result fields while it runs. OnComplete settles the
 * outcome and then sets done_, which the accessors check before they touch those fields; the byte
 * counters are atomics because they are read while the transfer is still going.
 */
#include "engine/WebRequest.h"

#include <stdexcept>

#include "engine/ImageCodec.h"
#include "engine/SafeFile.h"
#include "engine/Texture2D.h"

namespace engine {
namespace {

// An unknown total (0) counts as no progress, and the cap holds when more arrives than announced:
// 50 of 200 gives 0.25, 150 of 100 gives 1.
float Fraction(std::uint64_t done, std::uint64_t total) {
  if (total == 0) return 0;
  return std::min(1.0f, static_cast<float>(done) / static_cast<float>(total));
}

}  // namespace

WebRequest::WebRequest(std::string url, Handler handler) : url_(std::move(url)), handler_(handler) {
  request_.url = url_;
}

// The constructor is private, so std::make_shared cannot reach it. The object must be owned by a
// shared_ptr from the start, since MakeHandlers calls shared_from_this().
std::shared_ptr<WebRequest> WebRequest::Make(std::string url, Handler handler) {
  return std::shared_ptr<WebRequest>(new WebRequest(std::move(url), handler));
}

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) { return Make(std::move(url), Handler::Buffer); }

std::shared_ptr<WebRequest> WebRequest::GetTexture(std::string url) { return Make(std::move(url), Handler::Texture); }

std::shared_ptr<WebRequest> WebRequest::GetToFile(std::string url, std::shared_ptr<SafeTemporaryFile> file) {
  // Checked here because onBody chooses its target by file_ alone: with a null file the body would
  // gather in memory.
  if (!file) throw std::invalid_argument("WebRequest::GetToFile of " + url + " without a file");
  auto request = Make(std::move(url), Handler::File);
  request->file_ = std::move(file);
  return request;
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, MultipartForm form) {
  auto request = Make(std::move(url), Handler::Buffer);
  request->request_.method = "POST";
  request->request_.form = std::make_shared<const MultipartForm>(std::move(form));
  return request;
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, std::vector<std::uint8_t> body, std::string contentType) {
  auto request = Make(std::move(url), Handler::Buffer);
  request->request_.method = "POST";
  request->request_.body = std::move(body);
  request->request_.headers.emplace_back("Content-Type", std::move(contentType));
  return request;
}

// Appends without replacing, so setting Content-Type on a Post with a byte body leaves two entries
// in the list.
void WebRequest::SetRequestHeader(std::string name, std::string value) {
  if (operation_) throw std::logic_error("WebRequest: headers cannot change after sending " + url_);
  request_.headers.emplace_back(std::move(name), std::move(value));
}

std::shared_ptr<AsyncOperation> WebRequest::SendWebRequest() {
  if (operation_) throw std::logic_error("WebRequest: " + url_ + " was already sent");
  // Must exist before Start: the progress and completion callbacks use operation_ and may run on
  // the worker thread before Start returns. It also marks the request as sent. The timeout is
  // taken over here, so a later set_timeout has no effect.
  operation_ = std::make_shared<AsyncOperation>();
  request_.timeout = std::chrono::seconds(timeoutSeconds_);
  transfer_ = HttpClient::Shared().Start(request_, MakeHandlers());
  return operation_;
}

HttpClient::Handlers WebRequest::MakeHandlers() {
  auto self = shared_from_this();  // alive until the transfer completes
  HttpClient::Handlers handlers;
  handlers.onResponse = [self](long status, const HttpHeaders& headers) {
    self->status_ = status;
    self->headers_ = headers;
    if (self->handler_ == Handler::File) return;
    if (auto length = FindHeader(headers, "Content-Length")) {
      try {
        // The length is the server's claim, so it reserves 64 MiB at most; a body announced as 5
        // GB still grows past that as its pieces arrive.
        self->body_.reserve(std::min<std::size_t>(std::stoull(*length), 64u << 20));
      } catch (const std::exception&) {
        // A malformed length only costs the reservation.
      }
    }
  };
  // The status is not looked at, so the body of an error answer is kept or written to the file
  // like any other.
  handlers.onBody = [self](std::span<const std::uint8_t> piece) {
    if (!self->file_) {
      self->body_.insert(self->body_.end(), piece.begin(), piece.end());
      return;
    }
    try {
      self->file_->Write(piece);
    } catch (const std::exception& failure) {
      // Noted before the rethrow, because the transport gets only the exception and OnComplete
      // does not set fileFailure_.
      self->fileFailure_ = FileError::Classify(failure);
      throw;
    }
  };
  handlers.onProgress = [self](const HttpProgress& progress) {
    self->downloaded_.store(progress.downloaded, std::memory_order_relaxed);
    self->downloadTotal_.store(progress.downloadTotal, std::memory_order_relaxed);
    self->uploaded_.store(progress.uploaded, std::memory_order_relaxed);
    self->uploadTotal_.store(progress.uploadTotal, std::memory_order_relaxed);
    // Comes after the stores, since downloadProgress() reads them back. The operation follows the
    // download alone; uploaded bytes show only in uploadProgress().
    self->operation_->SetProgress(self->downloadProgress());
  };
  handlers.onComplete = [self](const HttpResult& result) { self->OnComplete(result); };
  return handlers;
}

void WebRequest::OnComplete(const HttpResult& transfer) {
  status_ = transfer.status;
  downloaded_.store(file_ ? file_->length() : body_.size(), std::memory_order_relaxed);
  // A failed transfer wins over its status, so one that broke off after a 404 is a
  // ConnectionError. Otherwise 399 is still a success and 400 a ProtocolError, and only a success
  // is decoded.
  if (transfer.failed()) {
    result_ = Result::ConnectionError;
    error_ = transfer.error;
  } else if (status_ >= 400) {
    result_ = Result::ProtocolError;
    error_ = "HTTP error " + std::to_string(status_);
  } else {
    result_ = Result::Success;
    if (handler_ == Handler::Texture) DecodeTexture();
  }
  done_.store(true, std::memory_order_release);  // the operation's waiters read the results
  operation_->Complete();
  // Set after Complete() has run the handlers, so WaitForCompletion() returns only once they are
  // through. A handler run by Complete() must therefore not call WaitForCompletion(), which would
  // wait for itself.
  completed_.store(true, std::memory_order_release);
  completed_.notify_all();
}

void WebRequest::DecodeTexture() {
  try {
    texture_ = Texture2D::FromImage(ImageCodec::Decode(body_));
  } catch (const std::exception& failure) {
    // Replaces the Success set just before the call; body_ stays, so data() still gives the bytes
    // that would not decode.
    result_ = Result::DataProcessingError;
    error_ = std::string("cannot decode the picture from ") + url_ + ": " + failure.what();
  }
}

void WebRequest::Abort() {
  // Before sending there is no transfer, and the call does nothing.
  if (transfer_) transfer_->Cancel();
}

void WebRequest::WaitForCompletion() const {
  if (!operation_) throw std::logic_error("WebRequest: " + url_ + " was never sent");
  while (!completed_.load(std::memory_order_acquire)) completed_.wait(false, std::memory_order_acquire);
}

// The acquire in isDone() pairs with the release store in OnComplete, which makes the plain fields
// readable here without a lock. The accessors below rely on the same check.
WebRequest::Result WebRequest::result() const { return isDone() ? result_ : Result::InProgress; }

// Stays 0 until the end, even though onResponse has stored a status earlier.
long WebRequest::responseCode() const { return isDone() ? status_ : 0; }

std::string WebRequest::error() const { return isDone() ? error_ : std::string(); }

EFileFailure WebRequest::fileFailure() const { return isDone() ? fileFailure_ : EFileFailure::None; }

float WebRequest::downloadProgress() const {
  // A finished request reports 1 even when it failed or its total was never known.
  if (isDone()) return 1.0f;
  return Fraction(downloaded_.load(std::memory_order_relaxed), downloadTotal_.load(std::memory_order_relaxed));
}

float WebRequest::uploadProgress() const {
  if (isDone()) return 1.0f;
  return Fraction(uploaded_.load(std::memory_order_relaxed), uploadTotal_.load(std::memory_order_relaxed));
}

std::string WebRequest::text() const {
  if (!isDone()) return {};
  return std::string(body_.begin(), body_.end());
}

const std::vector<std::uint8_t>& WebRequest::data() const {
  // A reference is returned, so the empty answer needs an object that outlives the call.
  static const std::vector<std::uint8_t> kNone;
  return isDone() ? body_ : kNone;
}

std::shared_ptr<Texture2D> WebRequest::texture() const { return isDone() ? texture_ : nullptr; }

std::optional<std::string> WebRequest::GetResponseHeader(std::string_view name) const {
  if (!isDone()) return std::nullopt;
  return FindHeader(headers_, name);
}

const HttpHeaders& WebRequest::GetResponseHeaders() const {
  static const HttpHeaders kNone;
  return isDone() ? headers_ : kNone;
}

}  // namespace engine
