#pragma once

#include <cstdint>

#include "core/cstl/exclusive_bidirectional_list.h"

namespace swf {
class MovieInstance;
}

// A free-standing viewer: an instance of a cached movie in the movie cache's
// play list at a priority. It lives with the cache, whose play list ticks,
// draws and at the end deletes the viewers it holds.
namespace fv {

class FlashViewerList;

class FlashViewer : public cstl::ExclusiveBidirectionalList<FlashViewer, FlashViewerList>::Item {
 public:
  static constexpr std::uint32_t kDefaultPriority = 100;

  FlashViewer() = default;
  explicit FlashViewer(const char* name);
  FlashViewer(const FlashViewer&) = delete;
  FlashViewer& operator=(const FlashViewer&) = delete;
  ~FlashViewer() { release(); }

  // Released first (so back at the default priority); then, when the cache
  // has the movie, an instance of it, held on frame 0 unless it plays
  // already, in the play list. Without a movie the viewer stays empty and
  // out of the list.
  void setMovie(const char* name);
  // Into the play list at its place for the priority, movie or not.
  void setPriority(std::uint32_t priority);
  // The instance gone, the flags and the priority as made, out of the play list.
  void release();

  swf::MovieInstance* instance() const { return instance_; }
  bool doNotTick() const { return doNotTick_ != 0; }
  bool doNotDraw() const { return doNotDraw_ != 0; }
  std::uint32_t priority() const { return priority_; }

 private:
  swf::MovieInstance* instance_ = nullptr;
  std::uint8_t doNotTick_ = 0;
  std::uint8_t doNotDraw_ = 0;
  std::uint32_t priority_ = kDefaultPriority;
};

// Ascending priority (unsigned); equal priorities in insertion order.
class FlashViewerList : public cstl::ExclusiveBidirectionalList<FlashViewer, FlashViewerList> {
 public:
  void insertSorted(FlashViewer* viewer);
};

}  // namespace fv
