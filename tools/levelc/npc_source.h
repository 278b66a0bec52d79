#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A person's or an animal's parameter record as text: "npc KIND MESH" opens
// the block, KIND the record's section type ("NPC", "Seagull", "HidingCar",
// "Dog", "Frog", "StandingFisherman", "SittingFisherman") and MESH its
// meshName; then one field a line by the name its descriptor gives it, up to
// "end": a number for a number field, a name of at most 31 bytes for a name
// field, 12 numbers for a curve, 0 to 8 names for a name list. A field not
// given is 0 (an empty name).
namespace levelc {

struct NpcRecord {
  std::string type;
  std::uint32_t versionWord = 0;
  std::vector<std::uint8_t> bytes;  // the record as its section holds it
  std::uint32_t line = 0;
};

// False with why for a kind that has no record or a mesh name too long.
bool startNpcRecord(const std::string& kind, const std::string& mesh, NpcRecord* out, std::string* why);
// One field line, its words; false with why for a line that cannot be taken.
bool parseNpcField(const std::vector<std::string>& words, NpcRecord* record, std::string* why);

}  // namespace levelc
