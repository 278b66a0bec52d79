// The player's input controller over SDL headless: the four layouts' bindings
// from keys, a game controller and a wheel, throttle and steering, the
// automatic reverse, air rotation, boost, the finish spin-out, the script
// operations and tuning by name, and the demo car driven by arrow keys.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gfx/tex/texture_item_importer.h"
#include "input/inp/event_key.h"
#include "math/random/random.h"
#include "vehicle/tests/vehicle_input_fixture.h"

namespace {

using namespace vehicletest;
using Slot = game::VehicleInputController::Slot;

// The layouts' slots 0 to 13 for each layout and variant, separated by "|":
// the identifiers whose OR a slot is, then for the air roll slots outside
// variant 1 "+ a & b", the OR of a AND the OR of b. Slots 5 and 6 take the
// rising edge of their list.
struct LayoutRow {
  int layout, variant;
  // In the first row, cell 0 "23 5 38 23" turns slot 0 on for 23, 5 or 38; the repeated 23 changes
  // nothing. Cell 10 "34 + 21 4 & 9 17" turns slot 10 on for 34 alone, or for 21 or 4 held
  // together with 9 or 17.
  const char* slots;
};
// Each pair of a layout 0 to 3 and a variant 0 to 2 has one row of 14 cells. The key test and the
// wheel test both walk the whole table, so a changed binding needs its cell changed here for both.
constexpr LayoutRow kLayoutRows[] = {
    {0, 0, "23 5 38 23|24 2 19 39 24|25 9 17|26 10 18|28 21 4|30 20 20|35 0|29 1 22|31 7 15|32 8 16|34 + 21 4 & 9 17|33 + 21 4 & 10 18|25 9 17|26 10 18"},
    {0, 1, "23 5 38 7|24 2 19 39 8|25 9 17|26 10 18|28 21 6|30 20 4|35 0|29 1 22|31 31 15|32 32 16|17 34|18 33|25 9 17|26 10 18"},
    {0, 2, "23 5 38 23|24 2 19 39 24|25 9 17|26 10 18|28 21 4|30 20 20|35 0|29 1 22|31 7 15|32 8 16|34 + 21 4 & 9 17|33 + 21 4 & 10 18|25 9 17|26 10 18"},
    {1, 0, "23 5 38 23|24 2 2 39 24|25 9 17|26 10 18|30 22 4|29 21 21|35 0|28 1 20|31 7 15|32 8 16|34 + 22 4 & 9 17|33 + 22 4 & 10 18|25 9 17|26 10 18"},
    {1, 1, "23 5 40 7|24 2 2 41 8|25 9 17|26 10 18|30 21 6|29 20 4|35 0|28 1 22|31 15|32 16|17 34|18 33|25 9 17|26 10 18"},
    {1, 2, "23 5 38 23|24 2 19 39 24|25 9 17|26 10 18|30 22 4|29 21 21|35 0|28 1 20|31 7 15|32 8 16|34 + 22 4 & 9 17|33 + 22 4 & 10 18|25 9 17|26 10 18"},
    {2, 0, "34 5 38 34|36 4 19 39 36|25 9 17|26 10 18|28 22|30 20 20|35 0|29 2 2|23 7 15|24 8 16|37 + 22 & 9 17|31 + 22 & 10 18|25 9 17|26 10 18"},
    {2, 1, "34 4 38 7|36 1 21 39 8|25 9 17|26 10 18|28 19|30 22 5|35 0|29 2 2|23 15|24 16|17 37|18 31|25 9 17|26 10 18"},
    {2, 2, "34 5 38 34|36 4 19 39 36|25 9 17|26 10 18|28 22|30 20 20|35 0|29 2 21|23 7 15|24 8 16|37 + 22 & 9 17|31 + 22 & 10 18|25 9 17|26 10 18"},
    {3, 0, "31 5 20 38 31|32 4 21 39 32|34 9 17|33 10 18|28 19|30 22 22|35 0|29 2|23 7 15|24 8 16|25 + 19 & 9 17|26 + 19 & 10 18|34 9 17|33 18"},
    {3, 1, "31 4 20 40 7|32 1 21 41 8|34 9 17|33 10 18|28 19|30 22 5|35 0|29 2|23 15|24 16|17 25|18 26|34 9 17|33 18"},
    {3, 2, "31 5 20 38 31|32 4 21 39 32|34 9 17|33 10 18|28 19|30 22 22|35 0|29 2|23 7 15|24 8 16|25 + 19 & 9 17|26 + 19 & 10 18|34 9 17|33 18"},
};

// One parsed cell. A single identifier in any turns the slot on; andA and andB are the two sides
// of the air roll's pair and stay empty when the cell has no "+". They are vectors because the
// test presses the first identifier of each side.
struct SlotKeys {
  std::set<int> any;
  std::vector<int> andA, andB;
};

// Reading stops at the first thing that is not a number, so the caller has to cut the text at "+"
// and "&" beforehand. Empty text gives an empty list.
std::vector<int> numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<int> out;
  for (int n; in >> n;) out.push_back(n);
  return out;
}

