#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// Two blocking HTTP calls for the scripts' short exchanges with web
// services: a GET and a POST of a JSON document, each returning the response
// body as text. Both block the calling (main) thread until the whole
// response has arrived. Connection failures, time-outs and HTTP error
// statuses throw std::runtime_error naming the address.
class QZHttp {
 public:
  // The body is postData as ASCII: every character outside ASCII is sent as
  // one "?" byte. Content type "application/json".
  static std::string Post(const std::string& url, const std::string& postData);
  static std::string Get(const std::string& url);

  // UTF-8 text (the program's texts) to ASCII bytes, one "?" per other
  // character; bytes that are not UTF-8 count as one character each.
  static std::vector<std::uint8_t> ToAscii(std::string_view text);
  // A response body as UTF-8 text: UTF-8 unless it starts with the byte-order
  // mark of another Unicode encoding (UTF-16 or UTF-32, either byte order);
  // the mark itself is dropped.
  static std::string DecodeBody(std::span<const std::uint8_t> body);
};

}  // namespace qz
