/*
 * Shows AppConst to scripts as a class. The flags are bound by address and so refer to the very
 * variables C++ uses, the strings are copied into the registry as constants when this runs, and
 * FrameworkRoot is worked out by a call to its getter.
 */
#include "boot/AppConst.h"
#include "boot/ClientBindings.h"
#include "lua/binding/Binding.h"

namespace qz {

void RegisterFrameworkBindings(BindingRegistry& registry) {
  registry.Class<AppConst>("ClientHost.AppConst")
      .Constructor<>()
      .StaticField("DebugMode", &AppConst::DebugMode)
      .StaticField("ExampleMode", &AppConst::ExampleMode)
      .StaticField("UpdateMode", &AppConst::UpdateMode)
      .StaticField("LuaByteMode", &AppConst::LuaByteMode)
      .StaticField("LuaBundleMode", &AppConst::LuaBundleMode)
      .Constant("AppName", std::string(AppConst::AppName))
      .Constant("LuaTempDir", std::string(AppConst::LuaTempDir))
      .Constant("AppPrefix", std::string(AppConst::AppPrefix))
      .Constant("ExtName", std::string(AppConst::ExtName))
      .Constant("AssetDir", std::string(AppConst::AssetDir))
      .Constant("WebUrl", std::string(AppConst::WebUrl))
      .StaticProperty("FrameworkRoot", [] { return AppConst::FrameworkRoot(); });
}

}  // namespace qz
