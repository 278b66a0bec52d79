// When the local car of a network race turns ghost and starts to leave ghost
// mode, over scripted wrong-way, stuck and contact times.
#include <gtest/gtest.h>

#include <vector>

#include "net/race/ghost_mode_rule.h"

namespace {

using rk7net::GhostModeRule;

// A sixteenth of a second: the sums of the test are exact.
constexpr float kDt = 0.0625f;

struct Script {
  float wrongWay = 0;
  bool stuck = false;
  bool contact = false;
  bool ghost = false;
  bool timedEnd = false;
};

// The frame (from 0) at which the rule first acts, or -1 within the frames.
int firstAction(GhostModeRule& rule, const Script& s, int frames, GhostModeRule::Action* action) {
  for (int i = 0; i < frames; ++i) {
    *action = rule.step(kDt, {s.wrongWay, s.stuck, s.contact, s.ghost, s.timedEnd});
    if (*action != GhostModeRule::kNothing) return i;
  }
  return -1;
}

TEST(GhostModeRuleTest, ScriptedCars) {
  struct Case {
    const char* name;
    Script script;
    int frames;
    int expectedFrame;
    GhostModeRule::Action expected;
  } cases[] = {
      {"0.3 s the wrong way", {0.3f}, 1, 0, GhostModeRule::kGhostOn},
      {"just under 0.3 s the wrong way", {0.29f}, 200, -1, GhostModeRule::kNothing},
      {"the wrong way while a ghost already", {0.5f, false, false, true}, 200, -1, GhostModeRule::kNothing},
      {"5 s stuck", {0, true}, 200, 79, GhostModeRule::kGhostOn},
      {"stuck, but a ghost already with no contact", {0, true, false, true}, 400, -1, GhostModeRule::kNothing},
      {"0.5 s moving with contact as a ghost", {0, false, true, true}, 200, 7, GhostModeRule::kStartTimedEnd},
      {"moving with contact, the timed end running", {0, false, true, true, true}, 200, -1, GhostModeRule::kNothing},
      {"moving without contact as a ghost", {0, false, false, true}, 200, -1, GhostModeRule::kNothing},
      {"moving with contact, no ghost", {0, false, true}, 200, -1, GhostModeRule::kNothing},
  };
  for (const Case& c : cases) {
    GhostModeRule rule;
    GhostModeRule::Action action = GhostModeRule::kNothing;
    EXPECT_EQ(firstAction(rule, c.script, c.frames, &action), c.expectedFrame) << c.name;
    EXPECT_EQ(action, c.expected) << c.name;
  }
}

TEST(GhostModeRuleTest, TheWrongWayClearsTheTimes) {
  GhostModeRule rule;
  for (int i = 0; i < 10; ++i) rule.step(kDt, {0, false, true, true, true});
  EXPECT_GT(rule.movingTime(), 0.0f);
  EXPECT_GT(rule.contactTime(), 0.0f);
  rule.step(kDt, {0.4f, false, true, true, true});
  EXPECT_EQ(rule.movingTime(), 0.0f);
  EXPECT_EQ(rule.contactTime(), 0.0f);
  EXPECT_EQ(rule.slowTime(), 0.0f);
}

// Contact time falls at a third of its rate and not below zero; stopping resets the moving time.
TEST(GhostModeRuleTest, ContactTimeFallsSlowlyAndStoppingRestartsTheMovingTime) {
  GhostModeRule rule;
  for (int i = 0; i < 6; ++i) rule.step(kDt, {0, false, true, true, false});
  EXPECT_EQ(rule.contactTime(), 0.375f);
  for (int i = 0; i < 3; ++i) rule.step(kDt, {0, false, false, true, false});
  EXPECT_FLOAT_EQ(rule.contactTime(), 0.3125f);
  for (int i = 0; i < 100; ++i) rule.step(kDt, {0, false, false, true, false});
  EXPECT_EQ(rule.contactTime(), 0.0f);
  rule.step(kDt, {0, true, false, true, false});
  EXPECT_EQ(rule.movingTime(), 0.0f);
  // A ghost that had contact, then moved on: both times gather again before the timed end.
  GhostModeRule::Action action = GhostModeRule::kNothing;
  EXPECT_EQ(firstAction(rule, {0, false, true, true, false}, 200, &action), 7);
  EXPECT_EQ(action, GhostModeRule::kStartTimedEnd);
  EXPECT_EQ(rule.movingTime(), 0.0f);
  EXPECT_EQ(rule.contactTime(), 0.0f);
}

}  // namespace
