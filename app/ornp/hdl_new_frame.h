#pragma once

#include <cstdint>

#include "app/ornp/guarded_list.h"

namespace ornp {

class HDL_NEW_FRAME;
class HDL_NEW_FRAME_COLLECTION;

using NewFrameList = detail::GuardedList<HDL_NEW_FRAME, HDL_NEW_FRAME_COLLECTION>;

// Called first in every tick with the running frame counter (the message pump
// runs here).
class HDL_NEW_FRAME : public NewFrameList::Item {
 public:
  explicit HDL_NEW_FRAME(HDL_NEW_FRAME_COLLECTION* collection);
  HDL_NEW_FRAME(const HDL_NEW_FRAME&) = delete;
  HDL_NEW_FRAME& operator=(const HDL_NEW_FRAME&) = delete;
  virtual ~HDL_NEW_FRAME();

  virtual void OnNewFrame(std::uint32_t frameCounter);

  HDL_NEW_FRAME_COLLECTION* GetCollection() const { return collection_; }

 private:
  friend class HDL_NEW_FRAME_COLLECTION;
  HDL_NEW_FRAME_COLLECTION* collection_;
};

class HDL_NEW_FRAME_COLLECTION : public NewFrameList {
 public:
  HDL_NEW_FRAME_COLLECTION() = default;
  // Handlers still registered are let go and no longer called.
  virtual ~HDL_NEW_FRAME_COLLECTION();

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
