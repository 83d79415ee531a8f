/*
 * Turns bytes, a string or a file's contents into MD5 text: engine::Hash computes the digest and
 * ToHex writes it out.
 */
#include "ui/ExtensionUtil.h"

#include "engine/Hash.h"

namespace qz {

std::string ExtensionUtil::MD5(std::span<const std::uint8_t> bytes) {
  return engine::Hash::ToHex(engine::Hash::MD5(bytes));
}

std::string ExtensionUtil::MD5(std::string_view text) { return engine::Hash::ToHex(engine::Hash::MD5(text)); }

std::string ExtensionUtil::MD5File(const std::filesystem::path& path) {
  return engine::Hash::ToHex(engine::Hash::MD5File(path));
}

}  // namespace qz
