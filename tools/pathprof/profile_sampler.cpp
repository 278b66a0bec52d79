/*
 * Samples a smooth curve through the centre-line's points at equal steps of time and packs the
 * result as a section image. Curve measures the line into a table of arc lengths; sampleProfile()
 * walks that length, turns each distance into a span and a parameter, and derives pose,
 * velocities, steering and boost from the curve's position and derivatives there.
 * problemOfPoints() has to pass before a Curve is made, because Curve's span count relies on there
 * being enough points. Geometry is computed in double and stored as float.
 */
#include "tools/pathprof/profile_sampler.h"

#include <algorithm>
#include <cmath>

#include "tools/image_writer/image_writer.h"
#include "tools/scene/scene_writer.h"

namespace pathprof {

namespace {

constexpr float kDegToRad = 0.017453292f;
// Curve steps of each span between two points, for its length table.
constexpr int kSteps = 256;

struct V3 {
  double x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(V3 a) { return std::sqrt(dot(a, a)); }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 unit(V3 a) { return a * (1.0 / length(a)); }

// A Catmull-Rom curve through the points; an open line repeats its ends.
class Curve {
 public:
  // A closed line has one more span than an open one, from the last point back to the first. The
  // table holds the length up to each step, 256 a span plus the leading 0: four points give 1025
  // entries when closed and 769 when open.
  explicit Curve(const CentreLine& line) : line_(line), n_(line.points.size()) {
    spans_ = line.closed ? n_ : n_ - 1;
    table_.push_back(0);
    for (std::size_t i = 0; i < spans_; ++i) {
      V3 last = at(i, 0);
      for (int k = 1; k <= kSteps; ++k) {
        V3 p = at(i, static_cast<double>(k) / kSteps);
        table_.push_back(table_.back() + length(p - last));
        last = p;
      }
    }
  }
  double total() const { return table_.back(); }
  // The span and the curve parameter in it at the arc length.
  void locate(double s, std::size_t* span, double* u) const {
    s = std::clamp(s, 0.0, total());
    // upper_bound finds the first entry beyond s, so s lies between entries k - 1 and k. At the
    // full length there is no such entry, and the clamp below picks the last step, which gives u =
    // 1.
    std::size_t k = static_cast<std::size_t>(std::upper_bound(table_.begin(), table_.end(), s) - table_.begin());
    k = std::clamp<std::size_t>(k, 1, table_.size() - 1);
    double a = table_[k - 1], b = table_[k];
    // Interpolates within the step; a step of no length counts as 0 and avoids dividing by zero.
    // For k = 300 the span is 299 / 256 = 1 and the step in it 43, so halfway through that step u
    // is 43.5 / 256, about 0.17.
    double step = (static_cast<double>((k - 1) % kSteps) + (b > a ? (s - a) / (b - a) : 0.0)) / kSteps;
    *span = (k - 1) / kSteps;
    *u = step;
  }
  V3 at(std::size_t span, double u) const { return eval(span, u, 0); }
  V3 d1(std::size_t span, double u) const { return eval(span, u, 1); }
  V3 d2(std::size_t span, double u) const { return eval(span, u, 2); }
  // Linear in u and not in distance: between points at 10 and 20 m/s it gives 15 at u = 0.5.
  double speed(std::size_t span, double u) const {
    return point(span).speed + (point(span + 1).speed - point(span).speed) * u;
  }

