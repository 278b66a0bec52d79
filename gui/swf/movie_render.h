#pragma once

#include <cstdint>

#include "gui/swf/records.h"

namespace swf {

class Charaster;
class Shape;

// What a draw passes down the character tree: points go from movie units to
// normalised screen coordinates through the transform; the clip and the
// depth are the root's all the way down.
struct RenderState {
  float depth = 0;
  float clipX1 = 0, clipY1 = 0, clipX2 = 1, clipY2 = 1;  // each in 0..1
  Matrix transform;
  // The root transform's m00: texts keep their size at the root.
  float rootScale = 1;

  // Movie point (0, 0) lands on (x, y): the bounds' minimum corner is not
  // taken off.
  static RenderState forInstance(const Rect& bounds, float x, float y, float width, float height, float depth);
};

// The named shapes drawn since the frame began, for picking. One list for
// the program, its room reserved at start-up; the frame renderer empties it
// before each frame.
class PickList {
 public:
  static constexpr std::uint32_t kCapacity = 4000;

  struct Record {
    Shape* character;
    float minX, minY, maxX, maxY;  // viewport pixels
    float depth;
  };

  // False when the room cannot be had; true at once when it is there.
  static bool reserve();
  static void release();

  // Dropped when the list is full or has no room reserved.
  static void add(Shape* character, const float box[4], float depth);
  static void clear();
  // The shape whose box holds the point strictly, the deepest first, the
  // later on equal depth; null when none does.
  static Shape* pick(float x, float y);
  static std::uint32_t count();
};

}  // namespace swf
