/*
 * Reads the words of a volume or marker line into an item, refusing bad lines with a reason.
 * parseVolume and parseMarker check the word count, turn the words into numbers through one strict
 * reader, and then check the ranges of the shape or build the marker's matrix. On false the item
 * may be partly filled, so it is of use only on true.
 */
#include "tools/levelc/placement_source.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <type_traits>

namespace levelc {

namespace {

// The whole word must be used up, so "12x" is refused, and so is an empty word. from_chars also
// reads "inf" and "nan" for floating point, hence the extra test for a finite value.
template <typename T>
bool number(const std::string& s, T* out, std::string* error) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  if (ec == std::errc() && end == s.data() + s.size() && (!std::is_floating_point_v<T> || std::isfinite(*out)))
    return true;
  *error = "\"" + s + "\" is not a number";
  return false;
}

// Reads the words from `from` up to but not including `to`. The caller makes sure that from <= to,
// as the unsigned difference would wrap otherwise.
bool numbers(const std::vector<std::string>& w, std::size_t from, std::size_t to, std::vector<float>* out,
             std::string* error) {
  out->assign(to - from, 0.0f);
  for (std::size_t k = from; k < to; ++k)
    if (!number(w[k], &(*out)[k - from], error)) return false;
  return true;
}

bool refuse(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

// Row-vector rotations: p becomes p x M.
void multiply(const float a[3][3], const float b[3][3], float out[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
}

}  // namespace

bool parseVolume(const std::vector<std::string>& w, VolumeItem* out, std::string* error) {
  const char* usage = "volume NAME box|prism|cylinder|sphere NUMBERS [label TEXT]";
  if (w.size() < 3) return refuse(error, usage);
  *out = VolumeItem{};
  out->name = w[1];
  std::size_t end = w.size();
  // Asking for 5 words keeps `end` at 3 or more after the label is cut off, so the number range
  // from 3 to end never turns negative.
  if (end >= 5 && w[end - 2] == "label") {
    out->label = w[end - 1];
    end -= 2;
  }
  // Catches a label of several words or of none: in "label two words" the word before the last is
  // "two", so nothing was cut off above.
  for (std::size_t k = 3; k < end; ++k)
    if (w[k] == "label") return refuse(error, "a label is one word at the end of the line");
  std::vector<float> n;
  if (!numbers(w, 3, end, &n, error)) return false;
  const std::string& kind = w[2];
  r3dBVOL& s = out->shape;
  if (kind == "box") {
    if (n.size() != 6) return refuse(error, "volume NAME box X0 Y0 Z0 X1 Y1 Z1 [label TEXT]");
    // Equal corners pass, so a box may be flat.
    if (n[0] > n[3] || n[1] > n[4] || n[2] > n[5]) return refuse(error, "the box \"" + w[1] + "\" has a corner past its other");
    s.type = vmrk::kBox;
    s.box = {{n[0], n[1], n[2]}, {n[3], n[4], n[5]}};
  } else if (kind == "prism") {
    // Two heights and then x z pairs, so the count is even: 3 points make 8 numbers. The upper
    // limit keeps the loop below inside the fixed point array.
    if (n.size() < 2 + 2 * 3 || n.size() > 2 + 2 * kR3dPolyCapacity || n.size() % 2 != 0)
      return refuse(error, "volume NAME prism FLOOR CEILING X Z X Z X Z ... (3 to 20 points) [label TEXT]");
    if (n[0] > n[1]) return refuse(error, "the prism \"" + w[1] + "\" has its floor above its ceiling");
    s.type = vmrk::kPrism;
    s.prism.floor = n[0];
    s.prism.ceiling = n[1];
    // Half the numbers less the pair of heights: 8 / 2 - 1 = 3 points.
    s.prism.base.count = static_cast<std::int32_t>(n.size() / 2 - 1);
    for (std::int32_t k = 0; k < s.prism.base.count; ++k) s.prism.base.v[k] = {n[2 + 2 * k], n[3 + 2 * k]};
  } else if (kind == "cylinder") {
    if (n.size() != 5) return refuse(error, "volume NAME cylinder X Y Z RADIUS HEIGHT [label TEXT]");
    if (n[3] <= 0 || n[4] <= 0) return refuse(error, "the cylinder \"" + w[1] + "\" needs a radius and height above 0");
    s.type = vmrk::kCylinder;
    s.cylinder = {{n[0], n[1], n[2]}, n[3], n[4]};
  } else if (kind == "sphere") {
    if (n.size() != 4) return refuse(error, "volume NAME sphere X Y Z RADIUS [label TEXT]");
    if (n[3] <= 0) return refuse(error, "the sphere \"" + w[1] + "\" needs a radius above 0");
    s.type = vmrk::kSphere;
    s.sphere = {{n[0], n[1], n[2]}, n[3]};
  } else {
    return refuse(error, "no volume kind \"" + kind + "\"");
  }
  return true;
}

bool parseMarker(const std::vector<std::string>& w, MarkerItem* out, std::string* error) {
  if (w.size() != 9) return refuse(error, "marker NAME TYPEKEY X Y Z YAW PITCH ROLL");
  *out = MarkerItem{};
  out->name = w[1];
  std::vector<float> n;
  if (!number(w[2], &out->typeKey, error) || !numbers(w, 3, 9, &n, error)) return false;
  out->matrix = markerMatrix(n[0], n[1], n[2], n[3], n[4], n[5]);
  return true;
}

// With row vectors the leftmost matrix acts first, so aboutZ x aboutX x aboutY is roll, pitch,
// yaw. The order matters: with pitch 90 and yaw 90 the z axis goes up to +y and the yaw leaves it
// there, while yaw first would end at +x. Roll 90 alone turns the x axis to +y.
r3dMATR markerMatrix(float x, float y, float z, float yaw, float pitch, float roll) {
  const float toRadians = std::numbers::pi_v<float> / 180.0f;
  const float cy = std::cos(yaw * toRadians), sy = std::sin(yaw * toRadians);
  const float cp = std::cos(pitch * toRadians), sp = std::sin(pitch * toRadians);
  const float cr = std::cos(roll * toRadians), sr = std::sin(roll * toRadians);
  const float aboutZ[3][3] = {{cr, sr, 0}, {-sr, cr, 0}, {0, 0, 1}};
  const float aboutX[3][3] = {{1, 0, 0}, {0, cp, -sp}, {0, sp, cp}};
  const float aboutY[3][3] = {{cy, 0, -sy}, {0, 1, 0}, {sy, 0, cy}};
  float zx[3][3], axes[3][3];
  multiply(aboutZ, aboutX, zx);
  multiply(zx, aboutY, axes);
  // Zeroed first, so the fourth column of the three axis rows stays 0 as a placement needs.
  r3dMATR m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m.m[i][j] = axes[i][j];
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  m.m[3][3] = 1;
  return m;
}

}  // namespace levelc
