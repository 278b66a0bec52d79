/*
 * Opens an SDL window with a current OpenGL context for as long as the object lives, and compiles
 * single shader stages for whoever draws in it. Construction never throws on an SDL failure, so
 * callers must test ok() before any GL call.
 */
#pragma once

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdlib>

namespace bench {

// A hidden OpenGL 3.3 core window on SDL's offscreen driver, with no swap
// interval: what the raw-GL peers of the renderer benchmarks draw into.
class RawGlContext {
 public:
  explicit RawGlContext(int size) : RawGlContext(size, size) {}
  RawGlContext(int width, int height) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    // SDL reads these attributes when the window and context are created, so they must be set
    // first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    window_ = SDL_CreateWindow("bench", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    context_ = window_ ? SDL_GL_CreateContext(window_) : nullptr;
    if (context_) SDL_GL_SetSwapInterval(0);
  }
  ~RawGlContext() {
    // The context goes before its window, and the subsystem last, balancing the constructor's
    // SDL_InitSubSystem.
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  RawGlContext(const RawGlContext&) = delete;
  RawGlContext& operator=(const RawGlContext&) = delete;

  bool ok() const { return context_ != nullptr; }
  SDL_Window* window() const { return window_; }

 private:
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
};

inline GLuint compileStage(GLenum stage, const char* text) {
  GLuint s = glCreateShader(stage);
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  return s;
}

}  // namespace bench
