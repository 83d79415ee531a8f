#pragma once

#include <memory>
#include <span>
#include <string>

#include "engine/Hash.h"

namespace engine {

// MD5 of bytes that arrive piece by piece (a download, a decompression), so
// that a whole file never has to be held in memory to be checked.
class Md5Stream {
 public:
  Md5Stream();
  ~Md5Stream();
  Md5Stream(const Md5Stream&) = delete;
  Md5Stream& operator=(const Md5Stream&) = delete;

  void Update(std::span<const std::uint8_t> bytes);
  // The digest of everything so far; the stream is spent afterwards.
  Hash::Md5Digest Final();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace engine
