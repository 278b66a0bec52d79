#include "app/ornp/hdl_end_frame.h"

#include "app/ornp/global_collection.h"

namespace ornp {

namespace {
HDL_END_FRAME_COLLECTION* gCollection = nullptr;
}

HDL_END_FRAME::HDL_END_FRAME(HDL_END_FRAME_COLLECTION* collection) : collection_(collection) {
  if (collection_) collection_->pushBack(this);
}

HDL_END_FRAME::~HDL_END_FRAME() {
  if (collection_) collection_->remove(this);
}

void HDL_END_FRAME::OnEndFrame() {}

HDL_END_FRAME_COLLECTION::~HDL_END_FRAME_COLLECTION() {
  for (HDL_END_FRAME* h = head(); h; h = nextOf(h)) h->collection_ = nullptr;
}

void HDL_END_FRAME_COLLECTION::EndFrame() {
  Iterator it;
  registerForward(it);
  for (it = begin(); it.atItem(); ++it) it->OnEndFrame();
}

HDL_END_FRAME_COLLECTION* getEndFrameCollection() { return gCollection; }
bool createEndFrameCollection() { return detail::createGlobal(gCollection); }
void destroyEndFrameCollection() { detail::destroyGlobal(gCollection); }

}  // namespace ornp
