/*
 * Builds small graphs of events in a group and checks what they answer frame by frame. A test sets
 * the sources, or the channels of a test device, then calls group.update, and only then reads
 * isActive and current. Events accepted by a group belong to it, so a test need not delete them.
 * Timed kinds learn of time only through the step given to update, so frames can last 1/60 s, 10
 * ms or 1000 s. Events carry state between frames; a new group starts from rest.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <new>
#include <vector>

#include "app/vels/options.h"
#include "input/inp/channel_reading.h"
#include "input/inp/device_list.h"
#include "input/inp/event_combinators.h"
#include "input/inp/event_gates.h"
#include "input/inp/event_group.h"
#include "input/inp/event_key.h"
#include "input/inp/event_key_interrupt.h"
#include "input/inp/event_rotator.h"
#include "input/inp/event_stick.h"
#include "input/inp/event_timing.h"
#include "input/tests/test_device.h"

namespace inp {
namespace {

using testing::TestDevice;

constexpr float kFrame = 1.0f / 60.0f;

// A source whose state the test sets; it counts its evaluations.
class Scripted : public EVENT {
 public:
  using EVENT::EVENT;
  void set(bool active, float x = 0.0f) {
    setActive(active);
    setXY(x, 0.0f);
  }
  // Leaves the state alone, so what set stored survives the group's own update and reaches the
  // events built on this source.
  void update(float, std::uint32_t) override { ++updates; }
  int updates = 0;
};

struct Frame {
  bool on;
  float x;
};

std::vector<Frame> repeat(Frame f, int n) { return std::vector<Frame>(static_cast<std::size_t>(n), f); }

template <typename T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Plays the source's frames and answers the event's state after each.
std::vector<Frame> play(EVENT_GROUP& group, Scripted& source, EVENT& event, const std::vector<Frame>& frames,
                        float step = kFrame) {
  std::vector<Frame> out;
  for (const Frame& f : frames) {
    source.set(f.on, f.x);
    group.update(step);
    out.push_back({event.isActive(), event.current().x});
  }
  return out;
}

std::vector<int> activeFrames(const std::vector<Frame>& states) {
  std::vector<int> frames;
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].on) frames.push_back(static_cast<int>(i));
  return frames;
}

class Events : public ::testing::Test {
 protected:
  // The group must stay ahead of a and b: members are built in declaration order, and both
  // register with it in their constructors.
  EVENT_GROUP group{nullptr, 64};
  Scripted* a = new Scripted(&group);
  Scripted* b = new Scripted(&group);
  TestDevice device;
};

TEST_F(Events, KeyThresholdsAndHysteresis) {
  auto* key = new EVENT_KEY(&group, &device, 5, 0.4f, 0.15f);
  struct Case {
    float reading;
    bool active;
    float x;
  };
  const Case cases[] = {
      {0.3f, false, 0.000001f},  // the band keeps the inactive state
      {0.7f, true, 0.5f},        {0.3f, true, 0.000001f}, {0.1f, false, 0.0f},
      {-1.0f, true, -1.0f},      {1.5f, true, 1.0f},      {0.4f, true, 0.000001f},
  };
  for (const Case& c : cases) {
    device.set(5, c.reading);
    group.update(kFrame);
    EXPECT_EQ(key->isActive(), c.active) << c.reading;
    EXPECT_NEAR(key->current().x, c.x, 1e-5f) << c.reading;
  }
}

// A channel past the device's 10, a negative one, a null device and a disabled one all read as 0
// instead of failing. The disabled case uses the key that was active just before.
TEST_F(Events, KeyOnAGivenDeviceReadsZeroOutsideItsChannelsOrWhenDisabled) {
  TestDevice small(kJoystick, 10);
  small.set(9, 1.0f);
  auto* inside = new EVENT_KEY(&group, &small, 9, 0.4f, 0.15f);
  auto* outside = new EVENT_KEY(&group, &small, 200, 0.4f, 0.15f);
  auto* negative = new EVENT_KEY(&group, &small, -1, 0.4f, 0.15f);
  auto* none = new EVENT_KEY(&group, static_cast<Device*>(nullptr), 9, 0.4f, 0.15f);
  group.update(kFrame);
  EXPECT_TRUE(inside->isActive());
  EXPECT_FALSE(outside->isActive());
  EXPECT_FALSE(negative->isActive());
  EXPECT_FALSE(none->isActive());
  small.setEnabled(false);
  group.update(kFrame);
  EXPECT_FALSE(inside->isActive());
}

// Strength is the size without the sign, and the sign is kept: -0.8 beats 0.5 and gives -(0.8 -
// 0.4) / 0.6 = -0.666667. The disabled device at 1 and the mouse at 0.95 would win if they took
// part; the joystick with 4 channels has no channel 23.
TEST(EventsOverDevices, AKindReadsTheStrongestEnabledDeviceOfThatKind) {
  vels::createRegistry();
  {
    // The inner block ends the group and then the list before the registry is destroyed.
    DeviceList list;
    auto* first = new TestDevice(kJoystick);
    auto* second = new TestDevice(kJoystick);
    auto* disabled = new TestDevice(kJoystick);
    auto* mouse = new TestDevice(kMouse);
    auto* narrow = new TestDevice(kJoystick, 4);
    for (Device* d : {static_cast<Device*>(first), static_cast<Device*>(second), static_cast<Device*>(disabled),
                      static_cast<Device*>(mouse), static_cast<Device*>(narrow)})
      ASSERT_TRUE(list.addDevice(d));
    first->set(23, -0.8f);
    second->set(23, 0.5f);
    disabled->set(23, 1.0f);
    disabled->setEnabled(false);
    mouse->set(23, 0.95f);
    EVENT_GROUP group(&list, 8);
    EXPECT_TRUE(group.hasDevices());
    EVENT_KEY* key = nullptr;
    EVENT_KEY::create(&group, &key, kJoystick, 23, 0.4f, 0.15f);
    ASSERT_NE(key, nullptr);
    group.update(kFrame);
    EXPECT_TRUE(key->isActive());
    EXPECT_NEAR(key->current().x, -0.666667f, 1e-5f);
    key->setKey(second, 23);
    group.update(kFrame);
    EXPECT_NEAR(key->current().x, (0.5f - 0.4f) * 0.999999f / 0.6f + 0.000001f, 1e-6f);
    key->setKey(kGivenDevice, 23);  // a kind of 4 without a device reads nothing
    group.update(kFrame);
    EXPECT_FALSE(key->isActive());
  }
  vels::destroyRegistry();
}

TEST_F(Events, LogicalCombinators) {
  struct Case {
    const char* name;
    int kind;  // 0 OR, 1 AND, 2 NOT
    Frame a, b;
    Frame expected;
    float y;
  };
  const Case cases[] = {
      {"or: inactive and active", 0, {false, 0.0f}, {true, -0.3f}, {true, -0.3f}, 0.0f},
      {"or: the stronger wins", 0, {true, 0.5f}, {true, -0.7f}, {true, -0.7f}, 0.0f},
      {"or: neither", 0, {false, 0.0f}, {false, 0.0f}, {false, 0.0f}, 0.0f},
      {"and: the weaker wins", 1, {true, 0.9f}, {true, 0.2f}, {true, 0.2f}, 0.0f},
      {"and: one inactive", 1, {true, 0.9f}, {false, 0.0f}, {false, 0.0f}, 0.0f},
      {"not: inactive source", 2, {false, 0.0f}, {}, {true, 8192.0f}, 8192.0f},
      {"not: positive source", 2, {true, 0.5f}, {}, {false, 0.0f}, 8192.0f},
      {"not: negative source", 2, {true, -0.5f}, {}, {false, 8192.0f}, 8192.0f},
  };
  for (const Case& c : cases) {
    EVENT_GROUP g(nullptr, 8);
    auto* sa = new Scripted(&g);
    auto* sb = new Scripted(&g);
    EVENT* e = c.kind == 0   ? static_cast<EVENT*>(new EVENT_OR(&g, sa, sb))
               : c.kind == 1 ? static_cast<EVENT*>(new EVENT_AND(&g, sa, sb))
                             : static_cast<EVENT*>(new EVENT_NOT(&g, sa));
    sa->set(c.a.on, c.a.x);
    sb->set(c.b.on, c.b.x);
    g.update(kFrame);
    EXPECT_EQ(e->isActive(), c.expected.on) << c.name;
    EXPECT_FLOAT_EQ(e->current().x, c.expected.x) << c.name;
    EXPECT_FLOAT_EQ(e->current().y, c.y) << c.name;
  }
}

TEST_F(Events, OrBuildersNestToTheRight) {
  auto* c = new Scripted(&group);
  auto* d = new Scripted(&group);
  EVENT_OR* three = nullptr;
  EVENT_OR* four = nullptr;
  EVENT_OR::create(&group, &three, a, b, c);
  makeEventOr4(&group, &four, a, b, c, d);
  ASSERT_NE(three, nullptr);
  ASSERT_NE(four, nullptr);
  d->set(true, 0.25f);
  group.update(kFrame);
  EXPECT_FALSE(three->isActive());
  EXPECT_TRUE(four->isActive());
  EXPECT_FLOAT_EQ(four->current().x, 0.25f);
}

TEST_F(Events, EdgesAndAutoRepeat) {
  auto* front = new EVENT_SINGLE_FRONT(&group, a);
  auto held = repeat({true, 1.0f}, 10) + repeat({false, 0.0f}, 2) + repeat({true, 1.0f}, 3);
  EXPECT_EQ(activeFrames(play(group, *a, *front, held)), (std::vector<int>{0, 12}));

  auto* back = new EVENT_SINGLE_BACKSIDE(&group, b);
  auto push = repeat({true, 0.3f}, 2) + repeat({true, 1.0f}, 3) + repeat({false, 0.0f}, 2);
  auto states = play(group, *b, *back, push);
  EXPECT_EQ(activeFrames(states), (std::vector<int>{5}));
  // The value comes from the start of the press, 0.3, not from the 1.0 held just before the
  // release.
  EXPECT_FLOAT_EQ(states[5].x, 0.3f);

  // 0.61 s held at 60 frames a second: the press, then near 0.55 s and 0.60 s.
  EVENT_GROUP g(nullptr, 4);
  auto* key = new Scripted(&g);
  auto* repeatKey = new EVENT_AUTOREPEAT(&g, key);
  // 37 frames of 1/60 s cover about 0.617 s, room for the repeats near frames 33 and 36 but not
  // for one at 39.
  auto fired = activeFrames(play(g, *key, *repeatKey, repeat({true, 1.0f}, 37) + repeat({false, 0.0f}, 1)));
  ASSERT_EQ(fired.size(), 3u);
  EXPECT_EQ(fired[0], 0);
  EXPECT_NEAR(fired[1] * kFrame, 0.55f, 1.5f * kFrame);
  EXPECT_NEAR(fired[2] * kFrame, 0.60f, 1.5f * kFrame);
}

// The source is reached four times in one update: by the group, twice through the AND and once
// through the OR. It must still run once, or a timed event would count the step several times.
// refresh within the same frame does nothing; the next group.update opens a new frame.
TEST_F(Events, EachEventIsEvaluatedOncePerFrame) {
  auto* both = new EVENT_AND(&group, a, a);
  auto* either = new EVENT_OR(&group, both, a);
  new EVENT_NOT(&group, either);
  a->set(true, 1.0f);
  group.update(kFrame);
  EXPECT_EQ(a->updates, 1);
  either->refresh();
  a->refresh();
  EXPECT_EQ(a->updates, 1);
  group.update(kFrame);
  EXPECT_EQ(a->updates, 2);
}

TEST_F(Events, ACycleEndsAtTheEventBeingUpdated) {
  // second is constructed in place after first already points at it.
  void* storage = ::operator new(sizeof(EVENT_OR));
  auto* first = new EVENT_OR(&group, static_cast<EVENT_OR*>(storage), a);
  // first was given this address while no event was there yet, so an event's constructor may store
  // its sources but must not use them.
  auto* second = new (storage) EVENT_OR(&group, first, b);
  b->set(true, 0.4f);
  // Updating first refreshes second, which leads back to first; the chain has to stop there or it
  // would recurse without end. second then takes b's 0.4, and first takes it from second.
  group.update(kFrame);
  EXPECT_TRUE(first->isActive());
  EXPECT_TRUE(second->isActive());
  EXPECT_FLOAT_EQ(first->current().x, 0.4f);
}

TEST(EventGroup, AFullGroupLeavesEventsOutAndBuildersFreeThem) {
  EVENT_GROUP group(nullptr, 2);
  auto* first = new Scripted(&group);
  auto* second = new Scripted(&group);
  // Lives on the stack, which works because the full group does not take it over and so will not
  // delete it.
  Scripted outsider(&group);
  EXPECT_TRUE(first->isRegistered());
  EXPECT_TRUE(second->isRegistered());
  EXPECT_FALSE(outsider.isRegistered());
  // Not updated by the group, but still refreshed on demand.
  group.update(kFrame);
  EXPECT_EQ(outsider.updates, 0);
  outsider.refresh();
  EXPECT_EQ(outsider.updates, 1);

  // A non-null start value, used only as a marker, shows that create itself writes null when the
  // group is full.
  EVENT_KEY* key = reinterpret_cast<EVENT_KEY*>(&outsider);
  EVENT_KEY::create(&group, &key, kKeyboard, 2, 0.4f, 0.15f);
  EXPECT_EQ(key, nullptr);
  EVENT_OR* either = reinterpret_cast<EVENT_OR*>(&outsider);
  EVENT_OR::create(&group, &either, first, second, first);
  EXPECT_EQ(either, nullptr);

  // A freed slot is reused.
  delete first;
  // Deleting first gave its place back, so the new event lands at index 0.
  auto* third = new Scripted(&group);
  EXPECT_TRUE(third->isRegistered());
  EXPECT_EQ(group.GetAt(0), third);
}

TEST_F(Events, ResetAllClearsEveryEvent) {
  a->set(true, 0.5f);
  b->set(true, -0.5f);
  group.resetAll();
  EXPECT_FALSE(a->isActive());
  EXPECT_FLOAT_EQ(b->current().x, 0.0f);
}

// The further kinds over a scripted source.
TEST_F(Events, GatesAndRateLimits) {
  // A new press flips the switch: on at frame 0, held through the pause, off at frame 4.
  auto* toggle = new EventSwitch(&group, a);
  auto presses = repeat({true, 1}, 1) + repeat({false, 0}, 3) + repeat({true, 1}, 1) + repeat({false, 0}, 2);
  auto states = play(group, *a, *toggle, presses);
  EXPECT_EQ(activeFrames(states), (std::vector<int>{0, 1, 2, 3}));

  EVENT_GROUP g(nullptr, 8);
  auto* src = new Scripted(&g);
  // Passes the first press whole, frames 1 and 2, and holds back the second, frames 4 and 5.
  auto* once = new EventNonReSignaling(&g, src);
  auto twice = repeat({false, 0}, 1) + repeat({true, 1}, 2) + repeat({false, 0}, 1) + repeat({true, 1}, 2);
  EXPECT_EQ(activeFrames(play(g, *src, *once, twice)), (std::vector<int>{1, 2}));

  EVENT_GROUP g2(nullptr, 8);
  auto* src2 = new Scripted(&g2);
  // 0.06 s is 3.6 frames, so a press passes for four frames, 0 to 3. The release at frame 6 starts
  // the time over, and frame 7 passes again.
  auto* limited = new EventTimeLimited(&g2, src2, 0.06f);
  auto hold = repeat({true, 1}, 6) + repeat({false, 0}, 1) + repeat({true, 1}, 1);
  EXPECT_EQ(activeFrames(play(g2, *src2, *limited, hold)), (std::vector<int>{0, 1, 2, 3, 7}));
}

// The accumulator starts full, so the first frame fires at once and more fires follow about every
// 0.25 s, or 15 frames. That makes five in the 60 frames of one second, not four. A long frame
// still gives one fire: 1000 s hold 4000 periods, but an event is active at most once a frame.
TEST(EventPerSecondLimited, FiresAtMostRateTimesASecond) {
  struct Case {
    const char* name;
    float rate;
    bool reset;
    float step;
    int frames;
    std::size_t fires;
  };
  const Case cases[] = {
      {"rate 4 with reset over 1 s", 4.0f, true, kFrame, 60, 5},
      {"rate 4 without reset: the accumulator starts full too", 4.0f, false, kFrame, 60, 5},
      {"rate 0 never fires", 0.0f, false, kFrame, 60, 0},
      {"a negative rate never fires", -2.0f, true, kFrame, 60, 0},
      {"one long frame fires once", 4.0f, false, 1000.0f, 1, 1},
  };
  for (const Case& c : cases) {
    EVENT_GROUP g(nullptr, 4);
    auto* src = new Scripted(&g);
    auto* limited = new EventPerSecondLimited(&g, src, c.rate, c.reset);
    auto fired = activeFrames(play(g, *src, *limited, repeat({true, 1}, c.frames), c.step));
    EXPECT_EQ(fired.size(), c.fires) << c.name;
    if (c.reset && c.fires) {
      EXPECT_EQ(fired[0], 0) << c.name;
    }
    if (c.fires > 1) {
      EXPECT_NEAR((fired[1] - fired[0]) * kFrame, 0.25f, 1.5f * kFrame) << c.name;
    }
  }
  // After the long frame the remainder is below one period: the next frame does not fire.
  EVENT_GROUP g(nullptr, 4);
  auto* src = new Scripted(&g);
  auto* limited = new EventPerSecondLimited(&g, src, 4.0f, false);
  // With a full start, 1000.1 s leave 0.1 s over after whole periods of 0.25 s; one more frame
  // makes about 0.117 s, still too little.
  play(g, *src, *limited, repeat({true, 1}, 1), 1000.1f);
  EXPECT_TRUE(activeFrames(play(g, *src, *limited, repeat({true, 1}, 1))).empty());
}

TEST_F(Events, ClampLongerAndDelay) {
  auto* clamp = new EVENT_CLAMP(&group, a, 0.8f, 0.2f);
  // On at 0.8, off at 0.2: 0.5 is off on the way up but on after 0.9, and the value is then 1, not
  // the source's 0.5. In the last frame the 0.9 does not count, as the source itself is inactive.
  auto rising = std::vector<Frame>{{true, 0.5f}, {true, 0.9f}, {true, 0.5f}, {true, 0.1f}, {true, 0.9f}, {false, 0.9f}};
  auto states = play(group, *a, *clamp, rising);
  EXPECT_EQ(activeFrames(states), (std::vector<int>{1, 2, 4}));
  EXPECT_FLOAT_EQ(states[2].x, 1.0f);

  EVENT_GROUP g(nullptr, 4);
  auto* src = new Scripted(&g);
  auto* longer = new EVENT_LONGER(&g, src, 0.1f);
  auto held = repeat({true, 0.7f}, 8) + repeat({false, 0}, 1);
  states = play(g, *src, *longer, held);
  // The press frame's own step counts, so 0.1 s is reached in the sixth frame, index 5.
  EXPECT_EQ(activeFrames(states), (std::vector<int>{5, 6, 7}));
  EXPECT_FLOAT_EQ(states[5].x, 0.7f);
}

// The press frame's step counts too, so ten steps of 0.1 s end at frame 9. The end at 1.55 s falls
// between frame 14, at 1.5 s, and frame 15, at 1.6 s. The mode decides which second press restarts
// the delay: with 1 only a press during the delay, with 0 only one while active. In the last mode
// 0 case the event therefore drops out at frame 11 and returns at 20.
TEST(EventDelay, ActiveAfterTheDelayForTheDurationAndRestartsByMode) {
  // Delay 1 s, duration 0.55 s, at ten frames a second: active 1.0 to 1.5 s after the press.
  constexpr float kStep = 0.1f;
  auto span = [](int first, int last) {
    std::vector<int> frames;
    for (int f = first; f <= last; ++f) frames.push_back(f);
    return frames;
  };
  struct Case {
    const char* name;
    std::int32_t mode;
    int secondPress;  // frame, or -1
    std::vector<int> active;
  };
  const Case cases[] = {
      {"one press", 1, -1, span(9, 14)},
      {"mode 1 restarts during the delay", 1, 5, span(14, 19)},
      {"mode 1 ignores a press while active", 1, 11, span(9, 14)},
      {"mode 0 ignores a press during the delay", 0, 5, span(9, 14)},
      {"mode 0 restarts while active", 0, 11, std::vector<int>{9, 10} + span(20, 25)},
      {"mode 2 restarts during the delay", 2, 5, span(14, 19)},
      {"other modes never restart", 7, 5, span(9, 14)},
  };
  for (const Case& c : cases) {
    EVENT_GROUP g(nullptr, 4);
    auto* src = new Scripted(&g);
    auto* delay = new EVENT_DELAY(&g, src, 1.0f, 0.55f, c.mode);
    std::vector<Frame> frames(30, Frame{false, 0});
    frames[0] = {true, 1};
    if (c.secondPress >= 0) frames[static_cast<std::size_t>(c.secondPress)] = {true, 1};
    auto states = play(g, *src, *delay, frames, kStep);
    EXPECT_EQ(activeFrames(states), c.active) << c.name;
    EXPECT_FLOAT_EQ(states[c.active.front()].x, 1.0f) << c.name;
  }
}

// 0.4 s is too long for the first click and for the pause alike, the limit being 0.3 s. A first
// press of 0.02 s, under the shortest time of 0.05 s, does not spoil the double click. The event
// is active for exactly the frames of the second press, starting with its first.
TEST(EventDoubleClick, ActiveDuringTheSecondClick) {
  struct Case {
    const char* name;
    int firstPress, gap, secondPress;  // in frames of 10 ms
    bool fires;
  };
  const Case cases[] = {
      {"two clicks of 0.1 s 0.2 s apart", 10, 20, 10, true},
      {"a first click too long", 40, 20, 10, false},
      {"a pause too long", 10, 40, 10, false},
      {"a first click too short waits for the shortest time", 2, 10, 10, true},
  };
  for (const Case& c : cases) {
    EVENT_GROUP g(nullptr, 4);
    auto* src = new Scripted(&g);
    auto* dbl = new EVENT_DBLCLICK(&g, src, 0.05f, 0.3f);
    auto frames = repeat({true, 1}, c.firstPress) + repeat({false, 0}, c.gap) + repeat({true, 1}, c.secondPress) +
                  repeat({false, 0}, 5);
    auto fired = activeFrames(play(g, *src, *dbl, frames, 0.01f));
    EXPECT_EQ(!fired.empty(), c.fires) << c.name;
    if (c.fires) {
      EXPECT_EQ(fired.front(), c.firstPress + c.gap) << c.name;
      EXPECT_EQ(fired.size(), static_cast<std::size_t>(c.secondPress)) << c.name;
    }
  }
}

// At 2 frames of 0.02 s a quarter, four quarters take 0.16 s, inside the 0.4 s allowed; at 20
// frames one quarter alone uses 0.4 s. The fifth quarter repeats the first direction, since a turn
// is complete only when it is back where it began. The reverse case visits 0, 3, 2, 1, 0 and must
// not fire.
TEST(EventRotator, AFullTurnInTimeFiresOnceWithTheStartDirection) {
  struct Case {
    const char* name;
    int framesPerQuarter;
    bool reverse;
    bool fires;
  };
  const Case cases[] = {
      {"a quick turn", 2, false, true},
      {"too slow", 20, false, false},
      {"the wrong way round", 2, true, false},
  };
  for (const Case& c : cases) {
    EVENT_GROUP g(nullptr, 8);
    Scripted* dirs[4];
    for (auto*& d : dirs) d = new Scripted(&g);
    auto* rotator = new EVENT_ROTATOR(&g, dirs[0], dirs[1], dirs[2], dirs[3], 0.4f);
    std::vector<int> fired;
    int frame = 0;
    for (int quarter = 0; quarter < 5; ++quarter) {
      int dir = c.reverse ? (4 - quarter % 4) % 4 : quarter % 4;
      for (int f = 0; f < c.framesPerQuarter; ++f, ++frame) {
        for (int i = 0; i < 4; ++i) dirs[i]->set(i == dir, i == dir ? 1.0f : 0.0f);
        g.update(0.02f);
        if (rotator->isActive()) {
          fired.push_back(frame);
          EXPECT_FLOAT_EQ(rotator->current().x, 1.0f) << c.name;
          EXPECT_FLOAT_EQ(rotator->current().y, 0.0f) << c.name;
        }
      }
    }
    EXPECT_EQ(fired.size(), c.fires ? 1u : 0u) << c.name;
  }
}

// Steps of 0.04 s against an interval of 0.1 s make a held key fire every third frame: 1, 4 and 7.
// The release at frame 8 starts the interval over, so frame 9 fires at once, only 0.08 s after
// frame 7.
TEST_F(Events, KeyInterruptFiresOncePerInterval) {
  auto* key = new EVENT_KEY_INTERRUPT(&group, &device, 3, 0.1f, 0.4f, 0.15f);
  auto* uni = new EVENT_KEY_UNI_INTERRUPT(&group, &device, 4, 0.1f, 0.4f, 0.15f);
  std::vector<int> keyFires, uniFires;
  std::vector<float> uniX;
  const float readings[] = {0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, -1.0f, -0.3f};
  for (int f = 0; f < 12; ++f) {
    device.set(3, readings[f]);
    device.set(4, readings[f]);
    group.update(0.04f);
    if (key->isActive()) keyFires.push_back(f);
    if (uni->isActive()) uniFires.push_back(f);
    uniX.push_back(uni->current().x);
  }
  EXPECT_EQ(keyFires, (std::vector<int>{1, 4, 7, 9}));
  EXPECT_EQ(uniFires, keyFires);
  // Frames 10 and 11 fall inside the interval that began at 9. x then carries only the sign, at
  // its smallest size, for -1.0 and -0.3 alike.
  EXPECT_FLOAT_EQ(uniX[10], -0.000001f);
  EXPECT_FLOAT_EQ(uniX[11], -0.000001f);
}

TEST_F(Events, JoystickAndAngleMapper) {
  struct StickCase {
    float up, down, left, right, deadZone;
    bool active;
    float x, y;
  };
  // The dead zone is round and the rest is stretched: right by 0.5 gives (0.5 - 0.25) / 0.75 =
  // 0.333333. 0.8 and 0.6 together have length 1 and stay as they are.
  const StickCase sticks[] = {
      {0.0f, 0.0f, 0.0f, 0.5f, 0.25f, true, 0.333333f, 0.0f},
      {0.0f, 0.0f, 0.2f, 0.0f, 0.25f, false, 0.0f, 0.0f},
      {0.6f, 0.0f, 0.0f, 0.8f, 0.25f, true, 0.8f, 0.6f},
      {0.0f, 0.3f, 0.0f, 0.0f, 0.0f, true, 0.0f, -0.3f},
  };
  const std::int32_t channels[4] = {25, 26, 23, 24};
  for (const StickCase& c : sticks) {
    EVENT_GROUP g(nullptr, 2);
    auto* stick = new EVENT_JOYSTICK(&g, &device, channels, c.deadZone);
    stick->setDeadZone(1.5f);  // ignored
    device.set(25, c.up);
    device.set(26, c.down);
    device.set(23, c.left);
    device.set(24, c.right);
    g.update(kFrame);
    EXPECT_EQ(stick->isActive(), c.active);
    EXPECT_NEAR(stick->current().x, c.x, 1e-5f);
    EXPECT_NEAR(stick->current().y, c.y, 1e-5f);
  }

  struct AngleCase {
    const char* name;
    float reading, minAngle, maxAngle, outMin, outMax;
    bool active;
    float x;
  };
  // Readings are angles in radians: 6.0 is first wrapped to about -0.283. They are then clamped to
  // the angle range and mapped in proportion, so 0.9 counts as 0.5 and gives the output maximum
  // 10. An empty range, which has no proportion, gives the output minimum. Active does not follow
  // the result: 0.5 maps to 0 and is still active.
  const AngleCase angles[] = {
      {"the default range", 0.25f, 0.0f, 1.0f, 0.0f, 1.0f, true, 0.25f},
      {"mapped onto an output range", 0.5f, 0.0f, 1.0f, -1.0f, 1.0f, true, 0.0f},
      {"clamped to the maximum", 0.9f, 0.0f, 0.5f, 0.0f, 10.0f, true, 10.0f},
      {"wrapped past pi", 6.0f, -1.0f, 1.0f, -1.0f, 1.0f, true, 6.0f - 6.2831855f},
      {"an empty angle range gives the output minimum", 0.3f, 0.3f, 0.3f, 2.0f, 5.0f, true, 2.0f},
      {"at the reference", 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, false, 0.0f},
  };
  for (const AngleCase& c : angles) {
    EVENT_GROUP g(nullptr, 2);
    auto* mapper = new EVENT_ANGLE_MAPPER(&g, &device, 41);
    mapper->setRange(c.minAngle, c.maxAngle, c.outMin, c.outMax);
    device.set(41, c.reading);
    g.update(kFrame);
    EXPECT_EQ(mapper->isActive(), c.active) << c.name;
    EXPECT_NEAR(mapper->current().x, c.x, 1e-5f) << c.name;
  }
  EVENT_GROUP g(nullptr, 2);
  auto* lost = new EVENT_ANGLE_MAPPER(&g, kJoystick, 41);  // no device list: no device
  device.set(41, 0.5f);
  g.update(kFrame);
  EXPECT_FALSE(lost->isActive());
}

}  // namespace
}  // namespace inp
