#pragma once

#include <cstdint>

// The load states of a scene file that the common data loader's slots and the
// loading screen's own file go through. Bit 0 marks a settled state, bit 4 a
// working one: a state is always one or the other.
namespace game::load_state {

inline constexpr std::uint32_t kIdle = 0x101;
inline constexpr std::uint32_t kLoading = 0x1010;
inline constexpr std::uint32_t kLoaded = 0x401;
inline constexpr std::uint32_t kUnloading = 0x2010;
inline constexpr std::uint32_t kError = 0x201;

inline constexpr std::uint32_t kSettledBit = 0x1;
inline constexpr std::uint32_t kWorkingBit = 0x10;

// A loader step's time budget: a step runs until it has nothing more to do.
inline constexpr std::uint32_t kStepBudgetMs = 100000;

constexpr bool isSettled(std::uint32_t state) { return (state & kSettledBit) != 0; }
constexpr bool isWorking(std::uint32_t state) { return (state & kWorkingBit) != 0; }

// What a scene loader's idle answer does to the state of its file: finished
// (0) settles a load or an unload, failed (5) turns it into an error, the
// rest leaves it. True when the loader should step again.
struct Transition {
  std::uint32_t state;
  bool step;
};
Transition afterIdleAnswer(std::uint32_t state, std::int32_t answer);

}  // namespace game::load_state
