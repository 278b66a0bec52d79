/*
 * Turns lines of text into an AnimDirectionalParams record and then into the bytes of a scene
 * section. parse() finds plain fields and curves through tables of member pointers, has a branch
 * each for tintColor, playMode and frame, and checks the record as a whole once the lines are
 * read. The record holds bare pointers to samples, curves and frames that the ParticleText object
 * owns, so params is good only as long as that object lives. writeSection() comes after a
 * successful parse(), since the frame pointer is set in its last step.
 */
#include "tools/particles/particle_text.h"

#include <cmath>
#include <cstring>
#include <locale>
#include <sstream>

#include "datacompile/type/compiled_type.h"
#include "tools/image_writer/image_writer.h"
#include "tools/scene/scene_writer.h"

namespace tools::particles {

namespace {

using Params = part::AnimDirectionalParams;
using Curve = math::spline::UniformSpline* Params::*;

// A name paired with a member pointer, so that one loop in parse() can set whichever field the
// line names.
struct IntField {
  const char* name;
  std::int32_t Params::*field;
};
struct FloatField {
  const char* name;
  float Params::*field;
};
struct CurveField {
  const char* name;
  Curve field;
};

// A whole-number field can be set from text only if it is listed here; a name found in no table
// and no branch of parse() is an unknown line.
constexpr IntField kInts[] = {
    {"followEmitter", &Params::followEmitter}, {"scaleWithTransform", &Params::scaleWithTransform},
    {"maxParticles", &Params::maxParticles},   {"randomSpinDirection", &Params::randomSpinDirection},
    {"alignToVelocity", &Params::alignToVelocity}, {"atlasColumns", &Params::atlasColumns},
    {"atlasRows", &Params::atlasRows},         {"useFixedStep", &Params::useFixedStep},
    {"additiveBlend", &Params::additiveBlend}, {"fixedDepth", &Params::fixedDepth},
};
constexpr FloatField kFloats[] = {
    {"followFactor", &Params::followFactor},   {"sizeScaleMin", &Params::sizeScaleMin},
    {"sizeScaleMax", &Params::sizeScaleMax},   {"speedScale", &Params::speedScale},
    {"speedRandom", &Params::speedRandom},     {"emissionScale", &Params::emissionScale},
    {"drawDepthMin", &Params::drawDepthMin},   {"drawDepthMax", &Params::drawDepthMax},
    {"lifetime", &Params::lifetime},           {"quadWidth", &Params::quadWidth},
    {"quadHeight", &Params::quadHeight},       {"lifetimeRandom", &Params::lifetimeRandom},
    {"spreadAngleA", &Params::spreadAngleA},   {"spreadAngleB", &Params::spreadAngleB},
    {"gravity", &Params::gravity},             {"spinSpeed", &Params::spinSpeed},
    {"spinSpeedRandom", &Params::spinSpeedRandom}, {"atlasFrameRate", &Params::atlasFrameRate},
    {"fixedStep", &Params::fixedStep},         {"duration", &Params::duration},
    {"shaderValue", &Params::shaderValue},     {"playStart", &Params::playStart},
    {"playEnd", &Params::playEnd},
};
constexpr CurveField kCurves[] = {
    {"emissionRateCurve", &Params::emissionRateCurve}, {"speedCurve", &Params::speedCurve},
    {"alphaCurve", &Params::alphaCurve},               {"redCurve", &Params::redCurve},
    {"greenCurve", &Params::greenCurve},               {"blueCurve", &Params::blueCurve},
    {"sizeCurve", &Params::sizeCurve},                 {"accelerationCurve", &Params::accelerationCurve},
};
// The curves that must share one sample count. emissionRateCurve and speedCurve are left out and
// may have lengths of their own.
constexpr Curve kLifeCurves[] = {&Params::redCurve,  &Params::greenCurve, &Params::blueCurve,
                                 &Params::alphaCurve, &Params::sizeCurve,  &Params::accelerationCurve};
// Where the record keeps a section's offset for the importer to resolve.
constexpr std::size_t kImageStart = 16;

// Takes the next word of the line and gives false when there is none or when it is not wholly a
// number. Hexadecimal goes through an unsigned 64-bit integer, so 0xFF8040FF arrives as exactly
// 4286595327, which a double holds without rounding.
bool number(std::istringstream& in, double* out) {
  std::string word;
  if (!(in >> word)) return false;
  const char* s = word.c_str();
  char* end = nullptr;
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X'))
    *out = static_cast<double>(std::strtoull(s, &end, 16));
  else {
    std::istringstream w(word);
    // A new stream takes the program's global locale, which might expect a decimal comma; the
    // classic one reads "1.5" the same everywhere.
    w.imbue(std::locale::classic());
    // The word must be used up: "1.5x" leaves the x behind and is refused.
    if (!(w >> *out) || !(w >> std::ws).eof()) return false;
    return std::isfinite(*out);
  }
  return end && *end == 0;
}

}  // namespace

// With both counts at 1, a text with a single frame needs neither atlas line.
ParticleText::ParticleText() { params.atlasColumns = params.atlasRows = 1; }

// Nothing is cleared at the start, so an object takes one text: frames of a second would be added
// to those of the first. A repeated number or curve line replaces the earlier value, while each
// frame line adds a frame. After a failure params keeps what the lines before it set.
bool ParticleText::parse(const std::string& text, const std::string& file, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  int at = 0;
  auto fail = [&](const std::string& problem) {
    *error = file + ":" + std::to_string(at) + ": " + problem;
    return false;
  };
  while (std::getline(lines, line)) {
    ++at;
    // Without a '#', find() gives npos and substr() keeps the whole line.
    std::istringstream in(line.substr(0, line.find('#')));
    std::string key;
    if (!(in >> key)) continue;
    double v = 0;
    bool done = false;
    for (const IntField& f : kInts)
      if (key == f.name) {
        // The range is tested while the value is still a double, because casting one that does not
        // fit an int32 is undefined. "1e3" passes as 1000; 1.5 does not.
        if (!number(in, &v) || v != std::trunc(v) || std::fabs(v) > 2147483647 || !(in >> std::ws).eof())
          return fail(key + " takes a whole number");
        params.*f.field = static_cast<std::int32_t>(v);
        done = true;
      }
    for (const FloatField& f : kFloats)
      if (key == f.name) {
        if (!number(in, &v) || !(in >> std::ws).eof()) return fail(key + " takes a number");
        params.*f.field = static_cast<float>(v);
        done = true;
      }
    for (const CurveField& f : kCurves)
      if (key == f.name) {
        // Samples and spline are separate heap objects, so when samples_ and curves_ grow only the
        // owning pointers move, and the raw pointers in the spline and in params stay valid.
        auto values = std::make_unique<std::vector<float>>();
        while (number(in, &v)) values->push_back(static_cast<float>(v));
        if (!in.eof() || values->empty()) return fail(key + " takes its samples");
        auto curve = std::make_unique<math::spline::UniformSpline>();
        curve->count = static_cast<std::uint32_t>(values->size());
        curve->values = values->data();
        params.*f.field = curve.get();
        samples_.push_back(std::move(values));
        curves_.push_back(std::move(curve));
        done = true;
      }
    if (done) continue;
    if (key == "tintColor") {
      // The limits are those of 32 unsigned bits, tested before the cast: 0x1FFFFFFFF is refused
      // and not cut down.
      if (!number(in, &v) || v < 0 || v > 4294967295.0 || !(in >> std::ws).eof())
        return fail("tintColor takes a colour 0xAARRGGBB");
      params.tintColor = static_cast<std::uint32_t>(v);
    } else if (key == "playMode") {
      std::string name, extra;
      if (!(in >> name) || (in >> extra)) return fail("playMode takes a name");
      params.playMode = part::playModeByName(name.c_str());
    } else if (key == "frame") {
      // Starts at zero, so a frame given with four numbers has zero margins.
      double f[8] = {};
      int n = 0;
      while (n < 8 && number(in, &f[n])) ++n;
      if ((n != 4 && n != 8) || !(in >> std::ws).eof()) return fail("frame takes x, y, width, height and maybe four margins");
      frames_.push_back({float(f[0]), float(f[1]), float(f[2]), float(f[3]), float(f[4]), float(f[5]), float(f[6]),
                         float(f[7])});
    } else {
      return fail("unknown line \"" + key + "\"");
    }
  }
  at = 0;
  // redCurve sets the length the others are held to. If it is missing, the loop below fails on its
  // null pointer first.
  std::uint32_t length = params.redCurve ? params.redCurve->count : 0;
  for (Curve c : kLifeCurves)
    if (!(params.*c) || (params.*c)->count != length) return fail("the six life curves need one length");
  // The signs are tested before the casts, where a negative count would become a huge one. Two
  // columns and one row need exactly two frames.
  if (params.atlasColumns <= 0 || params.atlasRows <= 0 ||
      frames_.size() != std::size_t(params.atlasColumns) * std::size_t(params.atlasRows))
    return fail("atlasColumns x atlasRows frames are needed");
  // Taken only after the last push_back, since a growing vector moves its elements.
  params.atlasFrames = frames_.data();
  return true;
}

bool ParticleText::writeSection(std::uint32_t textureReference, std::vector<std::uint8_t>* out,
                                std::string* error) const {
  datacompile::ImageWriter writer;
  writer.add(&params);
  // The frames are added with their count, which the atlasFrames pointer in the record does not
  // carry.
  writer.add(frames_.data(), frames_.size());
  if (!scene::imageSection(writer, &params, out)) {
    *error = "the particle record's image cannot be written";
    return false;
  }
  // The offset counts from the start of the image, which lies kImageStart bytes into the section.
  // The check covers the full width of the slot: with 8-byte pointers, offset 80 needs a section
  // of at least 16 + 80 + 8 = 104 bytes.
  std::int64_t at = writer.offsetOf(&params.texture);
  if (at < 0 || kImageStart + static_cast<std::size_t>(at) + sizeof(std::uintptr_t) > out->size()) {
    *error = "the particle record's texture slot is not in its image";
    return false;
  }
  // The importer binds the slot to the texture of the section it names.
  std::uintptr_t stored = textureReference;
  // The reference is widened to pointer size so that every byte of the slot is overwritten, and
  // copied bytewise because the section is a plain byte vector.
  std::memcpy(out->data() + kImageStart + static_cast<std::size_t>(at), &stored, sizeof stored);
  return true;
}

}  // namespace tools::particles
