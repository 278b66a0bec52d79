/*
 * Resets render state at the start of a frame and, at its end, runs the drawing, the handlers and
 * the swap in that order, so handlers finish before the image is presented.
 */
#include "gfx/device/frame.h"

#include "app/ornp/hdl_end_frame.h"
#include "gfx/device/render_device.h"
#include "gfx/post/frame_render.h"
#include "gfx/scene/scene_node.h"
#include "gfx/state/render_state.h"
#include "gfx/system/present_throttle.h"
#include "gfx/system/render_core.h"
#include "core/thread/sleep.h"
#include "core/timer/clock.h"

namespace gfx {

void beginFrame() {
  if (system::RenderDevice::exists() && RenderState::exists()) RenderState::get()->setDefaults();
}

void endFrame() {
  // Done before the device check, so world matrices stay current even when nothing can be drawn.
  if (system::hasRootSceneNode()) system::rootSceneNode()->updateWorldMatrix();
  system::RenderDevice* device = system::RenderDevice::get();
  if (!device) return;
  if (system::IFrameRender* renderer = system::IFrameRender::head()) renderer->render();
  if (ornp::HDL_END_FRAME_COLLECTION* handlers = ornp::getEndFrameCollection()) handlers->EndFrame();
  // The throttle gets the times on both sides of the swap and answers the microseconds to sleep; 0
  // skips the sleep.
  std::uint64_t swapStart = timer::getTimeUs();
  device->present();
  std::uint64_t rest = system::presentThrottle().afterSwap(swapStart, timer::getTimeUs());
  if (rest) thread::sleepUs(rest);
}

}  // namespace gfx
