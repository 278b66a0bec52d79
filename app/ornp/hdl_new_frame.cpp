/*
 * Starts each tick by passing a running counter to the registered handlers, which join on
 * construction and leave on destruction.
 */
#include "app/ornp/hdl_new_frame.h"

#include "app/ornp/global_collection.h"

namespace ornp {

namespace {
HDL_NEW_FRAME_COLLECTION* gCollection = nullptr;
}

HDL_NEW_FRAME::HDL_NEW_FRAME(HDL_NEW_FRAME_COLLECTION* collection) : GuardedHandler(collection) { join(this); }

HDL_NEW_FRAME::~HDL_NEW_FRAME() { leave(this); }

void HDL_NEW_FRAME::OnNewFrame(std::uint32_t) {}

void HDL_NEW_FRAME_COLLECTION::NewFrame() {
  ++frameCounter_;
  // The lambda reads the member at each call, so a nested NewFrame would show later handlers the
  // newer number.
  broadcast([&](HDL_NEW_FRAME* h) { h->OnNewFrame(frameCounter_); });
}

HDL_NEW_FRAME_COLLECTION* getNewFrameCollection() { return gCollection; }
bool createNewFrameCollection() { return detail::createGlobal(gCollection); }
void destroyNewFrameCollection() { detail::destroyGlobal(gCollection); }

}  // namespace ornp
