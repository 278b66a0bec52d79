#pragma once

#include <cstdint>

#include "app/ornp/guarded_handler.h"

namespace ornp {

class HDL_END_FRAME;
class HDL_END_FRAME_COLLECTION;

using EndFrameList = detail::GuardedList<HDL_END_FRAME, HDL_END_FRAME_COLLECTION>;

// Called after the scene-render handlers, before the frame is presented.
class HDL_END_FRAME : public detail::GuardedHandler<HDL_END_FRAME, HDL_END_FRAME_COLLECTION> {
 public:
  explicit HDL_END_FRAME(HDL_END_FRAME_COLLECTION* collection);
  virtual ~HDL_END_FRAME();

  virtual void OnEndFrame();
};

class HDL_END_FRAME_COLLECTION : public detail::GuardedCollection<HDL_END_FRAME, HDL_END_FRAME_COLLECTION> {
 public:
  // Calls every handler in registration order; one that joins during the
  // broadcast is called in it too.
  void EndFrame();
};

HDL_END_FRAME_COLLECTION* getEndFrameCollection();
bool createEndFrameCollection();
void destroyEndFrameCollection();

}  // namespace ornp