 private:
  const CentrePoint& point(std::size_t i) const { return line_.points[line_.closed ? i % n_ : std::min(i, n_ - 1)]; }
  // The index is signed because span 0 asks for point -1. With four points that is point 3 on a
  // closed line and point 0 on an open one.
  V3 control(std::ptrdiff_t i) const {
    std::ptrdiff_t n = static_cast<std::ptrdiff_t>(n_);
    std::ptrdiff_t k = line_.closed ? ((i % n) + n) % n : std::clamp<std::ptrdiff_t>(i, 0, n - 1);
    const CentrePoint& p = line_.points[static_cast<std::size_t>(k)];
    return {p.x, p.y, p.z};
  }
  // The curve's value or derivative: 0.5 (2 P1 + (P2 - P0) u + (2 P0 - 5 P1 + 4 P2 - P3) u² + (3 P1 - P0 - 3 P2 + P3) u³).
  V3 eval(std::size_t span, double u, int order) const {
    auto i = static_cast<std::ptrdiff_t>(span);
    V3 p0 = control(i - 1), p1 = control(i), p2 = control(i + 1), p3 = control(i + 2);
    V3 b = p2 - p0, c = p0 * 2 - p1 * 5 + p2 * 4 - p3, d = p1 * 3 - p0 - p2 * 3 + p3;
    // At u = 0 this is p1 and at u = 1 it is p2, so the curve passes through the points and
    // neighbouring spans meet.
    if (order == 0) return (p1 * 2 + b * u + c * (u * u) + d * (u * u * u)) * 0.5;
    if (order == 1) return (b + c * (2 * u) + d * (3 * u * u)) * 0.5;
    return (c * 2 + d * (6 * u)) * 0.5;
  }

