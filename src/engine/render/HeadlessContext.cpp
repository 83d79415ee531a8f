/*
 * Creates an OpenGL ES 3 context through EGL without a surface, for drawing into framebuffer
 * objects. The constructor checks for the platform, opens the display, picks the API, creates the
 * context and ends with MakeCurrent; a step that fails throws RenderError.
 */
#include "engine/render/HeadlessContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>
#include <string>

namespace engine::render {
namespace {

// eglGetError reports on the thread's latest EGL call and then resets, so this must run before
// another EGL call is made.
std::string EglFailure(const char* call) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
  return std::string("EGL: ") + call + " failed (error " + code + ")";
}

bool HasClientExtension(const char* name) {
  const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!extensions) return false;
  // The spaces at both ends make the search match whole names: EGL_EXT_platform is not found
  // inside EGL_EXT_platform_base.
  std::string list = std::string(" ") + extensions + " ";
  return list.find(std::string(" ") + name + " ") != std::string::npos;
}

}  // namespace

HeadlessContext::HeadlessContext() {
  if (!HasClientExtension("EGL_MESA_platform_surfaceless"))
    throw RenderError("EGL: the surfaceless platform (EGL_MESA_platform_surfaceless) is not available");
  EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) throw RenderError(EglFailure("eglGetPlatformDisplay(surfaceless)"));
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) throw RenderError(EglFailure("eglInitialize"));
  // eglCreateContext makes a context for whichever API is bound at that moment.
  if (!eglBindAPI(EGL_OPENGL_ES_API)) throw RenderError(EglFailure("eglBindAPI(OpenGL ES)"));
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
  EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) throw RenderError(EglFailure("eglCreateContext(OpenGL ES 3.0)"));
  // MakeCurrent reads both members, so they are set before it is called.
  display_ = display;
  context_ = context;
  MakeCurrent();
}

HeadlessContext::~HeadlessContext() {
  // The display stays initialised: other contexts of the process may share it.
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  // The context is released above first, since EGL puts off destroying one that is still current.
  eglDestroyContext(display_, context_);
}

void HeadlessContext::MakeCurrent() {
  if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_))
    throw RenderError(EglFailure("eglMakeCurrent(surfaceless)"));
}

}  // namespace engine::render
