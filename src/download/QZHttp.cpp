/*
 * Sends a GET or POST and waits for its answer as text. Both calls fill in a request, SendBounded
 * adds the size and time limits, and TextOf throws on failure or passes the body to DecodeBody.
 */
#include "download/QZHttp.h"

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <stdexcept>

#include "compression/Encoding.h"
#include "download/DownloadLimits.h"
#include "engine/HttpClient.h"

namespace qz {
namespace {

bool StartsWith(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> mark) {
  // The size is compared first, so a body shorter than the mark is not read past its end.
  return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
}

std::string TextOf(const engine::HttpClient::Response& response, const std::string& method, const std::string& url) {
  // A network failure carries the transport's error text, an HTTP error only its status number;
  // the body of an error response is dropped.
  if (response.isNetworkError()) throw std::runtime_error(method + " " + url + " failed: " + response.error);
  if (response.isHttpError())
    throw std::runtime_error(method + " " + url + " failed: HTTP error " + std::to_string(response.status));
  return QZHttp::DecodeBody(response.body);
}

}  // namespace

namespace {

// Blocking requests, bounded like the scripts' own requests.
engine::HttpClient::Response SendBounded(engine::HttpRequest request) {
  // The limits are read for each request, so a changed setting applies from the next call on.
  request.maxBodyBytes = DownloadLimits::Current().maxRequestBytes;
  request.timeout = std::chrono::seconds(DownloadLimits::Current().requestTimeoutSeconds);
  return engine::HttpClient::Shared().Send(std::move(request));
}

}  // namespace

std::string QZHttp::Post(const std::string& url, const std::string& postData) {
  // The transport sets the content length from the body.
  engine::HttpRequest request;
  request.url = url;
  request.method = "POST";
  request.body = ToAscii(postData);
  request.headers.emplace_back("Content-Type", "application/json");
  return TextOf(SendBounded(std::move(request)), "POST", url);
}

std::string QZHttp::Get(const std::string& url) {
  engine::HttpRequest request;
  request.url = url;
  return TextOf(SendBounded(std::move(request)), "GET", url);
}

std::vector<std::uint8_t> QZHttp::ToAscii(std::string_view text) { return Encoding::ASCII().GetBytes(text); }

std::string QZHttp::DecodeBody(std::span<const std::uint8_t> body) {
  // The little-endian UTF-32 mark FF FE 00 00 begins with the UTF-16 mark FF FE, so it must be
  // tested first; otherwise such a body would be taken for UTF-16.
  if (StartsWith(body, {0xFF, 0xFE, 0x00, 0x00})) return Encoding::UTF32().GetString(body.subspan(4));
  if (StartsWith(body, {0x00, 0x00, 0xFE, 0xFF})) return Encoding::BigEndianUTF32().GetString(body.subspan(4));
  if (StartsWith(body, {0xFF, 0xFE})) return Encoding::Unicode().GetString(body.subspan(2));
  if (StartsWith(body, {0xFE, 0xFF})) return Encoding::BigEndianUnicode().GetString(body.subspan(2));
  if (StartsWith(body, {0xEF, 0xBB, 0xBF})) body = body.subspan(3);
  // UTF-8 bytes are copied as they came, without being validated.
  return std::string(body.begin(), body.end());
}

}  // namespace qz
