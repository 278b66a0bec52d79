// The local game service's state files are read back at every start: any
// bytes must be refused or read, and what is read must write back to itself.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/service/state_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string reason;
  std::vector<service::detail::AchievementState> achievements;
  if (service::detail::parseAchievements(text, &achievements, &reason)) {
    if (service::detail::formatAchievements(achievements) != text) __builtin_trap();
  } else if (reason.empty() || !achievements.empty()) {
    __builtin_trap();
  }
  reason.clear();
  std::vector<service::detail::BoardState> boards;
  if (service::detail::parseLeaderboards(text, &boards, &reason)) {
    // Numbers may be written apart ("007"), so compare after one more round.
    std::string once = service::detail::formatLeaderboards(boards);
    std::vector<service::detail::BoardState> again;
    if (!service::detail::parseLeaderboards(once, &again, &reason)) __builtin_trap();
    if (service::detail::formatLeaderboards(again) != once) __builtin_trap();
  } else if (reason.empty() || !boards.empty()) {
    __builtin_trap();
  }
  reason.clear();
  std::vector<service::detail::PersonaState> personas;
  if (!service::detail::parsePersonas(text, &personas, &reason) && (reason.empty() || !personas.empty()))
    __builtin_trap();
  return 0;
}
