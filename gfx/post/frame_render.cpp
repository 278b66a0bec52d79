/*
 * Links renderers through one head; the destructor walks the links themselves, so removing the
 * head needs no separate case.
 */
#include "gfx/post/frame_render.h"

namespace gfx::system {

namespace {
IFrameRender* listHead = nullptr;
}

IFrameRender::IFrameRender() : next_(listHead) { listHead = this; }

IFrameRender::~IFrameRender() {
  for (IFrameRender** at = &listHead; *at; at = &(*at)->next_) {
    if (*at == this) {
      *at = next_;
      break;
    }
  }
}

IFrameRender* IFrameRender::head() { return listHead; }

}  // namespace gfx::system
