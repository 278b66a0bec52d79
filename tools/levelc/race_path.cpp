/*
 * Turns the text of a driving path into the image of a race description. parsePolyline reads the
 * positions, and buildGameStat takes them as a closed loop, fills one path entry for each in a
 * heap record and lets the image writer turn that record into section bytes. The places of the lap
 * volume references come last, because they need the record's offset in the finished section. Both
 * functions empty their output first and give the reason in error when they return false.
 */
#include "tools/levelc/race_path.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <sstream>

#include "game/gs/game_stat_data.h"
#include "tools/image_writer/image_writer.h"
#include "tools/scene/scene_writer.h"

namespace levelc {

namespace {

// The whole word must be used up, so "1.5x" is refused. from_chars also reads "inf" and "nan",
// which the last test keeps out of the path.
bool number(const std::string& s, float* out) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && end == s.data() + s.size() && std::isfinite(*out);
}

math::Vector4 minus(const math::Vector4& a, const math::Vector4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 0}; }
math::Vector4 cross(const math::Vector4& a, const math::Vector4& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0};
}
float length(const math::Vector4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
math::Vector4 scaled(const math::Vector4& v, float s) { return {v.x * s, v.y * s, v.z * s, 0}; }

// Rows: right, up, forward, then the position; upright unless the path
// climbs straight up or down.
math::Matrix44 facing(const math::Vector4& at, const math::Vector4& next) {
  // Divides by the distance between the two points, so they must differ; buildGameStat refuses
  // equal neighbours before it calls this.
  math::Vector4 forward = minus(next, at);
  forward = scaled(forward, 1.0f / length(forward));
  math::Vector4 up{0, 1, 0, 0};
  math::Vector4 right = cross(up, forward);
  // With forward along the y axis the cross product vanishes and could not be normalised, so the x
  // axis stands in for right.
  if (length(right) < 1e-6f) right = {1, 0, 0, 0};
  right = scaled(right, 1.0f / length(right));
  up = cross(forward, right);
  return {{{right.x, right.y, right.z, 0}, {up.x, up.y, up.z, 0}, {forward.x, forward.y, forward.z, 0},
           {at.x, at.y, at.z, 1}}};
}

}  // namespace

bool parsePolyline(const std::string& text, std::vector<math::Vector4>* out, std::string* error) {
  out->clear();
  std::istringstream in(text);
  std::uint32_t number_ = 0;
  for (std::string line; std::getline(in, line);) {
    // Blank and comment lines are counted too, so the number in an error is the line's place in
    // the text.
    ++number_;
    std::istringstream words(line.substr(0, line.find('#')));
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    math::Vector4 p{0, 0, 0, 0};
    if (w.size() != 3 || !number(w[0], &p.x) || !number(w[1], &p.y) || !number(w[2], &p.z)) {
      *error = "line " + std::to_string(number_) + ": a position is \"x y z\"";
      return false;
    }
    out->push_back(p);
  }
  return true;
}

bool buildGameStat(const std::vector<math::Vector4>& points, const RaceSource& race, BuiltGameStat* out,
                   std::string* error) {
  *out = BuiltGameStat{};
  if (points.size() < kMinPathEntries) {
    *error = "the path has " + std::to_string(points.size()) + " positions, fewer than " +
             std::to_string(kMinPathEntries);
    return false;
  }
  if (race.lapVolumes.size() > kMaxLapVolumes) {
    *error = "more than " + std::to_string(kMaxLapVolumes) + " lap volumes";
    return false;
  }
  if (race.checkpointEvery == 0) {
    *error = "a checkpoint every 0 entries";
    return false;
  }
  auto record = std::make_unique<gs::GameStatEIData>();
  record->mode = race.mode;
  record->wrongWayDelay = race.wrongWayDelay;
  for (gs::VolHDL& slot : record->lapVolumes.items) slot = {nullptr, -1};
  record->lapVolumeCount = static_cast<std::int32_t>(race.lapVolumes.size());
  float distance = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const math::Vector4& at = points[i];
    // The modulo closes the loop: of 10 points, entry 9 faces point 0. A path that repeats its
    // first point at the end is therefore refused below.
    const math::Vector4& next = points[(i + 1) % points.size()];
    if (length(minus(next, at)) == 0.0f) {
      *error = "positions " + std::to_string(i) + " and " + std::to_string((i + 1) % points.size()) +
               " are one place: the path faces nowhere there";
      return false;
    }
    // Adds the leg from the previous point, so entry 0 has distance 0 and the closing leg from
    // last to first is in no entry.
    if (i > 0) distance += length(minus(at, points[i - 1]));
    car_path::ProfileEntryEx e{};
    e.frame = facing(at, next);
    e.transform = e.frame;
    e.allWheelsOnGround = i % race.checkpointEvery == 0 ? 1 : 0;
    e.index = static_cast<std::int32_t>(i);
    e.distance = distance;
    if (!record->path.entries.pushBack(e)) {
      *error = "no memory for the path";
      return false;
    }
  }
  datacompile::ImageWriter writer;
  writer.add(record.get());
  if (!tools::scene::imageSection(writer, record.get(), &out->section) || out->section.size() < 4) {
    *error = "the race description cannot be written as an image";
    return false;
  }
  // The stream form's first word is the record's offset in the section.
  std::uint32_t root = 0;
  // Puts the word together from its lowest byte up: the bytes 10 01 00 00 in hex give 0x110. The
  // size test above guarantees the four bytes.
  for (int k = 0; k < 4; ++k) root |= std::uint32_t{out->section[k]} << (8 * k);
  for (std::size_t i = 0; i < race.lapVolumes.size(); ++i)
    out->volumeSlotAt.push_back(root + static_cast<std::uint32_t>(
                                           reinterpret_cast<const char*>(&record->lapVolumes.items[i].volume) -
                                           reinterpret_cast<const char*>(record.get())));
  return true;
}

}  // namespace levelc
