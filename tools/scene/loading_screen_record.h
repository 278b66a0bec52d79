#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/scene/effect_records.h"

// The loading screen's "LoadingScreen" described record from its two fields
// by name, for sbfpack.
namespace tools::scene {

inline constexpr char kLoadingScreenType[] = "LoadingScreen";

// The section's version word, (layout version << 16) | record size.
std::uint32_t loadingScreenVersion();
// The section's bytes: the record with "flashName" and "movieName" given
// once each, each shorter than its 256-byte field. False with why for a
// missing, unknown, repeated or too long field.
bool loadingScreenSection(const NamedValues& values, std::vector<std::uint8_t>* out, std::string* why);

}  // namespace tools::scene
