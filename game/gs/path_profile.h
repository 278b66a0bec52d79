#pragma once

#include <cstdint>

#include "core/cstl/bidirectional_list.h"
#include "datacompile/cstl/compiled_list.h"
#include "datacompile/type/describe.h"
#include "math/types/field_traits.h"
#include "math/types/matrix44.h"
#include "math/types/vector4.h"
#include "math/types/vector4_field_traits.h"

// A path profile: a recorded drive along a level, a sample every 0.081 s of
// where the car was, how it moved and how it steered. Computer drivers
// follow profiles; the race description's path is one, and so is the
// level's respawn profile. Matrices are rows: the axes, then the position.
namespace car_path {

struct ProfileEntry {
  static constexpr const char* kRttiName = "car_path::ProfileEntry";
  template <typename F>
  static void fields(F& f) {
    f(&ProfileEntry::frame, &ProfileEntry::transform, &ProfileEntry::linearVelocity, &ProfileEntry::angularVelocity,
      &ProfileEntry::steering, &ProfileEntry::allWheelsOnGround, &ProfileEntry::boostActive, &ProfileEntry::padding);
  }

  math::Vector4 position() const { return {frame.m[3][0], frame.m[3][1], frame.m[3][2], 0.0f}; }

  // The vehicle reference frame at the sample (computeVehicleFrame).
  math::Matrix44 frame;
  // The chassis body's transform; its second row is the up axis.
  math::Matrix44 transform;
  // m/s and rad/s of the chassis.
  math::Vector4 linearVelocity;
  math::Vector4 angularVelocity;
  // The kit's steering input, positive right.
  float steering;
  // 1 when every wheel touched the ground: a place a car may be put back.
  std::uint8_t allWheelsOnGround;
  std::uint8_t boostActive;
  std::uint8_t padding[10];
};

struct ProfileEntryEx : ProfileEntry {
  static constexpr const char* kRttiName = "car_path::ProfileEntryEx";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<ProfileEntry>, &ProfileEntryEx::index, &ProfileEntryEx::visited, &ProfileEntryEx::distance,
      &ProfileEntryEx::padding2);
  }

  // The place in the profile, 0 at the first entry.
  std::int32_t index;
  // Set by a follower the first time it targets the entry.
  std::int32_t visited;
  // Path length from the first entry to here, in metres.
  float distance;
  std::uint32_t padding2;
};

using ProfileList = cstl::BidirectionalList<ProfileEntryEx>;
using ProfileNode = cstl::BidirectionalListStoreItem<ProfileEntryEx>;

struct PathProfile {
  static constexpr const char* kRttiName = "car_path::PathProfile";
  // Every profile the program makes.
  static constexpr float kSampleInterval = 0.081f;
  static constexpr std::int32_t kReplay = 0;
  static constexpr std::int32_t kDrive = 1;
  template <typename F>
  static void fields(F& f) {
    f(&PathProfile::sampleInterval, &PathProfile::mode, &PathProfile::entries, &PathProfile::listStore);
  }

  float sampleInterval;
  // kReplay: the follower replays the samples; kDrive: it drives along them.
  std::int32_t mode;
  ProfileList entries;
  // The compiled list store's own words; nothing reads them.
  std::uint8_t listStore[128];
};

// Identity matrices, zero vectors, no steering, all wheels down, no boost.
ProfileEntryEx newProfileEntry();

// Why a loaded list cannot be walked by its count, or null when it can: its
// count, its links both ways and its two ends agree. An empty list has no ends.
const char* entriesProblem(const ProfileList& list);

}  // namespace car_path
