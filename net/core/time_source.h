#pragma once

#include <cstdint>

// The microsecond clock of the network layers: timer::getTimeUs unless a test
// puts a clock of its own in its place.
namespace net::core {

using TimeSource = std::uint64_t (*)();

std::uint64_t timeUs();
// Null puts timer::getTimeUs back.
void setTimeSource(TimeSource source);

}  // namespace net::core
