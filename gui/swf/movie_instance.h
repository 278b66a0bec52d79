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
// ticks it and draws it once a frame. The movie must stay loaded while the
// instance lives.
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

  // Into the rectangle (normalised): the background, then the root movie.
  void render(float x1, float y1, float x2, float y2);
  // Into the stored screen rectangle.
  void refreshDisplay();
  // The movie's own size in pixels (a movie unit a pixel), centred there.
  void centreAt(float x, float y);
  // Movie units.
  float getWidth() const { return bounds_.xMax - bounds_.xMin; }
  float getHeight() const { return bounds_.yMax - bounds_.yMin; }
  // Viewport pixels, against the boxes of the last draw.
  Charaster* hitTest(float x, float y);

  // The text field of the controller of that name; false when none has it.
  bool setText(const char* name, const char* text);
  bool setTextWide(const char* name, const char16_t* text);
  bool setTextColor(const char* name, std::uint32_t argb);
  bool setTextColorBytes(const char* name, std::int32_t a, std::int32_t r, std::int32_t g, std::int32_t b);
  bool setTextFont(const char* name, font3::Font* font);
  bool setTextAlignment(const char* name, std::int32_t horizontal, std::int32_t vertical);
  bool setTextSharedObject(const char* name, cstl::RefPtr<cstl::RefObject> object);
  // Null when no controller has the name.
  const char* getText(const char* name);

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
  void setScreenRect(float x1, float y1, float x2, float y2) { screen_ = {x1, y1, x2, y2}; }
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
