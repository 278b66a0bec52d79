/*
 * Turns name and text pairs into the bytes of one effect record. The type name picks a row of
 * kKinds, whose field table gives each field's offset and number form. fill() parses the texts
 * into a zeroed struct through that table, insists on each listed field exactly once, and lets an
 * ImageWriter turn the struct into section bytes. Failures leave through the comma form "return
 * *why = ..., false", which sets the reason and yields false.
 */
#include "tools/scene/effect_records.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "game/effects/sparks_settings.h"
#include "game/effects/trail_data.h"
#include "tools/scene/scene_writer.h"

namespace tools::scene {

namespace {

// Both forms store exactly four bytes at offset, so a member listed in a table must be 32 bits
// wide and its count flag must match its type.
struct Field {
  const char* name;
  std::size_t offset;
  bool count;  // a whole number of 32 bits, else a float
};

using Sparks = game::sparks::SparksSettings;
using Trail = trail::TrailData;

const Field kSparkFields[] = {
    {"SparkVelocity", offsetof(Sparks, SparkVelocity), false},
    {"MinScale", offsetof(Sparks, MinScale), false},
    {"MaxScale", offsetof(Sparks, MaxScale), false},
    {"ScaleVelocity", offsetof(Sparks, ScaleVelocity), false},
    {"TimeLeft", offsetof(Sparks, TimeLeft), false},
    {"Spread", offsetof(Sparks, Spread), false},
    {"PositionSpread", offsetof(Sparks, PositionSpread), false},
    {"MinCollisionSpeed", offsetof(Sparks, MinCollisionSpeed), false},
    {"MaxCollisionSpeed", offsetof(Sparks, MaxCollisionSpeed), false},
    {"ReflectAngle", offsetof(Sparks, ReflectAngle), false},
    {"MaxSparksOnCollision", offsetof(Sparks, MaxSparksOnCollision), true},
};

// maxCount and trailsOnFrame are floats here despite their names, so "2.5" is accepted for them.
const Field kTrailFields[] = {
    {"delay", offsetof(Trail, delay), false},           {"alphaSpeed", offsetof(Trail, alphaSpeed), false},
    {"maxCount", offsetof(Trail, maxCount), false},     {"maxAlpha", offsetof(Trail, maxAlpha), false},
    {"trailsOnFrame", offsetof(Trail, trailsOnFrame), false}, {"colorR", offsetof(Trail, colorR), false},
    {"colorG", offsetof(Trail, colorG), false},         {"colorB", offsetof(Trail, colorB), false},
};

// The fields pointer also tells effectRecordSection() which struct to fill. A new kind with fields
// needs its own table and its own branch there; a null table marks a stub.
struct Kind {
  const char* type;
  std::uint32_t version;
  const Field* fields;
  std::size_t fieldCount;
};

// The versions the importers read.
const Kind kKinds[] = {
    {"SparksManagerExporter", 5, kSparkFields, std::size(kSparkFields)},
    {"Trail", 10, kTrailFields, std::size(kTrailFields)},
    {"VfxStub", 2, nullptr, 0},
};

const Kind* kindOf(const std::string& type) {
  for (const Kind& k : kKinds)
    if (type == k.type) return &k;
  return nullptr;
}

bool setField(const Field& f, const std::string& text, std::byte* record, std::string* why) {
  const char* end = text.data() + text.size();
  if (f.count) {
    std::uint32_t v = 0;
    auto [at, ec] = std::from_chars(text.data(), end, v);
    // Comparing at with end refuses trailing characters: "12x" parses as 12 but stops at the x. A
    // sign, an empty text or a value over 32 bits sets ec.
    if (ec != std::errc() || at != end) return *why = std::string(f.name) + ": \"" + text + "\" is not a count", false;
    std::memcpy(record + f.offset, &v, sizeof v);
    return true;
  }
  float v = 0;
  auto [at, ec] = std::from_chars(text.data(), end, v);
  // from_chars also reads "inf" and "nan", so these need the separate isfinite test.
  if (ec != std::errc() || at != end || !std::isfinite(v))
    return *why = std::string(f.name) + ": \"" + text + "\" is not a number", false;
  std::memcpy(record + f.offset, &v, sizeof v);
  return true;
}

// T must be the struct whose offsets kind.fields holds, since setField() writes into it by bare
// offset.
template <typename T>
bool fill(const Kind& kind, const NamedValues& values, std::vector<std::uint8_t>* out, std::string* why) {
  T record{};
  std::vector<bool> given(kind.fieldCount, false);
  for (const auto& [name, text] : values) {
    std::size_t i = 0;
    while (i < kind.fieldCount && name != kind.fields[i].name) ++i;
    if (i == kind.fieldCount)
      return *why = std::string("a \"") + kind.type + "\" record has no field \"" + name + "\"", false;
    if (given[i]) return *why = "the field \"" + name + "\" is given twice", false;
    given[i] = true;
    if (!setField(kind.fields[i], text, reinterpret_cast<std::byte*>(&record), why)) return false;
  }
  for (std::size_t i = 0; i < kind.fieldCount; ++i)
    if (!given[i]) return *why = std::string("the field \"") + kind.fields[i].name + "\" is missing", false;
  datacompile::ImageWriter writer;
  writer.add(&record);
  if (!imageSection(writer, &record, out))
    return *why = std::string("the \"") + kind.type + "\" record cannot be written", false;
  return true;
}

}  // namespace

bool isEffectRecord(const std::string& type, std::uint32_t* version) {
  const Kind* kind = kindOf(type);
  if (kind && version) *version = kind->version;
  return kind != nullptr;
}

bool effectRecordSection(const std::string& type, const NamedValues& values, std::vector<std::uint8_t>* out,
                         std::string* why) {
  const Kind* kind = kindOf(type);
  if (!kind) return *why = "\"" + type + "\" sections hold no effect record", false;
  out->clear();
  // The table's address decides T, which keeps the struct and its offsets paired.
  if (kind->fields == kSparkFields) return fill<Sparks>(*kind, values, out, why);
  if (kind->fields == kTrailFields) return fill<Trail>(*kind, values, out, why);
  // A stub succeeds with out left empty by the clear above.
  if (!values.empty()) return *why = "a \"" + type + "\" section has no fields", false;
  return true;
}

}  // namespace tools::scene
