#include "app/ornp/hdl_begin_frame.h"

#include "app/ornp/global_collection.h"

namespace ornp {

namespace {
HDL_BEGIN_FRAME_COLLECTION* gCollection = nullptr;
}

HDL_BEGIN_FRAME::HDL_BEGIN_FRAME(HDL_BEGIN_FRAME_COLLECTION* collection) : collection_(collection) {
  if (collection_) collection_->pushBack(this);
}

HDL_BEGIN_FRAME::~HDL_BEGIN_FRAME() {
  if (collection_) collection_->remove(this);
}

void HDL_BEGIN_FRAME::OnBeginFrame() {}

HDL_BEGIN_FRAME_COLLECTION::~HDL_BEGIN_FRAME_COLLECTION() {
  for (HDL_BEGIN_FRAME* h = head(); h; h = nextOf(h)) h->collection_ = nullptr;
}

void HDL_BEGIN_FRAME_COLLECTION::BeginFrame() {
  Iterator it;
  registerForward(it);
  for (it = begin(); it.atItem(); ++it) it->OnBeginFrame();
}

HDL_BEGIN_FRAME_COLLECTION* getBeginFrameCollection() { return gCollection; }
bool createBeginFrameCollection() { return detail::createGlobal(gCollection); }
void destroyBeginFrameCollection() { detail::destroyGlobal(gCollection); }

}  // namespace ornp
