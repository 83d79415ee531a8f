#include "boot/AppConst.h"

#include "engine/Application.h"

namespace qz {

// The engine's read-only application folder is its built-in resources folder.
std::string AppConst::FrameworkRoot() {
  return engine::Application::builtinResourcesPath().generic_string() + "/" + AppName;
}

}  // namespace qz
