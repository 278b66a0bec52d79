#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/gs/path_profile.h"
#include "tools/pathprof/centre_line.h"

// A path profile driven along a centre-line: a sample every 0.081 s of a car
// that keeps to the line at the line's speeds. Every sample has its frame
// and transform heading along the line's tangent (y up), the velocity along
// the tangent, the yaw rate as its angular velocity, the steering a car of
// the wheelbase needs for the line's curvature, all wheels down, boost as
// the spans say, its index and its distance along the samples.
namespace pathprof {

// The most samples a profile may have.
inline constexpr std::size_t kMaxSamples = 100000;

// False with the reason: fewer than 2 points (3 for a closed line), two
// neighbours in one place, or more than kMaxSamples samples.
bool sampleProfile(const CentreLine& line, car_path::PathProfile* out, std::string* error);

// The profile as the bytes of a "RespawnProfile" section, which is also the
// profile file the car compiler takes: a compiled-data image in stream form.
bool profileSection(const car_path::PathProfile& profile, std::vector<std::uint8_t>* out, std::string* error);

}  // namespace pathprof
