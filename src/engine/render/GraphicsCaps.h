#pragma once

#include <set>
#include <string>
#include <string_view>

namespace engine {
struct SystemInfo;
}

namespace engine::render {

// What the current OpenGL ES context is and can do.
struct GraphicsCaps {
  std::string version;   // GL_VERSION text, "OpenGL ES 3.2 Mesa 22.3.6"
  std::string renderer;  // GL_RENDERER
  std::string vendor;    // GL_VENDOR
  int majorVersion = 0;
  int minorVersion = 0;
  int maxTextureSize = 0;
  int maxDrawBuffers = 0;
  int reportedMemoryMegabytes = 0;  // the driver's own figure; 0 when it gives none
  std::set<std::string, std::less<>> extensions;

  bool HasExtension(std::string_view name) const { return extensions.count(name) != 0; }
  bool AtLeast(int major, int minor) const {
    return majorVersion > major || (majorVersion == major && minorVersion >= minor);
  }

  // Reads the current context.
  static GraphicsCaps Query();

  // Puts the context's figures into info: version text, shader level, texture
  // limits, render targets, feature flags, the texture formats the renderer
  // can show and an estimate of graphics memory (the driver's figure, or for
  // a renderer that shares system memory, half of it).
  void FillSystemInfo(SystemInfo& info) const;
};

}  // namespace engine::render