std::vector<SlotKeys> parseSlots(const char* text) {
  std::vector<SlotKeys> slots;
  std::istringstream in(text);
  for (std::string cell; std::getline(in, cell, '|');) {
    SlotKeys k;
    // Without a "+" the position is npos and substr(0, plus) below takes the whole cell. In "34 +
    // 21 4 & 9 17" plus is 3 and amp is 10, which gives any {34}, andA {21, 4} and andB {9, 17}. A
    // cell with "+" must have its "&" too.
    std::size_t plus = cell.find('+'), amp = cell.find('&');
    for (int n : numbers(cell.substr(0, plus))) k.any.insert(n);
    if (plus != std::string::npos) {
      k.andA = numbers(cell.substr(plus + 1, amp - plus - 1));
      k.andB = numbers(cell.substr(amp + 1));
    }
    slots.push_back(k);
  }
  return slots;
}

// An unbound slot is null and is left out like an inactive one, so a test that cares about the
// difference has to look at slot() itself.
std::set<int> activeSlots(const game::VehicleInputController& c) {
  std::set<int> out;
  for (int i = 0; i < game::VehicleInputController::kSlots; ++i)
    if (c.slot(i) && c.slot(i)->isActive()) out.insert(i);
  return out;
}

// Sets are compared as text so that a failure prints the slot numbers. The set is ordered, so
// equal sets give equal text: {0, 25} becomes "0 25 ".
std::string text(const std::set<int>& s) {
  std::string out;
  for (int i : s) out += std::to_string(i) + " ";
  return out;
}

// Slots that stay on while their key is held. 5 and 6 are missing because they are on for the
// press alone.
constexpr int kLevelSlots[] = {0, 1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13};

using InputLayoutTest = InputControllerTest;

// Each identifier pressed alone on the keyboard or the game controller: on the
// press the slots that list it, their rising edges and what is derived from
// them; on the release the falling edges.
TEST_F(InputLayoutTest, EachKeyActivatesExactlyTheSlotsItsLayoutLists) {
  for (const LayoutRow& row : kLayoutRows) {
    SCOPED_TRACE("layout " + std::to_string(row.layout) + " variant " + std::to_string(row.variant));
    game::activateControllerLayout(player, row.layout, row.variant);
    // A new layout only marks the bindings as pending; they are rebuilt by the next read. The
    // further reads let edges from the change pass before slots are compared.
    read(3);
    std::vector<SlotKeys> slots = parseSlots(row.slots);
    ASSERT_EQ(slots.size(), 14u);
    for (int i = 0; i < game::VehicleInputController::kSlots; ++i) {
      // Slots 16 to 20 must be null under every row here, and all others must be bound.
      bool unbound = i >= 16 && i <= 20;
      EXPECT_EQ(input->slot(i) == nullptr, unbound) << "slot " << i;
    }
    // The table also lists identifiers from 38 up. Those are covered by the wheel test below.
    for (int id = 0; id < 38; ++id) {
      SCOPED_TRACE("identifier " + std::to_string(id));
      std::set<int> expected;
      for (int s : kLevelSlots)
        if (slots[s].any.count(id)) expected.insert(s);
      // The first read after a press is the rising edge, so 5 and 6 are expected like the held
      // slots. They are absent from the released set because a release does not raise them.
      for (int s : {5, 6})
        if (slots[s].any.count(id)) expected.insert(s);
      auto has = [&](int s) { return expected.count(s) > 0; };
      bool air = false;
      // Any of the air slots 8 to 13 raises 14, and its release raises 15. In the first row
      // identifier 9 is in cells 2 and 12, so 2, 12 and 14 are expected on the press and 15 on the
      // release.
      for (int s = 8; s <= 13; ++s) air = air || has(s);
      if (air) expected.insert(14);
      if (has(0) && has(7) && !has(1)) expected.insert(21);
      // Slot 23 needs both pedals and a steering side at once; 24 is its falling edge.
      bool bothPedals = has(0) && has(1);
      if (bothPedals && (has(2) || has(3))) expected.insert(23);
      // Slot 25 follows either pedal and 27 the throttle alone. In the first row identifier 23 is
      // in cell 0 only, so its press gives 0, 25 and 27, and its release gives 26.
      if (has(0) || has(1)) expected.insert(25);
      if (has(0)) expected.insert(27);
      std::set<int> released;
      if (air) released.insert(15);
      if (has(0) && has(7)) released.insert(22);
      if (expected.count(23)) released.insert(24);
      if (has(0) || has(1)) released.insert(26);

      rig.press(id, true);
      read();
      EXPECT_EQ(text(activeSlots(*input)), text(expected)) << "pressed";
      rig.press(id, false);
      read();
      EXPECT_EQ(text(activeSlots(*input)), text(released)) << "released";
      // Falling edges last for one read, so after two more nothing may be left on, or it would
      // show up under the next identifier.
      read(2);
      EXPECT_TRUE(activeSlots(*input).empty());
    }
    // The air roll's other half: a key of each side together.
    for (int s : {10, 11}) {
      // The rows of variant 1 have no pair in these cells and are passed over.
      if (slots[s].andA.empty()) continue;
      SCOPED_TRACE("slot " + std::to_string(s));
      rig.press(slots[s].andA[0], true);
      rig.press(slots[s].andB[0], true);
      read();
      EXPECT_TRUE(on(s));
      rig.press(slots[s].andA[0], false);
      rig.press(slots[s].andB[0], false);
      read(3);
      EXPECT_FALSE(on(s));
    }
  }
}

