/*
 * Takes a snapshot of the current OpenGL ES context and turns it into the device figures the
 * engine reports. Query reads strings, limits and extension names through small helpers that fall
 * back to an empty string or 0. FillSystemInfo then works from that snapshot and asks
 * GLTextureFormat::For which texture formats can be shown. A context has to be current when Query
 * runs.
 */
#include "engine/render/GraphicsCaps.h"

#include <GLES3/gl3.h>
// The extensions' names, after the core ones they build on.
#include <GLES2/gl2ext.h>

#include <cstdio>

#include "engine/SystemInfo.h"
#include "engine/TextureFormat.h"
#include "engine/render/GLTextureFormat.h"

namespace engine::render {
namespace {

// NVX_gpu_memory_info and ATI_meminfo, which GLES headers do not name.
constexpr GLenum kNvxDedicatedMemoryKb = 0x9047;
constexpr GLenum kAtiTextureFreeMemory = 0x87FC;

std::string GLText(GLenum name) {
  const GLubyte* text = glGetString(name);
  return text ? reinterpret_cast<const char*>(text) : "";
}

int GLInteger(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// Both extensions give kilobytes, so a reading of 2097152 becomes 2048 megabytes.
int ReportedMemory(const GraphicsCaps& caps) {
  if (caps.HasExtension("GL_NVX_gpu_memory_info")) return GLInteger(kNvxDedicatedMemoryKb) / 1024;
  if (caps.HasExtension("GL_ATI_meminfo")) {
    // This query writes four integers, so it needs the whole array; the first one is used.
    GLint values[4] = {};
    glGetIntegerv(kAtiTextureFreeMemory, values);
    return values[0] / 1024;
  }
  glGetError();  // an unknown query leaves an error behind
  return 0;
}

// The engine's shader levels: 35 for ES 3.0, 45 for ES 3.1 and later.
int ShaderLevel(const GraphicsCaps& caps) {
  // Newest version first: a 3.2 context passes both tests and must get 45, not 35.
  if (caps.AtLeast(3, 1)) return 45;
  if (caps.AtLeast(3, 0)) return 35;
  return 25;
}

}  // namespace

GraphicsCaps GraphicsCaps::Query() {
  GraphicsCaps caps;
  caps.version = GLText(GL_VERSION);
  caps.renderer = GLText(GL_RENDERER);
  caps.vendor = GLText(GL_VENDOR);
  caps.majorVersion = GLInteger(GL_MAJOR_VERSION);
  caps.minorVersion = GLInteger(GL_MINOR_VERSION);
  caps.maxTextureSize = GLInteger(GL_MAX_TEXTURE_SIZE);
  caps.maxDrawBuffers = GLInteger(GL_MAX_DRAW_BUFFERS);
  int count = GLInteger(GL_NUM_EXTENSIONS);
  for (int i = 0; i < count; ++i)
    if (const GLubyte* name = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)))
      caps.extensions.emplace(reinterpret_cast<const char*>(name));
  // Has to follow the extension loop, because it looks names up in caps.extensions.
  caps.reportedMemoryMegabytes = ReportedMemory(caps);
  return caps;
}

void GraphicsCaps::FillSystemInfo(SystemInfo& info) const {
  info.graphicsDeviceVersion = version;
  info.graphicsDeviceName = renderer;
  info.graphicsDeviceVendor = vendor;
  info.graphicsShaderLevel = ShaderLevel(*this);
  info.maxTextureSize = maxTextureSize;
  info.npotSupport = AtLeast(3, 0) ? NPOTSupport::Full : NPOTSupport::Restricted;
  info.supportedRenderTargetCount = maxDrawBuffers;
  info.supports3DTextures = AtLeast(3, 0);
  info.supportsComputeShaders = AtLeast(3, 1);
  info.supportsImageEffects = true;  // framebuffer objects are core
  info.supportsInstancing = AtLeast(3, 0);
  info.supportsRenderToCubemap = true;
  info.supportsShadows = AtLeast(3, 0);  // depth textures and shadow samplers
  info.supportsSparseTextures = HasExtension("GL_EXT_sparse_texture");
  // The fallback reads info.systemMemorySize, so the caller must have set that already: 8192 there
  // gives 4096 here.
  info.graphicsMemorySize = reportedMemoryMegabytes > 0 ? reportedMemoryMegabytes : info.systemMemorySize / 2;
  info.supportedTextureFormats.clear();
  // Codes that stand for no format are skipped before For is asked about them.
  for (int code = 0; code < 128; ++code)
    if (auto format = TextureFormats::FromCode(code); format && GLTextureFormat::For(*format, *this).CanShow())
      info.supportedTextureFormats.insert(*format);
}

}  // namespace engine::render
