/*
 * Runs the begin-frame handlers through the guarded broadcast, so one may leave or be destroyed
 * while it is called. A handler built before createBeginFrameCollection gets a null collection
 * from the getter and never joins later.
 */
#include "app/ornp/hdl_begin_frame.h"

#include "app/ornp/global_collection.h"

namespace ornp {

namespace {
HDL_BEGIN_FRAME_COLLECTION* gCollection = nullptr;
}

HDL_BEGIN_FRAME::HDL_BEGIN_FRAME(HDL_BEGIN_FRAME_COLLECTION* collection) : GuardedHandler(collection) { join(this); }

HDL_BEGIN_FRAME::~HDL_BEGIN_FRAME() { leave(this); }

void HDL_BEGIN_FRAME::OnBeginFrame() {}

void HDL_BEGIN_FRAME_COLLECTION::BeginFrame() {
  broadcast([&](HDL_BEGIN_FRAME* h) { h->OnBeginFrame(); });
}

HDL_BEGIN_FRAME_COLLECTION* getBeginFrameCollection() { return gCollection; }
bool createBeginFrameCollection() { return detail::createGlobal(gCollection); }
void destroyBeginFrameCollection() { detail::destroyGlobal(gCollection); }

}  // namespace ornp
