#pragma once

#include <cstddef>
#include <cstdint>

#include "core/cstl/exclusive_bidirectional_list.h"
#include "gui/swf/movie_controller_listener.h"
#include "gui/swf/records.h"

namespace swf {

class Charaster;
class Movie;
class MovieInstance;
class MovieInstanceNode;

// The nodes of an instance that hold a listener.
struct ActiveNodes {
  using List = cstl::ExclusiveBidirectionalList<MovieInstanceNode, ActiveNodes>;
};

// One node of an instance: a character of the movie addressed by path, with
// the listener of its current play. Playback acts on the node's movie in the
// instance block; a node that shows another kind of character ignores it.
class MovieInstanceNode : public cstl::ExclusiveBidirectionalList<MovieInstanceNode, MovieInstance>::Item,
                          public ActiveNodes::List::Item,
                          public MovieControllerListener::Holders::Item {
 public:
  using InstanceItem = cstl::ExclusiveBidirectionalList<MovieInstanceNode, MovieInstance>::Item;

  MovieInstanceNode(MovieInstance* instance, FlashInstanceCreationData* record, std::byte* data)
      : instance_(instance), record_(record), data_(data) {}
  MovieInstanceNode(const MovieInstanceNode&) = delete;
  MovieInstanceNode& operator=(const MovieInstanceNode&) = delete;

  MovieInstance* instance() const { return instance_; }
  FlashInstanceCreationData* record() const { return record_; }
  const char* path() const { return record_->path; }
  Charaster* character() const { return record_->character; }
  // Null when the node shows no movie.
  Movie* movie() const;
  std::byte* data() const { return data_; }
  MovieControllerListener* listener() const { return listener_; }

  // Exchanges the listener, then plays the range (see Movie::playRange).
  // Returns the movie's play counter; 0 for a node without a movie.
  std::uint32_t play(std::int32_t start, std::int32_t end, bool loop, MovieControllerListener* listener);
  // Missing labels select the last frame.
  std::uint32_t playLabels(const char* startLabel, const char* endLabel, bool loop,
                           MovieControllerListener* listener);
  // A new range from the frame the node shows now.
  void playKeepFrame(std::int32_t start, std::int32_t end, bool loop, MovieControllerListener* listener);
  void playLabelsKeepFrame(const char* startLabel, const char* endLabel, bool loop,
                           MovieControllerListener* listener);
  // Tells the listener its play ended, then stops on the current frame.
  void stop();
  bool isPlaying() const;
  // -1 for a node without a movie.
  std::int32_t getCurrentFrame() const;
  // kLastFrame, and any frame beyond the last, is the last frame.
  void setCurrentFrame(std::int32_t frame);
  std::int32_t findLabel(const char* label) const;
  // Null for an unlabelled frame or one beyond the last.
  const char* getFrameLabel(std::uint32_t frame) const;
  const Frame* getLastFrame() const;

  // The listener protocol. setListener tells the old listener it was
  // replaced, then the node's listener that its play starts.
  void setListener(MovieControllerListener* listener);
  // Untold.
  void detachListener();
  // A listener whose play is over is detached, then told so.
  void checkFinished();
  // The instance goes: the listener is told, then detached.
  void destroy();

 private:
  MovieInstance* instance_;
  FlashInstanceCreationData* record_;
  std::byte* data_;
  MovieControllerListener* listener_ = nullptr;
};

}  // namespace swf
