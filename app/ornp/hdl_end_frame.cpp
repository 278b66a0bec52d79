/*
 * Runs the end-frame handlers through the guarded broadcast, which tolerates handlers leaving
 * during their own call. Each handler joins in its constructor and leaves in its destructor, so
 * its lifetime is its registration.
 */
#include "app/ornp/hdl_end_frame.h"

#include "app/ornp/global_collection.h"

namespace ornp {

namespace {
HDL_END_FRAME_COLLECTION* gCollection = nullptr;
}

HDL_END_FRAME::HDL_END_FRAME(HDL_END_FRAME_COLLECTION* collection) : GuardedHandler(collection) { join(this); }

HDL_END_FRAME::~HDL_END_FRAME() { leave(this); }

void HDL_END_FRAME::OnEndFrame() {}

void HDL_END_FRAME_COLLECTION::EndFrame() {
  broadcast([&](HDL_END_FRAME* h) { h->OnEndFrame(); });
}

HDL_END_FRAME_COLLECTION* getEndFrameCollection() { return gCollection; }
bool createEndFrameCollection() { return detail::createGlobal(gCollection); }
void destroyEndFrameCollection() { detail::destroyGlobal(gCollection); }

}  // namespace ornp
