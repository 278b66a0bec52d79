/*
 * Queues debug shapes and draws them in one go. The add methods turn each shape into fixed-size
 * records in the array of the current Helper, composite shapes such as cones and circles becoming
 * several lines; without a Helper, or once the array is full, a record is dropped. render then
 * walks the queue twice, first for world-space lines, boxes and spheres, then for screen lines,
 * rectangles and text, and empties it. Text measuring works apart from the queue.
 */
#include "gfx/debug/helper.h"

#include <cmath>
#include <cstring>

#include "gfx/device/render_device.h"
#include "gfx/font/font_library.h"
#include "gfx/immediate/fast_hud_renderer.h"
#include "gfx/immediate/line_renderer.h"
#include "gfx/ornd/screen_draw.h"
#include "gfx/scene/camera.h"
#include "math/r3d/matrix.h"
#include "math/types/vector4.h"

namespace debug {

namespace {

constexpr std::uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;
constexpr int kCircleSegments = 24;
constexpr float kConeStep = 15.0f;

struct LinePayload {
  r3dV start, end;
};
struct ScreenPayload {
  float x0, y0, x1, y1;
};
struct TextPayload {
  r3dV position;
  char text[Helper::kMaxTextLength + 1];
  float distanceSquared;
};
// addRecord drops an oversized payload without a word, so a struct that outgrew the record is
// caught here at compile time.
static_assert(sizeof(TextPayload) <= ShapeRecord::kPayloadBytes);
static_assert(sizeof(Volume::shape) <= ShapeRecord::kPayloadBytes);

// Only the size is checked: the caller must have matched T to the record's kind before reading
// fields.
template <typename T>
const T& payloadOf(const ShapeRecord& r) {
  static_assert(sizeof(T) <= ShapeRecord::kPayloadBytes);
  return *reinterpret_cast<const T*>(r.payload);
}

r3dV add(const r3dV& a, const r3dV& b, float scale) { return {a.x + b.x * scale, a.y + b.y * scale, a.z + b.z * scale}; }

// Turns about the y axis, in degrees; the y component of the direction stays as it is.
r3dV turned(const r3dV& v, float degrees) {
  math::Vector4 out;
  math::rotateVectorAboutAxis({v.x, v.y, v.z, 0}, out, {0, 1, 0, 0}, degrees);
  return {out.x, out.y, out.z};
}

platform::gpu::Viewport viewport() {
  // Without a device the size is zero, which the text measures test for before dividing.
  gfx::system::RenderDevice* rd = gfx::system::RenderDevice::get();
  return rd ? rd->getViewport() : platform::gpu::Viewport{0, 0, 0, 0, 0.0f, 1.0f};
}

// World-space lines gathered and drawn in batches.
class LineBatch {
 public:
  explicit LineBatch(const gfx::Camera& camera) : camera_(camera) {}
  ~LineBatch() { flush(); }
  void add(const r3dV& a, const r3dV& b, std::uint32_t color) {
    // Vertices go in by pairs and 512 is even, so a line is never split between two batches.
    if (count_ + 2 > kVertices) flush();
    vertices_[count_++] = {a.x, a.y, a.z, color};
    vertices_[count_++] = {b.x, b.y, b.z, color};
  }
  void flush() {
    if (count_ && gfx::LineRenderer::exists())
      gfx::LineRenderer::get()->draw(vertices_, count_, gfx::kLineList, camera_.viewProjection, true);
    // Emptied even when there was no renderer to draw with, or the next add would write past the
    // array.
    count_ = 0;
  }

