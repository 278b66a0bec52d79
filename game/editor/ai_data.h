#pragma once

#include <cstdint>

#include "datacompile/type/describe.h"
#include "math/types/field_traits.h"
#include "math/types/vector4.h"
#include "math/types/vector4_field_traits.h"

// The editor's AI data as the scene file holds it: named trigger volumes of
// the computer players and the paths between them. The level tools read
// them; the game never does.
namespace editor {

enum VolumeShape : std::uint8_t { kShapeSphere = 0, kShapeBox = 1, kShapePrism = 2 };

struct AIVolumesData {
  static constexpr const char* kRttiName = "editor::AIVolumesData";
  static constexpr std::uint32_t kNameBytes = 32;
  static constexpr std::uint8_t kClassCount = 8;
  template <typename F>
  static void fields(F& f) {
    f(&AIVolumesData::name, &AIVolumesData::position, &AIVolumesData::direction, &AIVolumesData::normal,
      &AIVolumesData::size, &AIVolumesData::number, &AIVolumesData::volumeClass, &AIVolumesData::shape,
      &AIVolumesData::type, &AIVolumesData::subtype, &AIVolumesData::unused);
  }
  // A name of the image ends inside its room.
  static bool check(const AIVolumesData& volume) {
    for (char c : volume.name)
      if (c == 0) return true;
    return false;
  }

  char name[kNameBytes];
  math::Vector4 position;   // the centre; w not read
  math::Vector4 direction;  // w not read
  math::Vector4 normal;     // w not read; normalised when exported
  // Box: half-extents; sphere: x is the radius; prism: width, height and depth.
  math::Vector4 size;
  std::int32_t number;
  std::uint8_t volumeClass;  // 0 to 7: the slot of its manager
  std::uint8_t shape;        // VolumeShape
  std::uint8_t type;
  std::uint8_t subtype;
  std::uint8_t unused[8];
};

struct AIPathData {
  static constexpr const char* kRttiName = "editor::AIPathData";
  template <typename F>
  static void fields(F& f) {
    f(&AIPathData::length, &AIPathData::number, &AIPathData::type, &AIPathData::from, &AIPathData::to,
      &AIPathData::classFrom, &AIPathData::classTo, &AIPathData::padding);
  }

  float length;
  std::int32_t number;
  std::int32_t type;
  std::int32_t from;  // volume numbers
  std::int32_t to;
  std::uint8_t classFrom;
  std::uint8_t classTo;
  std::uint8_t padding[2];
};

}  // namespace editor
