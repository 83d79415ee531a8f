/*
 * Opens an SDL window with a GL context, shows finished frames in it and feeds its input to the
 * engine. The constructor acquires the video subsystem, window and context in that order, undoing
 * the earlier ones if creating a later one fails, and the destructor releases them in reverse.
 * Present copies a framebuffer to the window and swaps. PollEvents drains SDL's queue through
 * Translate, which flips y so that positions count from the bottom, using the size the window was
 * created with.
 */
#include "engine/render/WindowContext.h"

#include <GLES3/gl3.h>
#include <SDL.h>

namespace engine::render {
namespace {

// SDL keeps one current error message, so this must run before any clean-up call that could
// replace it; the constructor stores the text first for that reason.
std::string SdlFailure(const char* call) { return std::string("SDL: ") + call + " failed: " + SDL_GetError(); }

// SDL's window pixels run from the top down; the UI's from the bottom up.
Vector2 FromWindow(int x, int y, int height) { return {static_cast<float>(x), static_cast<float>(height - 1 - y)}; }

// Moves finger ids to 100 and above, clear of the mouse's -1 to 2: finger 3 becomes pointer 103.
int FingerPointer(SDL_FingerID finger) { return 100 + static_cast<int>(finger % 1000); }

// Fills out and returns true for events the engine handles. On false the event is to be dropped.
// Fields that do not belong to the event's kind are left as they were, so out should start fresh.
bool Translate(const SDL_Event& event, int width, int height, InputEvent& out) {
  using Kind = InputEvent::Kind;
  switch (event.type) {
    case SDL_QUIT:
      out.kind = Kind::Quit;
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // SDL also makes mouse events out of touches. Passing them on would report one tap twice,
      // under two pointer ids.
      if (event.button.which == SDL_TOUCH_MOUSEID) return false;  // the finger events carry it
      out.kind = event.type == SDL_MOUSEBUTTONDOWN ? Kind::PointerDown : Kind::PointerUp;
      out.position = FromWindow(event.button.x, event.button.y, height);
      out.pointerId = event.button.button == SDL_BUTTON_RIGHT ? 1 : event.button.button == SDL_BUTTON_MIDDLE ? 2 : 0;
      return true;
    case SDL_MOUSEMOTION:
      if (event.motion.which == SDL_TOUCH_MOUSEID) return false;
      out.kind = Kind::PointerMove;
      out.position = FromWindow(event.motion.x, event.motion.y, height);
      // The vertical movement changes sign along with the axis: moving the mouse up gives a
      // negative yrel and a positive delta.
      out.delta = {static_cast<float>(event.motion.xrel), static_cast<float>(-event.motion.yrel)};
      // The left button wins when both are held; -1 stands for a move with neither of them down.
      out.pointerId = event.motion.state & SDL_BUTTON_LMASK ? 0 : event.motion.state & SDL_BUTTON_RMASK ? 1 : -1;
      return true;
    case SDL_MOUSEWHEEL:
      out.kind = Kind::Scroll;
      out.delta = {static_cast<float>(event.wheel.x), static_cast<float>(event.wheel.y)};
      return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
      out.kind = event.type == SDL_FINGERDOWN ? Kind::PointerDown
                 : event.type == SDL_FINGERUP ? Kind::PointerUp
                                              : Kind::PointerMove;
      // SDL gives finger positions as fractions of the window, from the top. At a height of 600, y
      // = 0.25 becomes 450 from the bottom.
      out.position = {event.tfinger.x * static_cast<float>(width),
                      (1.0f - event.tfinger.y) * static_cast<float>(height)};
      out.delta = {event.tfinger.dx * static_cast<float>(width), -event.tfinger.dy * static_cast<float>(height)};
      out.pointerId = FingerPointer(event.tfinger.fingerId);
      return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      out.kind = event.type == SDL_KEYDOWN ? Kind::KeyDown : Kind::KeyUp;
      out.key = SDL_GetKeyName(event.key.keysym.sym);
      out.shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
      out.ctrl = (event.key.keysym.mod & KMOD_CTRL) != 0;
      return true;
    case SDL_TEXTINPUT:
      out.kind = Kind::Text;
      out.text = event.text.text;
      return true;
    default:
      return false;
  }
}

}  // namespace

WindowContext::WindowContext(const std::string& title, int width, int height) : width_(width), height_(height) {
  SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) throw RenderError(SdlFailure("SDL_Init(video)"));
  std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  // Initialising can succeed with a driver that shows nothing, so the driver's name is checked as
  // well. The subsystem is released first, because the destructor does not run when a constructor
  // throws.
  if (driver == "offscreen" || driver == "dummy" || driver.empty()) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    throw RenderError("SDL: no display to open a window on (video driver '" + driver + "'; is DISPLAY set?)");
  }
  // SDL reads these attributes when it creates the window and the context, so they have to be set
  // before both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                             SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  if (!window_) {
    std::string failure = SdlFailure("SDL_CreateWindow");
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    throw RenderError(failure);
  }
  context_ = SDL_GL_CreateContext(window_);
  if (!context_) {
    std::string failure = SdlFailure("SDL_GL_CreateContext(OpenGL ES 3.0)");
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    throw RenderError(failure);
  }
  SDL_GL_SetSwapInterval(0);  // the frame loop paces the frames
  MakeCurrent();
}

WindowContext::~WindowContext() {
  SDL_GL_DeleteContext(context_);
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void WindowContext::MakeCurrent() {
  if (SDL_GL_MakeCurrent(window_, context_) != 0) throw RenderError(SdlFailure("SDL_GL_MakeCurrent"));
}

void WindowContext::Present(unsigned framebuffer, int width, int height) {
  int drawableWidth = 0, drawableHeight = 0;
  // The drawable can differ from the window's nominal size, for instance on high-density displays;
  // the blit scales the frame to fill it.
  SDL_GL_GetDrawableSize(window_, &drawableWidth, &drawableHeight);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, width, height, 0, 0, drawableWidth, drawableHeight, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  SDL_GL_SwapWindow(window_);
  // The blit left the window's framebuffer 0 bound for drawing. Binding the offscreen one to both
  // targets again keeps later drawing from landing in the window.
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

void WindowContext::PollEvents(const InputSink& sink) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    // A fresh event each time, so that text, keys or modifiers from the previous one do not carry
    // over. The queue is emptied even when sink is empty.
    InputEvent input;
    if (Translate(event, width_, height_, input) && sink) sink(input);
  }
}

}  // namespace engine::render