 private:
  static constexpr std::uint32_t kVertices = 512;
  const gfx::Camera& camera_;
  gfx::LineVertex vertices_[kVertices];
  std::uint32_t count_ = 0;
};

void drawBox(LineBatch& lines, const Box& b, std::uint32_t color) {
  auto corner = [&](int i) {
    // Bits 0, 1 and 2 of the index choose max over min for x, y and z: corner 5, binary 101, is
    // max x, min y, max z.
    return r3dV{i & 1 ? b.max.x : b.min.x, i & 2 ? b.max.y : b.min.y, i & 4 ? b.max.z : b.min.z};
  };
  // Each corner joined to the corners that differ from it in one coordinate.
  for (int i = 0; i < 8; ++i)
    for (int bit = 1; bit < 8; bit <<= 1)
      if (!(i & bit)) lines.add(corner(i), corner(i | bit), color);
}

// Three circles about the centre, in the xy, yz and zx planes. With 24 segments each step is 15
// degrees and a sphere costs 72 lines; at(24) comes back round to at(0) and closes the circle.
void drawSphere(LineBatch& lines, const Sphere& s, std::uint32_t color) {
  const float step = 6.2831853f / kCircleSegments;
  for (int axis = 0; axis < 3; ++axis) {
    auto at = [&](int i) {
      float c = std::cos(step * static_cast<float>(i)) * s.radius, d = std::sin(step * static_cast<float>(i)) * s.radius;
      r3dV p = s.centre;
      if (axis == 0) p.x += c, p.y += d;
      if (axis == 1) p.y += c, p.z += d;
      if (axis == 2) p.z += c, p.x += d;
      return p;
    };
    for (int i = 0; i < kCircleSegments; ++i) lines.add(at(i), at(i + 1), color);
  }
}

void drawText(const gfx::Camera& camera, const ShapeRecord& r, const platform::gpu::Viewport& vp) {
  font3::FontLibrary* library = font3::FontLibrary::get();
  font3::Font* font = library ? library->defaultFont() : nullptr;
  if (!font) return;
  const TextPayload& t = payloadOf<TextPayload>(r);
  float dx = t.position.x - camera.position.x, dy = t.position.y - camera.position.y,
        dz = t.position.z - camera.position.z;
  // Both sides are squares: a range of 10 is stored as 100, so text offset by (6, 0, 9), 36 + 81 =
  // 117, is skipped.
  if (dx * dx + dy * dy + dz * dz > t.distanceSquared) return;
  math::Vector4 at = camera.projectToScreen({t.position.x, t.position.y, t.position.z, 1}, vp.width, vp.height);
  if (at.z <= 0.0f) return;  // behind the camera
  font->drawString(t.text, at.x, at.y, r.color, -1, nullptr);
}

Helper* queue() { return Helper::get(); }

}  // namespace

Helper::Helper(std::uint32_t capacity) {
  records_ = static_cast<ShapeRecord*>(mem::allocateArray(mem::arrayBytes(capacity, sizeof(ShapeRecord)), mem::kPool,
                                                         mem::ownCodeAddress(), mem::getSystemDefaultPool(), 16));
  // Stays 0 when the allocation fails, so append refuses every record.
  if (records_) capacity_ = capacity;
}

Helper::~Helper() {
  if (records_) mem::deallocate(records_, mem::getSystemDefaultPool(), mem::ownCodeAddress(), mem::kKindArray);
}

ShapeRecord* Helper::append(std::uint32_t kind, std::uint32_t color, std::uint8_t flag1, std::uint8_t flag2) {
  Helper* h = queue();
  if (!h || h->count_ >= h->capacity_) return nullptr;
  ShapeRecord* r = &h->records_[h->count_++];
  // Slots are reused after each render; clearing keeps the old shape's bytes out of a shorter
  // payload's tail and out of the parameters.
  std::memset(r, 0, sizeof *r);
  r->kind = kind;
  r->color = color;
  r->flag1 = flag1;
  r->flag2 = flag2;
  return r;
}

void Helper::addRecord(std::uint32_t kind, const void* payload, std::size_t bytes, std::uint32_t color,
                       std::uint32_t param1, std::uint32_t param2, std::uint8_t flag1, std::uint8_t flag2) {
  // A payload too large for the record, or a null one with a size, adds nothing and the caller is
  // not told.
  if (bytes > ShapeRecord::kPayloadBytes || (bytes && !payload)) return;
  if (ShapeRecord* r = append(kind, color, flag1, flag2)) {
    r->param1 = param1;
    r->param2 = param2;
    if (bytes) std::memcpy(r->payload, payload, bytes);
  }
}

void Helper::addLine(const r3dV& start, const r3dV& end, std::uint32_t color, std::uint8_t flag) {
  LinePayload p{start, end};
  addRecord(kShapeLine, &p, sizeof p, color, 0, 0, flag, 1);
}

void Helper::addScreenLine(float x0, float y0, float x1, float y1, std::uint32_t color) {
  ScreenPayload p{x0, y0, x1, y1};
  addRecord(kShapeScreenLine, &p, sizeof p, color, 0, 0, 0, 0);
}

void Helper::addScreenRect(float x0, float y0, float x1, float y1, std::uint32_t color) {
  ScreenPayload p{x0, y0, x1, y1};
  addRecord(kShapeScreenRect, &p, sizeof p, color, 0, 0, 0, 0);
}

void Helper::addBox(const Box& box, std::uint32_t color, std::uint8_t flag2, std::uint8_t flag1) {
  // The parameters here run flag2, flag1, but addRecord takes flag1 first; both are single bytes,
  // so a swap would compile unnoticed.
  addRecord(kShapeBox, &box, sizeof box, color, 0, 0, flag1, flag2);
}

void Helper::addSphere(const Sphere& sphere, std::uint32_t color, std::uint8_t flag2, std::uint32_t param1,
                       std::uint32_t param2, std::uint8_t flag1) {
  addRecord(kShapeSphere, &sphere, sizeof sphere, color, param1, param2, flag1, flag2);
}

void Helper::addSphere(const r3dV& centre, float radius, std::uint32_t color, std::uint8_t flag2,
                       std::uint32_t param1, std::uint32_t param2, std::uint8_t flag1) {
  addSphere(Sphere{centre, radius}, color, flag2, param1, param2, flag1);
}

// Fixes param1 at 1. The integer after flag2 is param2 here, while in the overload above that
// place is param1.
void Helper::addSphere(const r3dV& centre, float radius, std::uint32_t color, std::uint8_t flag2,
                       std::uint32_t param2, std::uint8_t flag1) {
  addSphere(Sphere{centre, radius}, color, flag2, 1, param2, flag1);
}

// Copies Volume::kShapeBytes bytes whatever the shape, so the pointer must have that many readable
// behind it.
void Helper::addTransformedShape(const void* shape, std::uint32_t color, std::uint8_t flag2, std::uint8_t flag1) {
  addRecord(kShapeTransformed, shape, Volume::kShapeBytes, color, 0, 0, flag1, flag2);
}

void Helper::addText(const char* text, std::uint32_t color, float distance, const r3dV& position) {
  if (!text) return;
  TextPayload p{};
  p.position = position;
  std::size_t n = strnlen(text, kMaxTextLength);
  std::memcpy(p.text, text, n);
  p.text[n] = '\0';
  p.distanceSquared = distance * distance;
  addRecord(kShapeText, &p, sizeof p, color, 0, 0, 0, 0);
}

// The type decides which member is read. Types without a case, 5 among them, add nothing.
void Helper::addVolume(const Volume& v, std::uint32_t color, std::uint8_t flag2, std::uint8_t flag1) {
  switch (v.type) {
    case 1: return addBox(v.box, color, flag2, flag1);
    case 2: return addTransformedShape(v.shape, color, flag2, flag1);
    case 3: return addRecord(kShapeWords5, v.words5, sizeof v.words5, color, 0, 0, flag1, flag2);
    case 4: return addSphere(v.sphere, color, flag2, 4, 4, flag1);
    case 6: return addRecord(kShapeWords12, v.words12, sizeof v.words12, color, 0, 0, flag1, flag2);
    default: return;
  }
}

void Helper::addAxes(const r3dMATR& transform, float length, std::uint8_t flag) {
  r3dV at, x, y, z;
  r3dMatrixGetPosition(&transform, &at);
  r3dMatrixGetAxisX(&transform, &x);
  r3dMatrixGetAxisY(&transform, &y);
  r3dMatrixGetAxisZ(&transform, &z);
  addLine(at, add(at, x, length), kRed, flag);
  addLine(at, add(at, y, length), kGreen, flag);
  addLine(at, add(at, z, length), kBlue, flag);
}

// Draws a fan of lines, not a cone's surface, since turned rotates about y alone. The angle is the
// full opening in degrees: at 70 the half is 35, the arc has points at 0, 15, 30 and 35 on either
// side, and with the centre line and two edges nine lines are queued.
void Helper::addCone(const Cone& cone, std::uint32_t color, std::uint8_t flag) {
  const r3dV tip = add(cone.origin, cone.direction, cone.length);
  addLine(cone.origin, tip, color, flag);
  const float half = cone.angle * 0.5f;
  r3dV plus = tip, minus = tip;
  // Strictly below half: at an angle of 60 the step at 30 is left to the edge lines, which avoids
  // a zero-length segment.
  for (float m = kConeStep; m < half; m += kConeStep) {
    r3dV p = add(cone.origin, turned(cone.direction, m), cone.length);
    r3dV q = add(cone.origin, turned(cone.direction, -m), cone.length);
    addLine(plus, p, color, flag);
    addLine(minus, q, color, flag);
    plus = p;
    minus = q;
  }
  r3dV edgePlus = add(cone.origin, turned(cone.direction, half), cone.length);
  r3dV edgeMinus = add(cone.origin, turned(cone.direction, -half), cone.length);
  addLine(plus, edgePlus, color, flag);
  addLine(minus, edgeMinus, color, flag);
  addLine(cone.origin, edgePlus, color, flag);
  addLine(cone.origin, edgeMinus, color, flag);
}

// The direction is not normalised, so the line is length times as long as the direction vector.
void Helper::addRay(const r3dV& origin, const r3dV& direction, float length, std::uint32_t color, std::uint8_t flag) {
  addLine(origin, add(origin, direction, length), color, flag);
}

void Helper::addCircle(float x, float y, float radius, std::uint32_t color, std::uint32_t segments) {
  if (segments == 0) return;
  const float step = 6.2831853f / static_cast<float>(segments);
  // Each segment is a record of its own, so a circle of 32 takes 32 places in the queue.
  for (std::uint32_t i = 0; i < segments; ++i) {
    float a = step * static_cast<float>(i), b = step * static_cast<float>(i + 1);
    addScreenLine(x + std::cos(a) * radius, y + std::sin(a) * radius, x + std::cos(b) * radius,
                  y + std::sin(b) * radius, color);
  }
}

void Helper::addCross(const r3dV& p, float s, std::uint32_t color, std::uint8_t flag) {
  addLine({p.x - s, p.y, p.z}, {p.x + s, p.y, p.z}, color, flag);
  addLine({p.x, p.y - s, p.z}, {p.x, p.y + s, p.z}, color, flag);
  addLine({p.x, p.y, p.z - s}, {p.x, p.y, p.z + s}, color, flag);
}

float Helper::getTextHeight(const char*) {
  font3::FontLibrary* library = font3::FontLibrary::get();
  font3::Font* font = library ? library->defaultFont() : nullptr;
  platform::gpu::Viewport vp = viewport();
  // A fraction of the viewport height: a line height of 18 on 720 gives 0.025. No font or an empty
  // viewport gives 0.
  return font && vp.height ? font->getLineHeight() / static_cast<float>(vp.height) : 0.0f;
}

float Helper::getTextWidth(const char* text) {
  font3::FontLibrary* library = font3::FontLibrary::get();
  font3::Font* font = library ? library->defaultFont() : nullptr;
  platform::gpu::Viewport vp = viewport();
  if (!font || !vp.width || !text) return 0.0f;
  float width = 0, ascent = 0, descent = 0;
  font3::layoutTextWithKerning(*font, text, &width, &ascent, &descent, -1);
  return width / static_cast<float>(vp.width);
}

void Helper::render(const gfx::Camera& camera) {
  const platform::gpu::Viewport vp = viewport();
  {
    // The batch draws its remainder in its destructor, so the end of this scope sends out the last
    // world lines before the second pass starts.
    LineBatch lines(camera);
    for (std::uint32_t i = 0; i < count_; ++i) {
      const ShapeRecord& r = records_[i];
      switch (r.kind) {
        case kShapeLine: {
          const LinePayload& l = payloadOf<LinePayload>(r);
          lines.add(l.start, l.end, r.color);
          break;
        }
        case kShapeBox: drawBox(lines, payloadOf<Box>(r), r.color); break;
        case kShapeSphere: drawSphere(lines, payloadOf<Sphere>(r), r.color); break;
        default: break;
      }
    }
  }
  for (std::uint32_t i = 0; i < count_; ++i) {
    const ShapeRecord& r = records_[i];
    // Bound for each record, whatever its kind; the fields are read only under the two screen
    // kinds.
    const ScreenPayload& s = payloadOf<ScreenPayload>(r);
    if (r.kind == kShapeScreenLine) ornd::drawScreenLine(s.x0, s.y0, s.x1, s.y1, r.color);
    if (r.kind == kShapeScreenRect) ornd::drawScreenRect(s.x0, s.y0, s.x1, s.y1, r.color, false);
    if (r.kind == kShapeText) drawText(camera, r, vp);
  }
  if (gfx::FastHUDRenderer::exists()) gfx::FastHUDRenderer::get()->flush();
  // The shapes last one call; those wanted again must be queued again.
  count_ = 0;
}

}  // namespace debug
