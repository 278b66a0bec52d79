#pragma once

#include <cstdint>

#include "core/cstl/exclusive_bidirectional_list.h"

namespace swf {

class MovieInstanceNode;

// What a listener is told about a play on a node.
enum MoviePlayState : std::int32_t {
  kPlayStarted = 0,
  // The range was played past its end, or the node was stopped.
  kPlayEnded = 1,
  // Another play took the node, or the node goes with its instance.
  kPlayReplaced = 2,
};

// Learns how a play it was attached with goes. A listener is attached by a
// play on a node and detached by the next play there, by the end of the
// range, a stop, the node's destruction or its own. Notifications are plain
// calls in the middle of those operations: a listener may play, stop or
// destroy itself from its callback, but must not release the instance.
//
// A group play attaches one listener to several nodes; it answers the one it
// was attached to last, and its destruction detaches it from all of them.
class MovieControllerListener {
 public:
  using Holders = cstl::ExclusiveBidirectionalList<MovieInstanceNode, MovieControllerListener>;

  MovieControllerListener() = default;
  MovieControllerListener(const MovieControllerListener&) = delete;
  MovieControllerListener& operator=(const MovieControllerListener&) = delete;
  // Detaches from its nodes untold; they keep playing.
  virtual ~MovieControllerListener();

  virtual void onStateChange(MovieInstanceNode* node, std::int32_t state);

  // The node it was attached to last, null when detached.
  MovieInstanceNode* node() const { return holders_.tail(); }

 private:
  friend class MovieInstanceNode;
  Holders holders_;
};

}  // namespace swf