class WheelLayoutTest : public InputControllerTest {
 protected:
  void SetUp() override {
    // Set ahead of the base SetUp, so that the wheel is already chosen when the base prepares the
    // input.
    stick = InputRig::kWheel;
    InputControllerTest::SetUp();
  }
};

// A wheel drives the pedal channels 70 to 73 from one pedal axis, so one of
// 71 and 72 is always on; its wheel gives 74 and 75 beside 23 and 24.
TEST_F(WheelLayoutTest, TheWheelsChannelsActivateTheSlotsTheirIdentifiersAreIn) {
  struct Case {
    Sint16 x, y, rz;
    // The identifiers expected to be on at this wheel and pedal position. A slot is expected on
    // when at least one of them is in its cell.
    std::vector<int> held;
  } cases[] = {
      {0, 32767, 0, {38}},         {0, 32767, -32768, {38, 40}},       {0, 32767, 32767, {41}},
      {0, -32768, 32767, {39, 41}}, {-32768, 32767, 32767, {42, 41, 9}}, {32767, 32767, 32767, {43, 41, 10}},
  };
  for (const LayoutRow& row : kLayoutRows) {
    SCOPED_TRACE("layout " + std::to_string(row.layout) + " variant " + std::to_string(row.variant));
    game::activateControllerLayout(player, row.layout, row.variant);
    std::vector<SlotKeys> slots = parseSlots(row.slots);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::PrintToString(c.held));
      rig.wheel(c.x, c.y, c.rz);
      // Two reads bring in the new axis values and let edges pass; the loop below looks at held
      // slots alone.
      read(2);
      for (int s : kLevelSlots) {
        bool expected = false;
        for (int id : c.held) expected = expected || slots[s].any.count(id) > 0;
        EXPECT_EQ(on(s), expected) << "slot " << s;
      }
      // These two follow the sign of the wheel's travel under every layout and variant, whatever
      // the row lists.
      EXPECT_EQ(on(Slot::kAnalogLeft), c.x < 0);
      EXPECT_EQ(on(Slot::kAnalogRight), c.x > 0);
    }
  }
}

TEST_F(WheelLayoutTest, AnalogSteeringIsTheRootOfTheWheelsTravel) {
  rig.wheel(-16384, 32767, 32767);
  read(2);
  ASSERT_TRUE(on(Slot::kAnalogLeft));
  float value = input->slot(Slot::kAnalogLeft)->current().x;
  // Half way past the 0.05 press threshold of the analog keys.
  EXPECT_NEAR(value, (0.5f - 0.05f) / 0.95f, 1e-3f);
  // Half travel leaves about 0.474 after the threshold, and its root is about 0.688, so the
  // steering is about -0.688. The slot holds an unsigned amount; the sign comes from which of the
  // two slots is on.
  EXPECT_FLOAT_EQ(status().positionX, -std::sqrt(value));
  rig.wheel(32767, 32767, 32767);
  read(2);
  // At full travel the threshold cancels out: (1 - 0.05) / 0.95 is 1, and so is its root.
  EXPECT_FLOAT_EQ(status().positionX, 1.0f);
}

// Layout 0's keys: Up accelerates, Down brakes, Left steers left, Shift
// boosts, W pitches forward; Ctrl is the handbrake.
constexpr int kUp = 23, kDown = 24, kLeft = 25, kBoostKey = 29, kPitchKey = 31;

using InputDrivingTest = InputControllerTest;

TEST_F(InputDrivingTest, BrakeAloneOnARestingCarReversesOnlyAfterATenthOfASecond) {
  ASSERT_TRUE(player->isResting());
  // Starts the delay from neutral, so that time the car has already spent resting does not count
  // towards it.
  input->resetInput();
  rig.press(kDown, true);
  for (int tick = 1; tick <= 5; ++tick) {
    drive(1);
    EXPECT_FALSE(player->kit().driverInput.autoReverse) << tick;
  }
  // The delay ends between the fifth and the seventh step. The sixth is not checked by itself, as
  // rounding of the summed time could put it on either side.
  drive(2);
  EXPECT_TRUE(player->kit().driverInput.autoReverse);
  EXPECT_FLOAT_EQ(status().positionY, -1.0f) << "the brake";
  // Long enough for the car to really move: the flag alone would not show that the reverse drives
  // it backwards. Backward speed is negative.
  drive(90);
  EXPECT_TRUE(player->kit().isReversing());
  EXPECT_LT(player->kit().forwardSpeed(), -1.0f);
}

