/*
 * Computes an MD5 through an OpenSSL digest context that the constructor starts, Update feeds and
 * Final reads, with failures thrown as std::runtime_error.
 */
#include "engine/Md5Stream.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace engine {

struct Md5Stream::Context {
  EVP_MD_CTX* digest = EVP_MD_CTX_new();
  // EVP_MD_CTX_free accepts null, which matters when the allocation failed and the constructor
  // throws.
  ~Context() { EVP_MD_CTX_free(digest); }
};

Md5Stream::Md5Stream() : context_(std::make_unique<Context>()) {
  if (!context_->digest || EVP_DigestInit_ex(context_->digest, EVP_md5(), nullptr) != 1)
    throw std::runtime_error("MD5: cannot initialise the OpenSSL digest");
}

// Defined here, where Context is complete, because unique_ptr needs the full type to delete it.
Md5Stream::~Md5Stream() = default;

void Md5Stream::Update(std::span<const std::uint8_t> bytes) {
  if (EVP_DigestUpdate(context_->digest, bytes.data(), bytes.size()) != 1)
    throw std::runtime_error("MD5: digest update failed");
}

Hash::Md5Digest Md5Stream::Final() {
  Hash::Md5Digest digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context_->digest, digest.data(), &length) != 1 || length != digest.size())
    throw std::runtime_error("MD5: digest final failed");
  return digest;
}

}  // namespace engine
