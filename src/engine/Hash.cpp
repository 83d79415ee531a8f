/*
 * Computes MD5 and CRC-32 over memory or whole files and writes bytes as hex text. The file
 * variants feed fixed-size pieces into a running state, so memory use does not grow with the file
 * and the result equals hashing the content at once. Failures to open, read or digest are thrown
 * as std::runtime_error, so a caller never receives a partial result.
 */
#include "engine/Hash.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/FileError.h"

namespace engine {
namespace {

// 1 MiB per read: a file of 2.5 MiB arrives as two full pieces and one of half a MiB.
constexpr std::size_t kReadSize = 1 << 20;

// unique_ptr skips its deleter for null, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr OpenForReading(const std::filesystem::path& path) {
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) throw std::runtime_error("cannot open " + FileError::Describe(errno, path));
  return file;
}

// Calls consume(piece) for each read of the file until its end.
template <class Consume>
void ReadInPieces(const std::filesystem::path& path, Consume consume) {
  auto file = OpenForReading(path);
  std::vector<std::uint8_t> buffer(kReadSize);
  for (;;) {
    std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
    if (got > 0) consume(std::span<const std::uint8_t>(buffer.data(), got));
    // fread returns less than asked only at the end or on an error, and ferror tells them apart. A
    // file of exactly 1 MiB needs a second read that returns 0; an empty file never calls consume.
    if (got < buffer.size()) {
      if (std::ferror(file.get())) throw std::runtime_error("cannot read " + FileError::Describe(errno, path));
      return;
    }
  }
}

struct DigestContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Good for one digest: after Final the context would need a new init before further updates.
class Md5Context {
 public:
  Md5Context() : context_(EVP_MD_CTX_new()) {
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_md5(), nullptr) != 1) {
      throw std::runtime_error("MD5: cannot initialise the OpenSSL digest");
    }
  }
  void Update(std::span<const std::uint8_t> bytes) {
    if (EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) != 1) {
      throw std::runtime_error("MD5: digest update failed");
    }
  }
  Hash::Md5Digest Final() {
    Hash::Md5Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1 || length != digest.size()) {
      throw std::runtime_error("MD5: digest final failed");
    }
    return digest;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context_;
};

// Continues from crc, so pieces chain into one checksum. Lengths are cut to 1 GiB because a larger
// size_t could lose its high bits in the cast to uInt; 2.5 GiB takes three calls. An empty span
// returns crc unchanged without calling zlib, which would answer a null buffer with the initial
// value.
std::uint32_t Crc32Update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  // zlib takes at most uInt bytes per call.
  constexpr std::size_t kMaxPiece = 1u << 30;
  while (!bytes.empty()) {
    std::size_t piece = std::min(bytes.size(), kMaxPiece);
    crc = static_cast<std::uint32_t>(::crc32(crc, bytes.data(), static_cast<uInt>(piece)));
    bytes = bytes.subspan(piece);
  }
  return crc;
}

}  // namespace

Hash::Md5Digest Hash::MD5(std::span<const std::uint8_t> bytes) {
  Md5Context context;
  context.Update(bytes);
  return context.Final();
}

Hash::Md5Digest Hash::MD5(std::string_view text) {
  return MD5(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Hash::Md5Digest Hash::MD5File(const std::filesystem::path& path) {
  Md5Context context;
  ReadInPieces(path, [&](std::span<const std::uint8_t> piece) { context.Update(piece); });
  return context.Final();
}

std::uint32_t Hash::CRC32(std::span<const std::uint8_t> bytes) {
  // With a null buffer zlib returns the starting value for a new checksum.
  return Crc32Update(static_cast<std::uint32_t>(::crc32(0, nullptr, 0)), bytes);
}

std::uint32_t Hash::CRC32File(const std::filesystem::path& path) {
  auto crc = static_cast<std::uint32_t>(::crc32(0, nullptr, 0));
  ReadInPieces(path, [&](std::span<const std::uint8_t> piece) { crc = Crc32Update(crc, piece); });
  return crc;
}

// Each byte gives two digits, high half first, with leading zeros kept: 0xAF becomes "af" and 0x05
// becomes "05". A 16-byte MD5 digest gives 32 characters.
std::string Hash::ToHex(std::span<const std::uint8_t> bytes, bool upperCase) {
  const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 0x0F];
  }
  return text;
}

}  // namespace engine
