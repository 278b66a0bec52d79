#pragma once

#include <memory>

struct SDL_Window;

namespace platform::gpu {

// An OpenGL 3.3 core context on a window, made current. Robust with reset
// notification where the driver offers it, plain otherwise; either way it
// must have upper-left, zero-to-one clip control.
class GlContext {
 public:
  // Null with the reason in *error when no usable context can be made.
  static std::unique_ptr<GlContext> create(SDL_Window* window, const char** error);
  // A context in the share group of the one current on this thread, robust
  // when that one is (contexts of a group must agree); current afterwards.
  static std::unique_ptr<GlContext> createShared(SDL_Window* window, bool robust, const char** error);
  ~GlContext();
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  bool robust() const { return robust_; }
  bool makeCurrent();
  // Current with no window to draw in (a window takes one context at a time);
  // false where the platform cannot.
  bool makeCurrentWithoutWindow();
  void releaseCurrent();
  // True once the driver has reset the context; it is useless from then on.
  bool wasReset() const;

 private:
  GlContext(SDL_Window* window, void* context, bool robust) : window_(window), context_(context), robust_(robust) {}
  void learnPlatform();
  void bindApi() const;
  SDL_Window* window_;
  void* context_;
  bool robust_;
  bool egl_ = false;
  bool surfaceless_ = false;
  void* display_ = nullptr;
};

}  // namespace platform::gpu