TEST_F(InputDrivingTest, AcceleratingWhileBrakingKeepsTheReverseOff) {
  input->resetInput();
  rig.press(kDown, true);
  rig.press(kUp, true);
  for (int tick = 1; tick <= 30; ++tick) {
    drive(1);
    ASSERT_FALSE(player->kit().driverInput.autoReverse) << tick;
  }
  EXPECT_FALSE(player->kit().isReversing());
  // With the throttle gone the reverse comes on at the very next step, so the delay has to be
  // counted during the 30 steps in which accelerating held the reverse off.
  rig.press(kUp, false);
  drive(1);
  EXPECT_TRUE(player->kit().driverInput.autoReverse) << "the delay ran out while resting";
}

TEST_F(InputDrivingTest, ReleasedSteeringReturnsToTheCentreAtTheReturnRateWithoutPassingIt) {
  struct Case {
    // 3 is an ordinary rate. 1000 would carry the steering far past full lock in a single step, so
    // it tests the limit at -1.
    float forwXSpeed;
  } cases[] = {{3.0f}, {1000.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.forwXSpeed);
    // The value travels as text with the "f!" prefix that the tuning cases below use too:
    // "f!3.000000".
    input->setParameter(0, "forwXSpeed", 0, ("f!" + std::to_string(c.forwXSpeed)).c_str());
    rig.press(kLeft, true);
    for (int i = 0; i < 200; ++i) {
      read();
      ASSERT_GE(status().positionX, -1.0f);
    }
    EXPECT_FLOAT_EQ(status().positionX, -1.0f);
    rig.press(kLeft, false);
    float x = status().positionX;
    read();
    // One step of the return: distance 1 from the centre, times the rate 5, times the step time.
    EXPECT_NEAR(status().positionX - x, 1.0f * 5.0f * kDt, 1e-5f) << "backXSpeed 5 from full lock";
    int ticks = 0;
    // The limit of 600 makes a return that never arrives end in a failed check instead of an
    // endless loop.
    for (; status().positionX < 0.0f && ticks < 600; ++ticks) {
      float before = status().positionX;
      read();
      ASSERT_GT(status().positionX, before);
      ASSERT_LE(status().positionX, 0.0f);
    }
    // Compared exactly: the last step has to land on zero, not close to it on either side.
    EXPECT_EQ(status().positionX, 0.0f);
    // Near the centre the return slows to its least step of 0.05 a second.
    EXPECT_GT(ticks, 20);
  }
}

TEST_F(InputDrivingTest, ThrottleAndSteeringStayWithinOne) {
  // In layout 0 both 23 and 5 are in the throttle's cell, and 25 and 9 in the left steering's.
  // Several keys for one action must not add up past 1.
  for (int id : {kUp, kLeft, 9, 5, 23}) rig.press(id, true);
  for (int i = 0; i < 60; ++i) {
    drive(1);
    ASSERT_GE(status().positionX, -1.0f);
    ASSERT_LE(status().positionX, 1.0f);
    ASSERT_GE(status().positionY, -1.0f);
    ASSERT_LE(status().positionY, 1.0f);
  }
  EXPECT_FLOAT_EQ(status().positionY, 1.0f) << "full throttle forwards";
  EXPECT_TRUE(player->accelerating);
}

TEST_F(InputDrivingTest, BoostStartsOnceOnTheBoostPressWhileAcceleratingAndEndsWhenReleased) {
  rig.press(kUp, true);
  read(2);
  rig.press(kBoostKey, true);
  read();
  EXPECT_TRUE(player->inBoost());
  // The boost ends here while its key stays down, so the following reads show whether a held key
  // would start it again.
  player->stopBoost();
  read(3);
  EXPECT_FALSE(player->inBoost()) << "held, it starts only once";
  rig.press(kBoostKey, false);
  read();
  rig.press(kBoostKey, true);
  read();
  ASSERT_TRUE(player->inBoost());
  rig.press(kBoostKey, false);
  read();
  EXPECT_FALSE(player->inBoost()) << "the release ends it";

  // Up is still held from the start of the test, so it is the brake that keeps the boost from
  // starting, not a missing throttle.
  rig.press(kDown, true);
  rig.press(kBoostKey, true);
  read();
  EXPECT_FALSE(player->inBoost()) << "not while braking";
  rig.press(kDown, false);
  rig.press(kBoostKey, false);
  rig.press(kUp, false);
  // All three keys are up and their edges have passed, so the last part starts without a press
  // left over.
  read(2);
  // The press comes one read before the throttle. When the throttle arrives the boost key is
  // merely held, which must not count as a new press.
  rig.press(kBoostKey, true);
  read();
  rig.press(kUp, true);
  read();
  EXPECT_FALSE(player->inBoost()) << "boost held before the throttle";
}

TEST_F(InputDrivingTest, AfterABoostCutTheNextInputStepReadsNothing) {
  player->cutBoost();
  rig.press(kLeft, true);
  read();
  EXPECT_EQ(status().positionX, 0.0f);
  // The skipped step leaves the driver input alone but still updates the slots. The key therefore
  // needs no second press to steer in the next read.
  EXPECT_TRUE(on(Slot::kSteerLeft)) << "the events still move on";
  read();
  EXPECT_LT(status().positionX, 0.0f);
}

