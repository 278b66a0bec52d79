#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/service/service.h"

// The two state files of the local service, small line texts:
//   achievements: "<0|1> <name>\n" per achievement;
//   leaderboards: "board <sort 1|2> <display 1-3> <name>\n", followed by
//                 "score <user id> <score>\n" per entry of that board;
//   personas:     "<user id> <name>\n" per other user the local one knows,
//                 read only (the service never writes it).
// Names are 1 to kMaxNameLength bytes without control characters and appear
// once; numbers are decimal, the user id is not 0; every line ends with a
// line feed, so a cut file is told from a whole one.
namespace service::detail {

struct AchievementState {
  std::string name;
  bool achieved = false;
};

struct BoardScore {
  UserId user = 0;
  std::int32_t score = 0;
};

struct BoardState {
  std::string name;
  SortMethod sort = SortMethod::kAscending;
  DisplayType display = DisplayType::kNumeric;
  std::vector<BoardScore> scores;
};

struct PersonaState {
  UserId user = 0;
  std::string name;
};

bool isValidName(std::string_view name);

// On failure out is empty and reason says which line and why.
bool parseAchievements(std::string_view text, std::vector<AchievementState>* out, std::string* reason);
bool parseLeaderboards(std::string_view text, std::vector<BoardState>* out, std::string* reason);
bool parsePersonas(std::string_view text, std::vector<PersonaState>* out, std::string* reason);
std::string formatAchievements(const std::vector<AchievementState>& achievements);
std::string formatLeaderboards(const std::vector<BoardState>& boards);

}  // namespace service::detail
