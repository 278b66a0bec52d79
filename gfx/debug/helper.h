#pragma once

#include <cstddef>
#include <cstdint>

#include "core/cstl/singleton.h"
#include "math/r3d/records.h"

namespace gfx {
struct Camera;
}

namespace debug {

// One queued shape: its kind, two flag bytes, colour, two parameters and a
// payload whose layout the kind gives.
struct ShapeRecord {
  static constexpr std::size_t kPayloadBytes = 280;
  std::uint32_t kind;
  std::uint8_t flag1;
  std::uint8_t flag2;
  std::uint32_t color;
  std::uint32_t param1;
  std::uint32_t param2;
  alignas(4) std::uint8_t payload[kPayloadBytes];
};

enum ShapeKind : std::uint32_t {
  kShapeLine = 1,
  kShapeScreenLine = 2,
  kShapeScreenRect = 3,
  kShapeBox = 4,
  kShapeTransformed = 5,
  kShapeSphere = 6,
  kShapeWords5 = 8,
  kShapeWords12 = 9,
  kShapeText = 13,
};

struct Box {
  r3dV min, max;
};
struct Sphere {
  r3dV centre;
  float radius;
};
// A fan in the horizontal plane: an arc of radius length spanning angle
// degrees around the direction.
struct Cone {
  r3dV origin, direction;
  float length;
  float angle;
};
// A typed volume of the level's tools: 1 box, 2 a 172-byte transformed
// shape, 3 five words, 4 sphere, 6 twelve words.
struct Volume {
  static constexpr std::size_t kShapeBytes = 172;
  std::uint32_t type;
  union {
    Box box;
    std::uint8_t shape[kShapeBytes];
    std::uint32_t words5[5];
    Sphere sphere;
    std::uint32_t words12[12];
  };
};

// The queue of debug shapes that the level's tools fill and render draws
// and empties. Adds while no helper exists, or to a full queue, do nothing.
class Helper : public cstl::Singleton<Helper> {
 public:
  static constexpr std::uint32_t kDefaultCapacity = 4096;
  static constexpr std::uint32_t kMaxTextLength = 255;

  explicit Helper(std::uint32_t capacity = kDefaultCapacity);
  virtual ~Helper();
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  static void addLine(const r3dV& start, const r3dV& end, std::uint32_t color, std::uint8_t flag);
  static void addScreenLine(float x0, float y0, float x1, float y1, std::uint32_t color);
  static void addScreenRect(float x0, float y0, float x1, float y1, std::uint32_t color);
  static void addBox(const Box& box, std::uint32_t color, std::uint8_t flag2, std::uint8_t flag1);
  static void addSphere(const Sphere& sphere, std::uint32_t color, std::uint8_t flag2, std::uint32_t param1,
                        std::uint32_t param2, std::uint8_t flag1);
  static void addSphere(const r3dV& centre, float radius, std::uint32_t color, std::uint8_t flag2,
                        std::uint32_t param1, std::uint32_t param2, std::uint8_t flag1);
  // The first parameter 1.
  static void addSphere(const r3dV& centre, float radius, std::uint32_t color, std::uint8_t flag2,
                        std::uint32_t param2, std::uint8_t flag1);
  static void addTransformedShape(const void* shape, std::uint32_t color, std::uint8_t flag2, std::uint8_t flag1);
  // Texts are cut to 255 characters; seen within distance of the camera.
  static void addText(const char* text, std::uint32_t color, float distance, const r3dV& position);
  static void addVolume(const Volume& volume, std::uint32_t color, std::uint8_t flag2, std::uint8_t flag1);
  // The X, Y and Z axes of a placement in red, green and blue.
  static void addAxes(const r3dMATR& transform, float length, std::uint8_t flag);
  static void addCone(const Cone& cone, std::uint32_t color, std::uint8_t flag);
  static void addRay(const r3dV& origin, const r3dV& direction, float length, std::uint32_t color, std::uint8_t flag);
  // segments screen lines round the centre (screen fractions).
  static void addCircle(float x, float y, float radius, std::uint32_t color, std::uint32_t segments);
  static void addCross(const r3dV& point, float halfSize, std::uint32_t color, std::uint8_t flag);
  // Any kind with a payload of the caller's (at most 280 bytes, the rest zero).
  static void addRecord(std::uint32_t kind, const void* payload, std::size_t bytes, std::uint32_t color,
                        std::uint32_t param1, std::uint32_t param2, std::uint8_t flag1, std::uint8_t flag2);

  // In fractions of the viewport; 0 without a default font.
  static float getTextHeight(const char* text);
  static float getTextWidth(const char* text);

  // Draws the queued lines, boxes, spheres, texts and screen shapes for the
  // camera's view, then empties the queue. Kinds it cannot read are skipped.
  void render(const gfx::Camera& camera);

  std::uint32_t count() const { return count_; }
  std::uint32_t capacity() const { return capacity_; }
  const ShapeRecord* record(std::uint32_t i) const { return i < count_ ? &records_[i] : nullptr; }

 private:
  // The next free record, zeroed; null when full or without a queue.
  static ShapeRecord* append(std::uint32_t kind, std::uint32_t color, std::uint8_t flag1, std::uint8_t flag2);

  std::uint32_t count_ = 0;
  std::uint32_t capacity_ = 0;
  ShapeRecord* records_ = nullptr;
};

}  // namespace debug
