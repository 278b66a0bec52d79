#include "gfx/device/frame.h"

#include "app/ornp/hdl_end_frame.h"
#include "gfx/device/render_device.h"
#include "gfx/state/render_state.h"

namespace gfx {

void beginFrame() {
  if (system::RenderDevice::exists() && RenderState::exists()) RenderState::get()->setDefaults();
}

void endFrame() {
  system::RenderDevice* device = system::RenderDevice::get();
  if (!device) return;
  if (ornp::HDL_END_FRAME_COLLECTION* handlers = ornp::getEndFrameCollection()) handlers->EndFrame();
  device->present();
}

}  // namespace gfx
