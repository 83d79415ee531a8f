#pragma once

#include <any>
#include <string>

namespace engine {

// A framework message: a name, an optional body of any type and a type tag.
struct Message {
  std::string name;
  std::any body;
  std::string type;

  bool hasBody() const { return body.has_value(); }
};

}  // namespace engine