  // Held by reference, so the CentreLine must outlive the Curve.
  const CentreLine& line_;
  std::size_t n_;
  std::size_t spans_ = 0;
  std::vector<double> table_;
};

math::Vector4 v4(V3 a) { return {static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z), 0}; }

// Rows: the body's x axis (up × forward), up, forward, then the position.
math::Matrix44 placed(V3 right, V3 up, V3 forward, V3 at) {
  return {{{static_cast<float>(right.x), static_cast<float>(right.y), static_cast<float>(right.z), 0},
           {static_cast<float>(up.x), static_cast<float>(up.y), static_cast<float>(up.z), 0},
           {static_cast<float>(forward.x), static_cast<float>(forward.y), static_cast<float>(forward.z), 0},
           {static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(at.z), 1}}};
}

// The end of a span is left out, so spans 0 to 10 and 10 to 20 join without overlapping. Distances
// do not wrap on a closed line; the part of a span beyond its length has no effect.
bool boosting(const CentreLine& line, double s) {
  return std::any_of(line.boosts.begin(), line.boosts.end(), [s](const BoostSpan& b) { return s >= b.from && s < b.to; });
}

bool problemOfPoints(const CentreLine& line, std::string* error) {
  std::size_t least = line.closed ? 3 : 2;
  if (line.points.size() < least) {
    *error = std::string(line.closed ? "a closed" : "an open") + " line has at least " + std::to_string(least) +
             " points";
    return true;
  }
  // A closed line also compares its last point with its first. Only neighbours are compared, so a
  // line may come back to a place later on.
  std::size_t pairs = line.closed ? line.points.size() : line.points.size() - 1;
  for (std::size_t i = 0; i < pairs; ++i) {
    const CentrePoint& a = line.points[i];
    const CentrePoint& b = line.points[(i + 1) % line.points.size()];
    if (a.x == b.x && a.y == b.y && a.z == b.z) {
      *error = "points " + std::to_string(i) + " and " + std::to_string((i + 1) % line.points.size()) +
               " are one place";
      return true;
    }
  }
  return false;
}

}  // namespace

bool sampleProfile(const CentreLine& line, car_path::PathProfile* out, std::string* error) {
  out->entries.clear();
  out->sampleInterval = car_path::PathProfile::kSampleInterval;
  out->mode = line.replay ? car_path::PathProfile::kReplay : car_path::PathProfile::kDrive;
  if (problemOfPoints(line, error)) return false;
  const Curve curve(line);
  const double total = curve.total();
  const double dt = car_path::PathProfile::kSampleInterval;
  // Steering is divided by this angle; readCentreLine() and readCentreLineText() report a
  // maxSteering that is not above 0.
  const double maxSteer = line.maxSteeringDeg * kDegToRad;
  const V3 worldUp{0, 1, 0};
  float distance = 0;
  math::Vector4 previous{0, 0, 0, 0};
  // A closed line leaves out its full length, which is the place of the first sample again; an
  // open one includes it so that its end is sampled.
  for (double s = 0; line.closed ? s < total : s <= total;) {
    // Tested before a sample is added, so kMaxSamples itself is still allowed. The entries are
    // cleared so that no cut-off profile is left behind.
    if (out->entries.count() >= kMaxSamples) {
      out->entries.clear();
      *error = "the line takes more than " + std::to_string(kMaxSamples) + " samples";
      return false;
    }
    std::size_t span;
    double u;
    curve.locate(s, &span, &u);
    const V3 p = curve.at(span, u), d1 = curve.d1(span, u), d2 = curve.d2(span, u);
    const double speed = curve.speed(span, u);
    const V3 forward = unit(d1);
    V3 right = cross(worldUp, forward);
    // Where the line runs straight up or down the cross product vanishes and has no direction, so
    // the x axis stands in; it is at right angles to a vertical forward.
    right = length(right) < 1e-9 ? V3{1, 0, 0} : unit(right);
    // Already of unit length, since forward and right are unit vectors at right angles. With
    // forward along +z, right is +x and up is +y.
    const V3 up = cross(forward, right);
    // Curvature in the ground plane, positive turning right (towards -x of the body).
    const double flat = d1.x * d1.x + d1.z * d1.z;
    // The plane curvature formula, one over the radius: a 50 m bend gives 0.02. Heading along +z
    // and bending towards -x gives a positive value. Where the line is vertical there is no ground
    // direction and the value is 0.
    const double curvature = flat > 1e-12 ? (d1.x * d2.z - d1.z * d2.x) / std::pow(flat, 1.5) : 0.0;
    car_path::ProfileEntryEx e = car_path::newProfileEntry();
    // The axle frame is raised along the world's vertical but the chassis along the body's own up,
    // so on a slope the two are shifted in different directions.
    e.frame = placed(right, up, forward, p + worldUp * line.frameHeight);
    e.transform = placed(right, up, forward, p + up * line.chassisHeight);
    e.linearVelocity = v4(forward * speed);
    // Turning from +z towards -x is a negative rotation about y, hence the sign: 0.02 at 20 m/s
    // gives -0.4 rad/s.
    e.angularVelocity = {0, static_cast<float>(-curvature * speed), 0, 0};
    // The wheel angle that holds the bend, as a fraction of the largest one. With the defaults,
    // curvature 0.02 gives atan(2.6 * 0.02), about 0.052 rad, over 0.524 rad, so about 0.1.
    // Tighter bends than the car can steer stop at 1 or -1.
    e.steering = static_cast<float>(std::clamp(std::atan(line.wheelbase * curvature) / maxSteer, -1.0, 1.0));
    e.boostActive = boosting(line, s) ? 1 : 0;
    e.index = static_cast<std::int32_t>(out->entries.count());
    const math::Vector4 at = e.position();
    if (e.index > 0) {
      // The stored distance adds up straight lines between successive sample positions, so it can
      // differ from s, which is measured along the centre-line itself.
      const float dx = at.x - previous.x, dy = at.y - previous.y, dz = at.z - previous.z;
      distance += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    e.distance = distance;
    previous = at;
    if (!out->entries.pushBack(e)) {
      *error = "no memory for the samples";
      return false;
    }
    // The step below holds s at the full length of an open line, where the loop condition stays
    // true; without this break the end would be sampled over and over.
    if (!line.closed && s >= total) break;
    // The step is the distance covered in one interval at this sample's speed, so samples lie
    // closer together where the car is slower. On an open line the last step is shortened to land
    // on the end.
    s = line.closed ? s + speed * dt : std::min(s + speed * dt, total);
  }
  return true;
}

// The error is written only on failure, which main() relies on: it reports any error text that is
// not empty.
bool profileSection(const car_path::PathProfile& profile, std::vector<std::uint8_t>* out, std::string* error) {
  datacompile::ImageWriter writer;
  writer.add(&profile);
  if (!tools::scene::imageSection(writer, &profile, out)) {
    *error = "the profile cannot be written as an image";
    return false;
  }
  return true;
}

}  // namespace pathprof
