/*
 * Checks how pieces of mixed types become one message text, first through the bounded string
 * concatenation, then through the message stream and Print of an output whose Write records the
 * result. A stream gathers pieces until the end manipulator, which delivers them as one message.
 * The level name lookup is tested in both directions.
 */
#include "core/vel/output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/vel/concat.h"

namespace {

struct Recorder : vel::OUTPUT {
  std::vector<std::pair<std::uint32_t, std::string>> messages;
  void Write(std::uint32_t level, const char* text) override { messages.emplace_back(level, text); }
};

TEST(ConcatTest, TextThatDoesNotFitIsSkippedWhole) {
  char buffer[10];
  // "abc" leaves 7 of the 10 bytes, too few for eight digits, yet "xy" after them still fits.
  EXPECT_STREQ(vel::concatStrings(buffer, 10, "abc", "12345678", "xy"), "abcxy");
  EXPECT_STREQ(vel::concatStrings(buffer, 10, nullptr, "", "a"), "a");
  EXPECT_STREQ(vel::concatStrings(buffer, 10, "n=", 42, "!", nullptr), "n=42!");
  char wide[64];
  EXPECT_STREQ(vel::concatStrings(wide, 64, "f=", 1.5f, " g=", 2.0f, ""), "f=1.500000 g=2.000000");
}

TEST(MessageStreamTest, AppendersAndHexManipulator) {
  Recorder out;
  // hex holds for one number: the first 255 prints as 0x000000FF, the second as 255.
  out.Message(vel::MSG_ERROR) << "a" << vel::OUTPUT::MessageStream::hex << 255 << " " << 255 << " " << true << " "
                              << static_cast<const char*>(nullptr) << " " << 1.25 << vel::OUTPUT::MessageStream::end;
  ASSERT_EQ(out.messages.size(), 1u);
  EXPECT_EQ(out.messages[0].first, vel::MSG_ERROR);
  EXPECT_EQ(out.messages[0].second, "a0x000000FF 255 true NULL 1.250");
  // Detached after end: further appends go nowhere.
  out.Message(vel::MSG_INFO);
  EXPECT_EQ(out.messages.size(), 1u);
}

TEST(MessageStreamTest, PieceThatDoesNotFitIsDropped) {
  Recorder out;
  std::string big(4090, 'x');
  // 4090 and 10 characters make 4100; the second piece is left out whole, not cut.
  out.Message(vel::MSG_INFO) << big.c_str() << "0123456789" << vel::OUTPUT::MessageStream::end;
  ASSERT_EQ(out.messages.size(), 1u);
  EXPECT_EQ(out.messages[0].second, big);
}

TEST(OutputTest, PrintVariants) {
  Recorder out;
  out.Print(vel::MSG_WARNING, "a", "b", nullptr, "c");
  out.Print(vel::MSG_WARNING, "x", 1, "y", 2, "z", 3, "w");
  ASSERT_EQ(out.messages.size(), 2u);
  EXPECT_EQ(out.messages[0].second, "abc");
  EXPECT_EQ(out.messages[1].second, "x1y2z3w");
}

TEST(LevelTest, NamesParseWithoutCase) {
  EXPECT_EQ(vel::logLevelFromName("debug"), vel::MSG_DEBUG);
  EXPECT_EQ(vel::logLevelFromName("FATAL"), vel::MSG_FATAL);
  // Empty, null and unknown names share the result MSG_LOG_MAX.
  EXPECT_EQ(vel::logLevelFromName(""), vel::MSG_LOG_MAX);
  EXPECT_EQ(vel::logLevelFromName(nullptr), vel::MSG_LOG_MAX);
  EXPECT_EQ(vel::logLevelFromName("Verbose"), vel::MSG_LOG_MAX);
  EXPECT_STREQ(vel::logLevelName(vel::MSG_REPORT), "Report");
}

}  // namespace
