#include "platform/gpu/gl_context.h"

#include <SDL.h>
#include <epoxy/gl.h>

namespace platform::gpu {

namespace {

void* tryCreate(SDL_Window* window, bool robust) {
  SDL_GL_ResetAttributes();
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

GlContext::~GlContext() {
  SDL_GL_MakeCurrent(window_, nullptr);
  SDL_GL_DeleteContext(context_);
}

bool GlContext::makeCurrent() { return SDL_GL_MakeCurrent(window_, context_) == 0; }

void GlContext::releaseCurrent() { SDL_GL_MakeCurrent(window_, nullptr); }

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