TEST_F(InputDrivingTest, PedalsPlayTheirSoundsAndTheFirstThrottleStartsTheEngineEffect) {
  npctest::SoundLog sounds({"play_pedal_down", "play_pedal_up"});
  ASSERT_TRUE(sounds.ok);
  // Taking the list empties it, so sounds played before the first press are not counted as the
  // test's own.
  sounds.take();
  rig.press(kUp, true);
  read();
  EXPECT_TRUE(on(Slot::kThrottlePressed));
  EXPECT_EQ(sounds.take(), std::vector<std::string>{"play_pedal_down"});
  read();
  // The pedal is still held: the sound belongs to the press and must not repeat while the key
  // stays down.
  EXPECT_TRUE(sounds.take().empty());
  rig.press(kUp, false);
  read();
  EXPECT_EQ(sounds.take(), std::vector<std::string>{"play_pedal_up"});
  EXPECT_FALSE(player->accelerating);
}

// These tests call updateInput directly instead of driving whole frames, so a change of the
// angular velocity can be put down to the input step and not to the physics.
class InputAirTest : public InputControllerTest {
 protected:
  // Held high over the floor, at rest, the probe measured.
  void lift(float y) {
    player->setTransform(at(0, y, 0), false, true, true);
    player->setThrottle(kDt);
    ASSERT_TRUE(player->canStartAirControl());
  }
  // One input step with the probe measured before it; how much the input
  // step alone turned the chassis.
  float airStep() {
    InputRig::poll();
    // The probe is measured before the first velocity is taken, so anything this call does to the
    // chassis stays out of the difference.
    player->setThrottle(kDt);
    pp::Vector4 before = player->chassis()->angularVelocity();
    input->updateInput(kDt);
    pp::Vector4 after = player->chassis()->angularVelocity();
    float dx = after.x - before.x, dy = after.y - before.y, dz = after.z - before.z;
    // The length of the change in angular velocity: it tells how strong the turn was, not about
    // which axis.
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  }
};

TEST_F(InputAirTest, WithoutAnAirKeyNothingTurnsTheCar) {
  lift(20);
  // Compared with exactly zero, since without an air key the input step must not touch the angular
  // velocity at all.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(airStep(), 0.0f);
  EXPECT_FALSE(player->airborne().airControl);
}

TEST_F(InputAirTest, TheAirRotationRampsUpAlongAHalfSineOverTheAccelerationTime) {
  lift(20);
  rig.press(kPitchKey, true);
  constexpr int kTicks = 30;
  std::vector<float> turns;
  for (int i = 0; i < kTicks; ++i) turns.push_back(airStep());
  ASSERT_TRUE(player->airborne().airControl);
  // The last step is taken as full strength and the others are compared as shares of it, so the
  // check does not depend on how strong the rotation is. This needs the acceleration time to be
  // over within the 30 steps.
  float full = turns.back();
  ASSERT_GT(full, 0.0f);
  for (int n = 1; n <= kTicks; ++n) {
    float ramp = std::min(1.0f, n * kDt / data.airControlAccelTime);
    // The sine runs from -90 to 90 degrees and is moved into 0 to 1: a ramp of 0 gives 0, a ramp
    // of 0.5 gives 0.5 and a ramp of 1 gives 1, with the steepest rise in the middle.
    float k = 0.5f * (1.0f + std::sin((ramp - 0.5f) * 3.14159265f));
    EXPECT_NEAR(turns[n - 1] / full, k, 1e-3f) << n;
  }
  EXPECT_NEAR(input->airTime(), kTicks * kDt, 1e-5f);
}

