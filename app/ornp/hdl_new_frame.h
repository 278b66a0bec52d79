#pragma once

#include <cstdint>

#include "app/ornp/guarded_handler.h"

namespace ornp {

class HDL_NEW_FRAME;
class HDL_NEW_FRAME_COLLECTION;

using NewFrameList = detail::GuardedList<HDL_NEW_FRAME, HDL_NEW_FRAME_COLLECTION>;

// Called first in every tick with the running frame counter (the message pump
// runs here).
class HDL_NEW_FRAME : public detail::GuardedHandler<HDL_NEW_FRAME, HDL_NEW_FRAME_COLLECTION> {
 public:
  explicit HDL_NEW_FRAME(HDL_NEW_FRAME_COLLECTION* collection);
  virtual ~HDL_NEW_FRAME();

  virtual void OnNewFrame(std::uint32_t frameCounter);
};

class HDL_NEW_FRAME_COLLECTION : public detail::GuardedCollection<HDL_NEW_FRAME, HDL_NEW_FRAME_COLLECTION> {
 public:
  // Counts the broadcast (the first passes 1), then calls every handler in
  // registration order; one that joins during the broadcast is called in it too.
  void NewFrame();
  std::uint32_t GetFrameCounter() const { return frameCounter_; }

 private:
  std::uint32_t frameCounter_ = 0;
};

HDL_NEW_FRAME_COLLECTION* getNewFrameCollection();
bool createNewFrameCollection();
void destroyNewFrameCollection();

}  // namespace ornp
