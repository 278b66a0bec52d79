#pragma once

#include <cstdint>

#include "app/ornp/guarded_list.h"

namespace ornp {

class HDL_END_FRAME;
class HDL_END_FRAME_COLLECTION;

using EndFrameList = detail::GuardedList<HDL_END_FRAME, HDL_END_FRAME_COLLECTION>;

// Called after the scene-render handlers, before the frame is presented.
class HDL_END_FRAME : public EndFrameList::Item {
 public:
  explicit HDL_END_FRAME(HDL_END_FRAME_COLLECTION* collection);
  HDL_END_FRAME(const HDL_END_FRAME&) = delete;
  HDL_END_FRAME& operator=(const HDL_END_FRAME&) = delete;
  virtual ~HDL_END_FRAME();

  virtual void OnEndFrame();

  HDL_END_FRAME_COLLECTION* GetCollection() const { return collection_; }

 private:
  friend class HDL_END_FRAME_COLLECTION;
  HDL_END_FRAME_COLLECTION* collection_;
};

class HDL_END_FRAME_COLLECTION : public EndFrameList {
 public:
  HDL_END_FRAME_COLLECTION() = default;
  // Handlers still registered are let go and no longer called.
  virtual ~HDL_END_FRAME_COLLECTION();

  // Calls every handler in registration order; one that joins during the
  // broadcast is called in it too.
  void EndFrame();
};

HDL_END_FRAME_COLLECTION* getEndFrameCollection();
bool createEndFrameCollection();
void destroyEndFrameCollection();

}  // namespace ornp