TEST_F(InputAirTest, ReleasingTheLastAirKeyStopsAirControlUnlessTheCarIsHigh) {
  struct Case {
    float height;
    bool stillOn;
  } cases[] = {{20.0f, true}, {5.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    lift(c.height);
    rig.press(kPitchKey, true);
    airStep();
    ASSERT_TRUE(player->airborne().airControl);
    rig.press(kPitchKey, false);
    airStep();
    EXPECT_EQ(player->airborne().airControl, c.stillOn);
    // At height 20 air control is still on after the release, so it is stopped by hand before the
    // next case lifts the car again.
    player->stopAirControl(false);
    airStep();
  }
}

using InputSpinTest = InputControllerTest;

TEST_F(InputSpinTest, ARestingCarIgnoresTheFinish) {
  ASSERT_TRUE(player->isResting());
  // The argument is the delay before the spin-out. A resting car must drop the event at once
  // instead of keeping it pending.
  input->onVehicleEvent(1.0f);
  EXPECT_FALSE(input->spinPending());
}

TEST_F(InputSpinTest, AMovingCarSpinsOutAfterTheDelayToTheSideOfTheDrawsParity) {
  // The first seeds whose first draws are even and odd.
  struct Draw {
    std::uint32_t seed;
    float side;
  };
  std::vector<Draw> draws;
  bool found[2] = {};
  for (std::uint32_t seed = 1; seed < 100 && draws.size() < 2; ++seed) {
    math::srand15(seed);
    int parity = math::rand15() % 2;
    // One seed for each parity is enough. A seed that repeats a parity already found is passed
    // over, and the outer loop ends when both are there.
    if (found[parity]) continue;
    found[parity] = true;
    // An even draw spins the car to +1, an odd one to -1.
    draws.push_back({seed, parity == 0 ? 1.0f : -1.0f});
  }
  ASSERT_EQ(draws.size(), 2u);
  for (const Draw& d : draws) {
    std::uint32_t seed = d.seed;
    float side = d.side;
    SCOPED_TRACE(seed);
    park(player, 0, 0);
    frames(30);
    input->resetInput();
    // The finish is ignored by a resting car, so the parked car has to be given speed before the
    // event.
    player->chassis()->setLinearVelocity({0, 0, 10, 0});
    ASSERT_FALSE(player->isResting());
    input->onVehicleEvent(1.0f);
    ASSERT_TRUE(input->spinPending());
    // Seeded again right before the update, because the search above and the settling frames may
    // have moved the generator on. The draw for the side is then the first one of this seed.
    math::srand15(seed);
    input->update(kDt);
    EXPECT_TRUE(input->spinActive()) << "on the ground";
    // With the update above this makes 60. The spin-out is still pending then and the steering
    // untouched; the two updates that follow leave room for rounding in the summed delay.
    for (int i = 0; i < 59; ++i) input->update(kDt);
    EXPECT_TRUE(input->spinPending());
    EXPECT_EQ(status().positionX, 0.0f);
    input->update(kDt);
    input->update(kDt);
    EXPECT_FALSE(input->spinPending());
    EXPECT_EQ(status().positionX, side);
    // The spin is made with the handbrake and full steering, without the reverse.
    EXPECT_TRUE(status().handbrakeButtonPressed);
    EXPECT_FALSE(status().reverseButtonPressed);
  }
}

TEST_F(InputSpinTest, TheSpinOutWaitsForTheGround) {
  player->setTransform(at(0, 20, 0), false, true, true);
  player->setThrottle(kDt);
  // Without this speed the car could count as resting, the event would be dropped and the test
  // would say nothing about the ground.
  player->chassis()->setLinearVelocity({0, 0, 10, 0});
  input->onVehicleEvent(1.0f);
  ASSERT_TRUE(input->spinPending());
  // About twice the updates that finish the spin-out on the ground. The world is not stepped in
  // between, so the car does not fall and stays in the air throughout.
  for (int i = 0; i < 120; ++i) input->update(kDt);
  EXPECT_FALSE(input->spinActive());
  EXPECT_TRUE(input->spinPending());
}

using InputBindingTest = InputControllerTest;

TEST_F(InputBindingTest, OnlyAnotherLayoutOrDeviceRebuildsTheBindings) {
  ASSERT_FALSE(input->bindingsPending());
  ASSERT_EQ(lens->told.size(), 1u) << "the first build tells the camera";
  // Each entry is the device and the layout the camera was given: no device and layout 0 after the
  // fixture's own first build.
  EXPECT_EQ(lens->told[0], std::make_pair(static_cast<inp::Device*>(nullptr), 0));
  // The same layout and variant as now, so nothing may be marked for rebuilding.
  game::activateControllerLayout(player, 0, 0);
  EXPECT_FALSE(input->bindingsPending());
  game::activateControllerLayout(player, 1, 0);
  EXPECT_TRUE(input->bindingsPending());
  // The rebuild happens in this read and tells the camera once more.
  read();
  ASSERT_EQ(lens->told.size(), 2u);
  EXPECT_EQ(lens->told[1].second, 1);
  game::activateControllerLayout(player, 1, 0);
  EXPECT_FALSE(input->bindingsPending());

  game::setVehicleInputDevice(player, -1);
  EXPECT_FALSE(input->bindingsPending()) << "no device was selected before";
  int pad = InputRig::stickIndex();
  ASSERT_GE(pad, 0);
  inp::Device* device = inp::InputSystem::getDeviceManager()->getDevice(pad);
  game::setPlayerInputDevice(pad);
  // Choosing a device tells the camera immediately and marks the bindings; the read further down
  // rebuilds them and tells it again. That is why the count goes to 3 and then to 4.
  EXPECT_TRUE(input->bindingsPending());
  EXPECT_EQ(input->device(), device);
  ASSERT_EQ(lens->told.size(), 3u) << "the camera hears of the device at once";
  EXPECT_EQ(lens->told[2], std::make_pair(device, 1));
  EXPECT_EQ(input->getVibration()->target(), device);
  read();
  EXPECT_EQ(lens->told.size(), 4u);
  game::setVehicleInputDevice(player, pad);
  EXPECT_FALSE(input->bindingsPending());
  game::setVehicleInputDevice(player, -1);
  EXPECT_TRUE(input->bindingsPending());
  EXPECT_EQ(input->device(), nullptr);
  EXPECT_EQ(input->getVibration()->target(), device) << "no device leaves the vibration where it is";

  // The rival's driver is a computer's: nothing reaches it, nothing breaks.
  game::VehicleController* rivalDriver = rival->getController();
  game::setVehicleInputDevice(rival, pad);
  game::activateControllerLayout(rival, 2, 1);
  game::enableControllerSensor(rival, true);
  game::enableControllerSensor(player, true);
  EXPECT_EQ(rival->getController(), rivalDriver);
  // Still the player's own layout 1: the layout 2 given to the rival must not reach the player's
  // controller.
  EXPECT_EQ(input->layout(), 1);
}

TEST_F(InputBindingTest, ALayoutAboveThreeBuildsNoSlots) {
  game::activateControllerLayout(player, 4, 0);
  read();
  // With no slots at all, later reads have to cope with a null in every place, which the held key
  // then tries.
  for (int i = 0; i < game::VehicleInputController::kSlots; ++i) EXPECT_EQ(input->slot(i), nullptr) << i;
  rig.press(kUp, true);
  read(3);
  EXPECT_EQ(status().positionY, 0.0f);
  game::activateControllerLayout(player, 0, 0);
  read();
  EXPECT_NE(input->slot(Slot::kAccelerate), nullptr);
  // Up has been held since before the layout was restored. The new binding has to see a key that
  // is already down, without a new press.
  EXPECT_TRUE(on(Slot::kAccelerate));
}

TEST_F(InputBindingTest, TuningNamesCompareExactly) {
  struct Case {
    const char* name;
    // A pointer to the member, so that one loop can check that each name writes its own field.
    float game::VehicleInputControllerData::*field;
    bool rebinds;
  } cases[] = {
      {"slopeChangePointX", &game::VehicleInputControllerData::slopeChangePointX, false},
      {"initialSlope", &game::VehicleInputControllerData::initialSlope, false},
      {"forwYSpeed", &game::VehicleInputControllerData::forwYSpeed, false},
      {"forwXSpeed", &game::VehicleInputControllerData::forwXSpeed, false},
      {"backYSpeed", &game::VehicleInputControllerData::backYSpeed, false},
      {"backXSpeed", &game::VehicleInputControllerData::backXSpeed, false},
      {"airControlAccelTime", &game::VehicleInputControllerData::airControlAccelTime, false},
      {"sensorPitchDeadZone", &game::VehicleInputControllerData::sensorPitchDeadZone, true},
      {"sensorRollDeadZone", &game::VehicleInputControllerData::sensorRollDeadZone, true},
      {"sensorYawDeadZone", &game::VehicleInputControllerData::sensorYawDeadZone, true},
      {"sensorPitchMaxAngle", &game::VehicleInputControllerData::sensorPitchMaxAngle, true},
      {"sensorRollMaxAngle", &game::VehicleInputControllerData::sensorRollMaxAngle, true},
      {"sensorYawMaxAngle", &game::VehicleInputControllerData::sensorYawMaxAngle, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 0.625 is 5/8 and exact in binary, so no rounding blurs the comparison.
    EXPECT_TRUE(input->setParameter(0, c.name, 0, "f!0.625"));
    EXPECT_FLOAT_EQ(input->data().*c.field, 0.625f);
    // The sensor's dead zones and greatest angles are part of the bindings, so changing one marks
    // them for rebuilding. The read below clears the mark again for the next case.
    EXPECT_EQ(input->bindingsPending(), c.rebinds);
    read();
  }
  // These two are also handed on to the kit's driver input, so a change must arrive there and not
  // only in the controller's data.
  EXPECT_FLOAT_EQ(player->kit().driverInput.slopeChangePointX, 0.625f);
  EXPECT_FLOAT_EQ(player->kit().driverInput.initialSlope, 0.625f);
  for (const char* other : {"forwxspeed", "ForwXSpeed", "forwXSpeed ", "", "maxSpeed"})
    EXPECT_FALSE(input->setParameter(0, other, 0, "f!1")) << other;
  EXPECT_FALSE(input->setParameter(0, nullptr, 0, "f!1"));
  // The refused names carried the value 1. The field still holding 0.625 shows that none of them
  // was written by mistake.
  EXPECT_FLOAT_EQ(input->data().forwXSpeed, 0.625f);
}

TEST_F(InputBindingTest, ResetInputPutsTheDriverInputToNeutral) {
  rig.press(kLeft, true);
  rig.press(kUp, true);
  rig.press(28, true);  // Ctrl, the handbrake
  read(10);
  ASSERT_NE(status().positionX, 0.0f);
  ASSERT_TRUE(status().handbrakeButtonPressed);
  // The keys are still held, and no read follows: the checks see what the reset itself did, before
  // held keys can act again.
  input->resetInput();
  EXPECT_EQ(status().positionX, 0.0f);
  EXPECT_EQ(status().positionY, 0.0f);
  EXPECT_FALSE(status().handbrakeButtonPressed);
  EXPECT_FALSE(status().reverseButtonPressed);
  EXPECT_FALSE(player->kit().driverInput.autoReverse);
  EXPECT_EQ(input->airTime(), 0.0f);
  EXPECT_EQ(input->getKind(), 0);
  // Asked through the car's controller and through the input controller, the vibration has to be
  // the same object.
  EXPECT_EQ(player->getController()->getVibration(), input->getVibration());
}

// Binary mode, so that scene files are copied byte for byte. A file that cannot be opened gives an
// empty string and no error here.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The demo car as the game loads it, its controller made by the importer's
// own kind 0, on a mesh plane, driven by arrow keys.
class DemoCarDrivingTest : public VehicleSceneTest {
 protected:
  void SetUp() override {
    rig.begin();
    // A failed ASSERT inside a called function returns from that function alone, so SetUp has to
    // ask after each call whether it may go on.
    if (HasFatalFailure()) return;
    VehicleSceneTest::SetUp();
    if (HasFatalFailure()) return;
    rig.start(InputRig::kNoStick);
    if (HasFatalFailure()) return;
    // Started again as the game starts it, with its own kind 0.
    game::stopVehicleControllers();
    // The fixture had put its test controller in place of kind 0. Starting again brings back the
    // importer's own, which has to happen before the car is loaded.
    ASSERT_TRUE(game::startVehicleControllers());
    ASSERT_TRUE(gfx::tex::TextureItemImporter::create());
    // The whole folder of the demo scene is copied into the test's directory under the path it is
    // loaded by, so that files lying beside the scene are found too.
    for (const auto& file : std::filesystem::directory_iterator(std::filesystem::path(DEMO_SCENE).parent_path()))
      dir.write("scenes/cars/demo/" + file.path().filename().string(), readText(file.path().string()));
    ASSERT_EQ(loadOwn("scenes/cars/demo/demo.sbf"), 0);
    ASSERT_EQ(importer().count(), 1u);
    car = carAt(0);
    ground = physics_test::makeMeshPlane(400.0f, 20);
    ASSERT_TRUE(game::PhysicsWorld::get()->addEntity(ground.get()));
  }
  void TearDown() override {
    // SetUp may have returned before the ground was made. When it exists it leaves the world
    // before its reference is dropped.
    if (ground) game::PhysicsWorld::get()->removeEntity(ground.get());
    ground.reset();
    // The car goes here, while the texture importer destroyed next still exists.
    loaders.clear();
    gfx::tex::TextureItemImporter::destroy();
    VehicleSceneTest::TearDown();
    rig.end();
  }
  // One pass is one frame: key events first, then the controller, then the car's values for the
  // step, then the physics, and last the car's update from the result. A different order would let
  // the car act on the input of the frame before.
  void drive(int n) {
    for (int i = 0; i < n; ++i) {
      InputRig::poll();
      car->getController()->update(kDt);
      car->setThrottle(kDt);
      car->setControllerValue(kDt);
      game::PhysicsWorld::get()->stepWorldOnce();
      car->update(kDt);
    }
  }
  void press(int id, bool down) { rig.press(id, down); }
  // Standing at the point, heading +Z.
  void place(float x, float y, float z) {
    // The first three rows are the axes, here unturned so that the forward axis is +Z, and the
    // last row is the position.
    car->setTransform({{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}}, true, true, true);
  }

  InputRig rig;
  game::Vehicle* car = nullptr;
  cstl::RefPtr<pp::RigidBody> ground;
};

TEST_F(DemoCarDrivingTest, ArrowKeysAccelerateTurnLeftAndReverseFromRest) {
  // Asks for the class itself: a TestController of kind 0 would also report kind 0, so the number
  // alone would prove nothing.
  auto* controller = dynamic_cast<game::VehicleInputController*>(car->getController());
  ASSERT_NE(controller, nullptr) << "kind 0 is the input controller";
  place(0, 3, -150);
  // The car is set down 3 above the ground and needs time to drop and settle, because the speeds
  // below are measured from rest.
  drive(120);
  ASSERT_TRUE(car->isResting());

  press(kUp, true);
  drive(90);
  EXPECT_GT(car->kit().forwardSpeed(), 8.0f) << "Up accelerates";
  pp::Vector4 before = car->chassis()->transform().axis[2];
  press(kLeft, true);
  drive(60);
  EXPECT_GT(car->chassis()->angularVelocity().y, 0.1f) << "about +Y, from forward +Z towards +X, the car's left";
  pp::Vector4 after = car->chassis()->transform().axis[2];
  // The vertical part of the cross product of the two headings, close to the sine of the turn.
  // From (0, 0, 1) to (0.5, 0, 0.87) it is 0.5; 0.1 is a turn of about 6 degrees, and a turn to
  // the right would be negative.
  EXPECT_GT(before.z * after.x - before.x * after.z, 0.1f) << "the heading turned left";
  press(kLeft, false);
  press(kUp, false);

  // Both keys are up before the car is put back, so it can come to rest again and the reverse
  // starts from standing.
  place(0, 3, -150);
  drive(60);
  ASSERT_TRUE(car->isResting());
  press(kDown, true);
  // Includes the short delay before the automatic reverse engages; the rest is time to pick up
  // speed.
  drive(180);
  EXPECT_LT(car->kit().forwardSpeed(), -2.0f) << "Down reverses from rest";
  press(kDown, false);
}

}  // namespace
