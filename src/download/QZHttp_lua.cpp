// QZHttp for Lua: creatable; Post and Get callable on the class or on an
// instance.
#include <string>

#include "download/DownloadBindings.h"
#include "download/QZHttp.h"
#include "lua/binding/Binding.h"

namespace qz {

void RegisterQZHttpBindings(BindingRegistry& registry) {
  registry.Class<QZHttp>("QZHttp")
      .Constructor<>()
      .Method("Post", [](const std::string& url, const std::string& postData) { return QZHttp::Post(url, postData); },
              [](QZHttp&, const std::string& url, const std::string& postData) { return QZHttp::Post(url, postData); })
      .Method("Get", [](const std::string& url) { return QZHttp::Get(url); },
              [](QZHttp&, const std::string& url) { return QZHttp::Get(url); });
}

}  // namespace qz
