#include "platform/gpu/gl_context.h"

#include <SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

namespace platform::gpu {

namespace {

void* tryCreate(SDL_Window* window, bool robust, bool shared = false) {
  SDL_GL_ResetAttributes();
  if (shared) SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // Everything is drawn off screen; the window's own buffer only receives the finished image.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  if (robust) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_ROBUST_ACCESS_FLAG);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, SDL_GL_CONTEXT_RESET_LOSE_CONTEXT);
  }
  return SDL_GL_CreateContext(window);
}

bool hasClipControl() { return epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control"); }

}  // namespace

// Whether the context just made, current on this thread, is an EGL one: there
// a thread other than the creator must bind the desktop API before it takes a
// context, or EGL and the function loader look for one of the embedded API.
void GlContext::learnPlatform() {
  egl_ = eglGetCurrentContext() == static_cast<EGLContext>(context_);
  if (!egl_) return;
  display_ = eglGetCurrentDisplay();
  surfaceless_ = epoxy_has_egl_extension(display_, "EGL_KHR_surfaceless_context");
}

std::unique_ptr<GlContext> GlContext::create(SDL_Window* window, const char** error) {
  *error = nullptr;
  if (!window) {
    *error = "no window to draw in";
    return nullptr;
  }
  bool robust = true;
  void* context = tryCreate(window, true);
  if (!context) {
    robust = false;
    context = tryCreate(window, false);
  }
  SDL_GL_ResetAttributes();
  if (!context) {
    *error = "OpenGL 3.3 core context could not be created";
    return nullptr;
  }
  std::unique_ptr<GlContext> result(new GlContext(window, context, robust));
  result->learnPlatform();
  if (epoxy_gl_version() < 33) {
    *error = "OpenGL 3.3 is required";
    return nullptr;
  }
  if (!hasClipControl()) {
    *error = "ARB_clip_control is required";
    return nullptr;
  }
  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  return result;
}

std::unique_ptr<GlContext> GlContext::createShared(SDL_Window* window, bool robust, const char** error) {
  *error = nullptr;
  void* context = window ? tryCreate(window, robust, true) : nullptr;
  SDL_GL_ResetAttributes();
  if (!context) {
    *error = "no context in the share group could be created";
    return nullptr;
  }
  std::unique_ptr<GlContext> result(new GlContext(window, context, robust));
  result->learnPlatform();
  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  return result;
}

GlContext::~GlContext() {
  releaseCurrent();
  SDL_GL_DeleteContext(context_);
}

void GlContext::bindApi() const {
  if (egl_) eglBindAPI(EGL_OPENGL_API);
}

bool GlContext::makeCurrent() {
  bindApi();
  return SDL_GL_MakeCurrent(window_, context_) == 0;
}

// SDL cannot make a context current without a window everywhere (and then
// quietly makes none current), so this goes to EGL itself, after telling SDL
// that nothing of its own is current here.
bool GlContext::makeCurrentWithoutWindow() {
  if (!egl_ || !surfaceless_) return false;
  SDL_GL_MakeCurrent(window_, nullptr);
  bindApi();
  return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(context_)) == EGL_TRUE;
}

void GlContext::releaseCurrent() {
  SDL_GL_MakeCurrent(window_, nullptr);
  if (egl_ && eglGetCurrentContext() == static_cast<EGLContext>(context_))
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool GlContext::wasReset() const {
  if (!robust_) return false;
  GLenum status = GL_NO_ERROR;
  if (epoxy_gl_version() >= 45)
    status = glGetGraphicsResetStatus();
  else if (epoxy_has_gl_extension("GL_ARB_robustness"))
    status = glGetGraphicsResetStatusARB();
  return status != GL_NO_ERROR;
}

}  // namespace platform::gpu
