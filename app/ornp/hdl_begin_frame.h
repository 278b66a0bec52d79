#pragma once

#include <cstdint>

#include "app/ornp/guarded_handler.h"

namespace ornp {

class HDL_BEGIN_FRAME;
class HDL_BEGIN_FRAME_COLLECTION;

using BeginFrameList = detail::GuardedList<HDL_BEGIN_FRAME, HDL_BEGIN_FRAME_COLLECTION>;

// Called after the timers, before rendering starts.
class HDL_BEGIN_FRAME : public detail::GuardedHandler<HDL_BEGIN_FRAME, HDL_BEGIN_FRAME_COLLECTION> {
 public:
  explicit HDL_BEGIN_FRAME(HDL_BEGIN_FRAME_COLLECTION* collection);
  virtual ~HDL_BEGIN_FRAME();

  virtual void OnBeginFrame();
};

class HDL_BEGIN_FRAME_COLLECTION : public detail::GuardedCollection<HDL_BEGIN_FRAME, HDL_BEGIN_FRAME_COLLECTION> {
 public:
  // Calls every handler in registration order; one that joins during the
  // broadcast is called in it too.
  void BeginFrame();
};

HDL_BEGIN_FRAME_COLLECTION* getBeginFrameCollection();
bool createBeginFrameCollection();
void destroyBeginFrameCollection();

}  // namespace ornp
