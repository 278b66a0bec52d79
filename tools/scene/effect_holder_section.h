#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/scene/effect_records.h"

// An "EffectHolder" section (vfx::EffectsHolderData) from its fields by name:
//   name=<effect>            the name the game asks the effects for
//   group=<name>             optional
//   attach=<node>,...        optional: the owner's nodes it plays on (31
//                            characters each at most)
//   systems=<section>,...    optional: the "AnimDirectionalParams" sections of
//                            its particle systems, 8 at most
namespace tools::scene {

struct EffectHolderSection {
  std::vector<std::uint8_t> bytes;
  // The section numbers its particle slots name, as given, and where in the
  // bytes each slot's 32-bit reference goes.
  std::vector<std::uint16_t> systems;
  std::vector<std::uint32_t> referenceAt;
};

inline constexpr const char* kEffectHolderType = "EffectHolder";
inline constexpr std::uint32_t kEffectHolderVersion = 2;

// False with why for a missing name, an unknown or repeated field, a long
// attachment name, a bad section list or more than 8 systems.
bool effectHolderSection(const NamedValues& values, EffectHolderSection* out, std::string* why);

}  // namespace tools::scene
