#include "download/QZHttp.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <initializer_list>
#include <stdexcept>

#include "download/DownloadLimits.h"
#include "engine/HttpClient.h"

namespace qz {
namespace {

// The length of the UTF-8 sequence starting at text[i], or 0 when the bytes
// there are not a valid sequence.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  return length;
}

void AppendUtf8(std::string& out, std::uint32_t codePoint) {
  if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) codePoint = 0xFFFD;
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

std::uint32_t Unit(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t size, bool bigEndian) {
  std::uint32_t value = 0;
  for (std::size_t k = 0; k < size; ++k) {
    const std::size_t shift = bigEndian ? (size - 1 - k) : k;
    value |= std::uint32_t{bytes[at + k]} << (8 * shift);
  }
  return value;
}

std::string DecodeUtf16(std::span<const std::uint8_t> bytes, bool bigEndian) {
  std::string out;
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    std::uint32_t unit = Unit(bytes, i, 2, bigEndian);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
      const std::uint32_t low = Unit(bytes, i + 2, 2, bigEndian);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    AppendUtf8(out, unit);
  }
  if (i < bytes.size()) AppendUtf8(out, 0xFFFD);  // a dangling odd byte
  return out;
}

std::string DecodeUtf32(std::span<const std::uint8_t> bytes, bool bigEndian) {
  std::string out;
  std::size_t i = 0;
  for (; i + 3 < bytes.size(); i += 4) AppendUtf8(out, Unit(bytes, i, 4, bigEndian));
  if (i < bytes.size()) AppendUtf8(out, 0xFFFD);
  return out;
}

bool StartsWith(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> mark) {
  return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
}

std::string TextOf(const engine::HttpClient::Response& response, const std::string& method, const std::string& url) {
  if (response.isNetworkError()) throw std::runtime_error(method + " " + url + " failed: " + response.error);
  if (response.isHttpError())
    throw std::runtime_error(method + " " + url + " failed: HTTP error " + std::to_string(response.status));
  return QZHttp::DecodeBody(response.body);
}

}  // namespace

namespace {

// Blocking requests, bounded like the scripts' own requests.
engine::HttpClient::Response SendBounded(engine::HttpRequest request) {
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

std::vector<std::uint8_t> QZHttp::ToAscii(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8SequenceLength(text, i);
    bytes.push_back(length == 1 ? static_cast<std::uint8_t>(text[i]) : static_cast<std::uint8_t>('?'));
    i += length == 0 ? 1 : length;
  }
  return bytes;
}

std::string QZHttp::DecodeBody(std::span<const std::uint8_t> body) {
  if (StartsWith(body, {0xFF, 0xFE, 0x00, 0x00})) return DecodeUtf32(body.subspan(4), false);
  if (StartsWith(body, {0x00, 0x00, 0xFE, 0xFF})) return DecodeUtf32(body.subspan(4), true);
  if (StartsWith(body, {0xFF, 0xFE})) return DecodeUtf16(body.subspan(2), false);
  if (StartsWith(body, {0xFE, 0xFF})) return DecodeUtf16(body.subspan(2), true);
  if (StartsWith(body, {0xEF, 0xBB, 0xBF})) body = body.subspan(3);
  return std::string(body.begin(), body.end());
}

}  // namespace qz
