#pragma once

#include <cstdint>

#include "app/ornp/guarded_list.h"

namespace ornp {

class HDL_BEGIN_FRAME;
class HDL_BEGIN_FRAME_COLLECTION;

using BeginFrameList = detail::GuardedList<HDL_BEGIN_FRAME, HDL_BEGIN_FRAME_COLLECTION>;

// Called after the timers, before rendering starts.
class HDL_BEGIN_FRAME : public BeginFrameList::Item {
 public:
  explicit HDL_BEGIN_FRAME(HDL_BEGIN_FRAME_COLLECTION* collection);
  HDL_BEGIN_FRAME(const HDL_BEGIN_FRAME&) = delete;
  HDL_BEGIN_FRAME& operator=(const HDL_BEGIN_FRAME&) = delete;
  virtual ~HDL_BEGIN_FRAME();

  virtual void OnBeginFrame();

  HDL_BEGIN_FRAME_COLLECTION* GetCollection() const { return collection_; }

 private:
  friend class HDL_BEGIN_FRAME_COLLECTION;
  HDL_BEGIN_FRAME_COLLECTION* collection_;
};

class HDL_BEGIN_FRAME_COLLECTION : public BeginFrameList {
 public:
  HDL_BEGIN_FRAME_COLLECTION() = default;
  // Handlers still registered are let go and no longer called.
  virtual ~HDL_BEGIN_FRAME_COLLECTION();

  // Calls every handler in registration order; one that joins during the
  // broadcast is called in it too.
  void BeginFrame();
};

HDL_BEGIN_FRAME_COLLECTION* getBeginFrameCollection();
bool createBeginFrameCollection();
void destroyBeginFrameCollection();

}  // namespace ornp
