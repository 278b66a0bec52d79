/*
 * Checks the text form of the state files in memory, without starting the service. Formatted state
 * must parse back to the same values, an empty text is a valid empty state, and a refused text
 * leaves no partial result behind.
 */
#include <gtest/gtest.h>

#include "platform/service/state_files.h"

namespace {

using namespace service::detail;

TEST(ServiceStateFiles, WrittenStateReadsBackTheSame) {
  std::vector<AchievementState> achievements = {{"Bronze Champion", true}, {"Race Ace", false}};
  // Covers the largest 64 bit user id, both ends of the 32 bit score, a name with a space and a
  // board without scores. The lowest score is written as a subtraction because 2147483648 does not
  // fit in an int.
  std::vector<BoardState> boards = {
      {"LeaderBoard_0", service::SortMethod::kAscending, service::DisplayType::kNumeric,
       {{18446744073709551615ull, -2147483647 - 1}, {3, 2147483647}}},
      {"LeaderBoard 2", service::SortMethod::kDescending, service::DisplayType::kTimeMilliSeconds, {}},
  };
  std::string reason;
  std::vector<AchievementState> readAchievements;
  ASSERT_TRUE(parseAchievements(formatAchievements(achievements), &readAchievements, &reason)) << reason;
  ASSERT_EQ(readAchievements.size(), 2u);
  EXPECT_EQ(readAchievements[0].name, "Bronze Champion");
  EXPECT_TRUE(readAchievements[0].achieved);
  EXPECT_FALSE(readAchievements[1].achieved);

  std::vector<BoardState> readBoards;
  ASSERT_TRUE(parseLeaderboards(formatLeaderboards(boards), &readBoards, &reason)) << reason;
  ASSERT_EQ(readBoards.size(), 2u);
  EXPECT_EQ(readBoards[1].name, "LeaderBoard 2");
  EXPECT_EQ(readBoards[1].sort, service::SortMethod::kDescending);
  EXPECT_EQ(readBoards[1].display, service::DisplayType::kTimeMilliSeconds);
  ASSERT_EQ(readBoards[0].scores.size(), 2u);
  EXPECT_EQ(readBoards[0].scores[0].user, 18446744073709551615ull);
  EXPECT_EQ(readBoards[0].scores[0].score, -2147483647 - 1);
  EXPECT_EQ(formatLeaderboards(readBoards), formatLeaderboards(boards));
}

TEST(ServiceStateFiles, AnEmptyFileIsAnEmptyState) {
  std::string reason;
  // Both outputs start with an element, so finding them empty shows that parsing clears old
  // content.
  std::vector<AchievementState> achievements{{"x", true}};
  std::vector<BoardState> boards(1);
  EXPECT_TRUE(parseAchievements("", &achievements, &reason));
  EXPECT_TRUE(parseLeaderboards("", &boards, &reason));
  EXPECT_TRUE(achievements.empty());
  EXPECT_TRUE(boards.empty());
}

TEST(ServiceStateFiles, ARefusedFileLeavesNothingHalfRead) {
  std::string reason;
  std::vector<BoardState> boards;
  EXPECT_FALSE(parseLeaderboards("board 1 1 A\nscore 1 5\nboard 1 1 B\nscore 2 x\n", &boards, &reason));
  EXPECT_TRUE(boards.empty());
  EXPECT_EQ(reason, "line 4: bad score");
}

}  // namespace
