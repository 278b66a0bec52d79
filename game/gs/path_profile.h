#pragma once

#include <cstdint>

#include "core/cstl/bidirectional_list.h"
#include "datacompile/cstl/compiled_list.h"
#include "datacompile/type/describe.h"
#include "math/types/field_traits.h"
#include "math/types/matrix44.h"
#include "math/types/vector4.h"
#include "math/types/vector4_field_traits.h"

// A recorded driving path of one lap, as the race description of a level
// holds it: its entries in driving order, each with where a car drives and
// where one is put back on the road.
namespace car_path {

struct ProfileEntry {
  static constexpr const char* kRttiName = "car_path::ProfileEntry";
  template <typename F>
  static void fields(F& f) {
    f(&ProfileEntry::placement, &ProfileEntry::respawn, &ProfileEntry::recorded0, &ProfileEntry::recorded1,
      &ProfileEntry::recordedValue, &ProfileEntry::checkpoint, &ProfileEntry::recordedByte, &ProfileEntry::padding);
  }

  math::Vector4 position() const { return {placement.m[3][0], placement.m[3][1], placement.m[3][2], 0.0f}; }

  // Rows: the axes, then the position.
  math::Matrix44 placement;
  // Rows: the axes (the second is up), then the position.
  math::Matrix44 respawn;
  // What the path recorder keeps for the computer drivers.
  math::Vector4 recorded0;
  math::Vector4 recorded1;
  float recordedValue;
  // Nonzero: a respawn checkpoint.
  std::uint8_t checkpoint;
  std::uint8_t recordedByte;
  std::uint8_t padding[10];
};

struct ProfileEntryEx : ProfileEntry {
  static constexpr const char* kRttiName = "car_path::ProfileEntryEx";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<ProfileEntry>, &ProfileEntryEx::index, &ProfileEntryEx::recordedWord,
      &ProfileEntryEx::distance, &ProfileEntryEx::recordedTail);
  }

  // The place in driving order, 0 at the first entry.
  std::int32_t index;
  std::uint32_t recordedWord;
  // Path length from the start of the lap to here, in world units.
  float distance;
  std::uint32_t recordedTail;
};

using ProfileList = cstl::BidirectionalList<ProfileEntryEx>;
using ProfileNode = cstl::BidirectionalListStoreItem<ProfileEntryEx>;

struct PathProfile {
  static constexpr const char* kRttiName = "car_path::PathProfile";
  template <typename F>
  static void fields(F& f) {
    f(&PathProfile::recordedHead, &PathProfile::entries, &PathProfile::recordedRest);
  }

  // The recorder's own words around the list; the race reads only the list.
  std::uint8_t recordedHead[8];
  ProfileList entries;
  std::uint8_t recordedRest[128];
};

}  // namespace car_path
