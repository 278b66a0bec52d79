/*
 * Checks how handles take and lose input slots, and how timer ticks and window messages reach
 * them. A test puts a Recorder into a slot through InputSystem, drives the timer with tick(), and
 * compares the recorder's log with the expected callbacks in order. Devices must be created and
 * then started before a tick dispatches anything. The fixture builds the timer, new-frame and
 * window message collections before the input system and takes them down in reverse.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "app/gprj/wnd_message_trap.h"
#include "app/ornp/hdl_new_frame.h"
#include "app/ornp/hdl_timer.h"
#include "app/ornp/hdl_wnd_message.h"
#include "input/inp/device.h"
#include "input/inp/handle_input.h"
#include "input/inp/handle_input_collection_impl.h"
#include "input/tests/sdl_fixture.h"

namespace inp {
namespace {

// Records what the collection tells it.
class Recorder : public HandleInput {
 public:
  Recorder() : log(own) {}
  // An outside sink survives the handle, which lets a test read the log after deleting the
  // recorder.
  explicit Recorder(std::vector<int>& sink) : log(sink) {}
  // Tens give the callback and units the slot: 12 is slot 2 assigned, 20 is slot 0 released, 33 is
  // input processed for slot 3.
  void onSlotAssigned(std::int32_t slot) override { log.push_back(10 + slot); }
  void onSlotReleased(std::int32_t slot) override { log.push_back(20 + slot); }
  void processInput(std::int32_t slot, DeviceList* devices) override {
    log.push_back(30 + slot);
    lastDevices = devices;
  }
  std::vector<int> own;
  std::vector<int>& log;
  DeviceList* lastDevices = nullptr;
};

// The application's collections around the input system, as the framework builds them.
class Handles : public testing::SdlInput {
 protected:
  void SetUp() override {
    SdlInput::SetUp();
    ASSERT_TRUE(ornp::createTimerCollection());
    ASSERT_TRUE(ornp::createNewFrameCollection());
    ASSERT_TRUE(ornp::createWndMessageCollection());
    ASSERT_TRUE(InputSystem::create());
  }
  void TearDown() override {
    // The base TearDown calls destroy() again, so destroying a system that is already gone has to
    // be harmless.
    InputSystem::destroy();
    ornp::destroyWndMessageCollection();
    ornp::destroyNewFrameCollection();
    ornp::destroyTimerCollection();
    SdlInput::TearDown();
  }
  static void tick() { ornp::getTimerCollection()->Update(1.0f / 60.0f); }
};

TEST_F(Handles, SlotAssignment) {
  Recorder a, b;
  HandleInputCollectionImpl* slots = InputSystem::getHandleCollection();
  ASSERT_NE(slots, nullptr);
  // Construction alone lists a handle: both recorders count before either has a slot.
  EXPECT_EQ(slots->count(), 2u);

  EXPECT_TRUE(InputSystem::setExclusiveHandle(0, &a));
  // Assigning the holder again succeeds but sends no second notification, so the log stays at one
  // entry.
  EXPECT_TRUE(InputSystem::setExclusiveHandle(0, &a));
  EXPECT_EQ(a.log, (std::vector<int>{10}));

  // Moving to slot 1 keeps slot 0 until another handle takes it.
  EXPECT_TRUE(InputSystem::setExclusiveHandle(1, &a));
  // Bit n of the mask stands for slot n, so one handle can hold several slots at once.
  EXPECT_EQ(a.getSlotMask(), 0b11u);
  // Taking over slot 0 clears only bit 0 of the previous holder and logs 20 there; its slot 1
  // stays.
  EXPECT_TRUE(InputSystem::setExclusiveHandle(0, &b));
  EXPECT_EQ(a.getSlotMask(), 0b10u);
  EXPECT_EQ(a.log, (std::vector<int>{10, 11, 20}));
  EXPECT_EQ(b.getSlotMask(), 0b01u);
  EXPECT_EQ(InputSystem::getExclusiveHandle(0), &b);

  EXPECT_TRUE(InputSystem::setExclusiveHandle(1, nullptr));
  EXPECT_EQ(a.getSlotMask(), 0u);
  // Slots run from 0 to 3. A lookup outside that range answers null, just as an empty slot does.
  EXPECT_FALSE(InputSystem::setExclusiveHandle(4, &a));
  EXPECT_FALSE(InputSystem::setExclusiveHandle(-1, &a));
  EXPECT_EQ(InputSystem::getExclusiveHandle(4), nullptr);
}

TEST_F(Handles, DestroyingAHandleEmptiesItsSlotsWithTheBaseNotifications) {
  std::vector<int> log;
  auto* a = new Recorder(log);
  ASSERT_TRUE(InputSystem::setExclusiveHandle(0, a));
  ASSERT_TRUE(InputSystem::setExclusiveHandle(2, a));
  // While the base part is being destroyed, virtual calls resolve to the base versions, so 20 and
  // 22 never reach the log.
  delete a;
  EXPECT_EQ(InputSystem::getExclusiveHandle(0), nullptr);
  EXPECT_EQ(InputSystem::getExclusiveHandle(2), nullptr);
  EXPECT_EQ(InputSystem::getHandleCollection()->count(), 0u);
  // The releases ran after the handle had become a plain one: the recorder heard only the assignments.
  EXPECT_EQ(log, (std::vector<int>{10, 12}));
}

TEST_F(Handles, TheTimerPollsAndDispatchesOnlyWithADeviceList) {
  Recorder a;
  ASSERT_TRUE(InputSystem::setExclusiveHandle(3, &a));
  // Drops the 13 from the assignment, so later entries come from processInput alone.
  a.log.clear();
  tick();
  EXPECT_TRUE(a.log.empty());
  EXPECT_FALSE(InputSystem::startDevices());

  ASSERT_TRUE(InputSystem::createDevices());
  ASSERT_TRUE(InputSystem::startDevices());
  DeviceList* list = InputSystem::getDeviceManager();
  tick();
  tick();
  EXPECT_EQ(a.log, (std::vector<int>{33, 33}));
  EXPECT_EQ(a.lastDevices, list);
  EXPECT_EQ(list->getFrame(), 2);
  // A direct dispatch reaches the handle without the timer, taking the log from two entries to
  // three.
  InputSystem::dispatchHandles();
  EXPECT_EQ(a.log.size(), 3u);

  // From here on, list and a.lastDevices must not be dereferenced.
  InputSystem::destroyDevices();
  tick();
  EXPECT_EQ(a.log.size(), 3u);
}

// A plain TEST, because the fixture would create the very system that has to be absent.
TEST(HandlesWithoutInput, AHandleMadeWithoutTheSystemIsNotListedAndGetsNothing) {
  ASSERT_FALSE(InputSystem::get());
  Recorder lone;
  EXPECT_EQ(lone.nextItem(), nullptr);
  EXPECT_FALSE(InputSystem::setExclusiveHandle(0, &lone));
  EXPECT_EQ(InputSystem::getDeviceManager(), nullptr);
  EXPECT_FALSE(InputSystem::createDevices());
  EXPECT_FALSE(InputSystem::startDevices());
  InputSystem::dispatchHandles();
  EXPECT_TRUE(lone.log.empty());
}

TEST_F(Handles, LosingFocusThroughTheWindowPumpDeactivatesAndClears) {
  ASSERT_TRUE(platform::window::createMainWindow("input test", 64, 64));
  {
    // The inner block ends the trap's life before the main window is destroyed.
    gprj::_WND_MESSAGE_TRAP trap;
    ASSERT_TRUE(InputSystem::createDevices());
    ASSERT_TRUE(InputSystem::startDevices());
    DeviceList* list = InputSystem::getDeviceManager();
    Device* keyboard = list->getDevice(0);
    EXPECT_EQ(keyboard->getWindow(), platform::window::mainWindow());

    pushKey(SDL_SCANCODE_A, true);
    trap.OnNewFrame(1);
    tick();
    EXPECT_FLOAT_EQ(keyboard->getChannel(46), 1.0f);

    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    e.window.windowID = static_cast<Uint32>(platform::window::mainWindow());
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    // Focus loss acts during the message pump itself: the list is inactive and the held key reads
    // 0 before another tick runs.
    trap.OnNewFrame(2);
    EXPECT_FALSE(list->isActive());
    EXPECT_FLOAT_EQ(keyboard->getChannel(46), 0.0f);
    tick();
    EXPECT_EQ(list->getFrame(), 1);  // not polled while inactive

    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    // SDL_PushEvent copies the event into the queue, so the same struct can be changed and pushed
    // again.
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    trap.OnNewFrame(3);
    EXPECT_TRUE(list->isActive());
    // The list is already active, and setting the same state again answers false.
    EXPECT_FALSE(list->setActive(true));
    tick();
    EXPECT_EQ(list->getFrame(), 2);
    InputSystem::destroyDevices();
  }
  platform::window::destroyMainWindow();
}

}  // namespace
}  // namespace inp
