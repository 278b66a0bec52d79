#pragma once

#include <cstddef>
#include <cstdint>

#include "core/cstl/exclusive_bidirectional_list.h"
#include "gui/swf/movie_controller.h"
#include "gui/swf/movie_instance_node.h"
#include "gui/swf/records.h"

namespace swf {

class Charaster;
class Movie;

// A loaded movie as one owner shows it: the instance block in which every
// character keeps its state, the nodes through which nested movies are
// played by path, and the controllers of the movie's text fields. The owner
// ticks it once a frame; nothing here draws. The movie must stay loaded while
// the instance lives.
class MovieInstance {
 public:
  using NodeList = cstl::ExclusiveBidirectionalList<MovieInstanceNode, MovieInstance>;
  using ControllerList = cstl::ExclusiveBidirectionalList<MovieController, MovieInstance>;

  // Normalised screen coordinates.
  struct ScreenRect {
    float x1 = 0, y1 = 0, x2 = 1, y2 = 1;
  };

  MovieInstance() = default;
  MovieInstance(const MovieInstance&) = delete;
  MovieInstance& operator=(const MovieInstance&) = delete;
  ~MovieInstance() { release(); }

  // False, with nothing held, when the instance block cannot be had or the
  // instance is already made.
  bool init(FlashInstanceCreationData* record);
  // Tells every attached listener its play was replaced; safe when not made.
  void release();
  // Advances the root movie (and the movies it shows), then tells the
  // listeners whose plays are over.
  void update(float dt);

  // The root node for null, "" and a lone separator; else the first node
  // whose path matches, else the first whose character has exactly that
  // name; else null.
  MovieInstanceNode* findNode(const char* path);
  static bool isRootPath(const char* path);
  // Byte for byte, '/' and '\' alike; one leading separator of either is
  // skipped and one trailing separator of the query allowed.
  static bool matchPath(const char* nodePath, const char* query);
  // The first controller with exactly this name, or null.
  MovieController* findController(const char* name);

  // The root movie, without a listener: one attached to the root node is
  // told it was replaced.
  std::uint32_t play(std::int32_t start, std::int32_t end, bool loop);
  std::uint32_t playLabels(const char* startLabel, const char* endLabel, bool loop);
  bool isPlaying() const;
  std::int32_t getCurrentFrame() const;
  std::uint32_t getFrameCount() const;
  std::int32_t findLabel(const char* label) const;

  // By path (findNode); nothing, false or -1 when no node matches.
  std::uint32_t playNode(const char* path, std::int32_t start, std::int32_t end, bool loop,
                         MovieControllerListener* listener);
  bool isNodePlaying(const char* path);
  std::int32_t getNodeCurrentFrame(const char* path);
  std::int32_t findNodeLabel(const char* path, const char* label);
  // The group of a path: the other nodes whose path is the found node's,
  // byte for byte, in node order; the found node itself is left out.
  void playGroup(const char* path, std::int32_t start, std::int32_t end, bool loop, MovieControllerListener* listener);
  // Each node of the group then jumps to a frame of its range drawn from
  // the program-wide generator.
  void playGroupRandom(const char* path, std::int32_t start, std::int32_t end, bool loop,
                       MovieControllerListener* listener);
  void playGroupKeepFrame(const char* path, std::int32_t start, std::int32_t end, bool loop,
                          MovieControllerListener* listener);
  void stopGroup(const char* path);

  FlashInstanceCreationData* record() const { return record_; }
  Charaster* rootCharacter() const { return root_; }
  Movie* rootMovie() const;
  const Rect& bounds() const { return bounds_; }
  std::byte* data() const { return data_; }
  MovieInstanceNode* rootNode() const { return rootNode_; }
  NodeList& nodes() { return nodes_; }
  ActiveNodes::List& activeNodes() { return active_; }
  ControllerList& controllers() { return controllers_; }
  std::uint32_t background() const { return background_; }

  const ScreenRect& screenRect() const { return screen_; }
  void setScreenRect(const ScreenRect& rect) { screen_ = rect; }
  std::int32_t tag() const { return tag_; }
  void setTag(std::int32_t tag) { tag_ = tag; }
  float depth() const { return depth_; }
  void setDepth(float depth) { depth_ = depth; }

 private:
  friend class MovieInstanceNode;

  // A walk of the active list, on the caller's stack: where it goes next.
  // Removing that node moves the walk on, so callbacks made from the walk
  // may detach any listener.
  struct ActiveWalk {
    MovieInstanceNode* next;
    ActiveWalk* outer;
  };

  void activate(MovieInstanceNode* node);
  void deactivate(MovieInstanceNode* node);
  template <typename Act>
  void forGroup(const char* path, Act act);

  FlashInstanceCreationData* record_ = nullptr;
  Charaster* root_ = nullptr;
  Rect bounds_;
  ScreenRect screen_;
  std::byte* data_ = nullptr;
  std::int32_t tag_ = -1;
  std::uint32_t background_ = 0;
  float depth_ = -1.0f;
  NodeList nodes_;
  ActiveNodes::List active_;
  MovieInstanceNode* rootNode_ = nullptr;
  ControllerList controllers_;
  ActiveWalk* walks_ = nullptr;
};

}  // namespace swf
