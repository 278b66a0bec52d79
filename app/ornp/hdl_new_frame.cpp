#include "app/ornp/hdl_new_frame.h"

#include "app/ornp/global_collection.h"

namespace ornp {

namespace {
HDL_NEW_FRAME_COLLECTION* gCollection = nullptr;
}

HDL_NEW_FRAME::HDL_NEW_FRAME(HDL_NEW_FRAME_COLLECTION* collection) : collection_(collection) {
  if (collection_) collection_->pushBack(this);
}

HDL_NEW_FRAME::~HDL_NEW_FRAME() {
  if (collection_) collection_->remove(this);
}

void HDL_NEW_FRAME::OnNewFrame(std::uint32_t) {}

HDL_NEW_FRAME_COLLECTION::~HDL_NEW_FRAME_COLLECTION() {
  for (HDL_NEW_FRAME* h = head(); h; h = nextOf(h)) h->collection_ = nullptr;
}

void HDL_NEW_FRAME_COLLECTION::NewFrame() {
  ++frameCounter_;
  Iterator it;
  registerForward(it);
  for (it = begin(); it.atItem(); ++it) it->OnNewFrame(frameCounter_);
}

HDL_NEW_FRAME_COLLECTION* getNewFrameCollection() { return gCollection; }
bool createNewFrameCollection() { return detail::createGlobal(gCollection); }
void destroyNewFrameCollection() { detail::destroyGlobal(gCollection); }

}  // namespace ornp
