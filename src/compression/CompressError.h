#pragma once

#include <stdexcept>

namespace qz {

// A stream or pack that cannot be read or written: truncated or corrupt input,
// a field out of range, a destination that cannot be written.
class CompressError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace qz
