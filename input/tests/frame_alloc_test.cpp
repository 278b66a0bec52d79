// Reading the devices and updating the events each frame must not allocate.
#include <SDL.h>
#include <gtest/gtest.h>

#include "input/inp/device.h"
#include "input/inp/event_combinators.h"
#include "input/inp/event_group.h"
#include "input/inp/event_key.h"
#include "input/inp/event_stick.h"
#include "input/inp/event_timing.h"
#include "input/tests/sdl_fixture.h"
#include "malloc_counter.h"

namespace inp {
namespace {

using FrameAllocation = testing::SdlInput;

TEST_F(FrameAllocation, AHundredAndOneFramesOfDevicesAndEventsAllocateNothing) {
  SDL_Joystick* j = attach(SDL_JOYSTICK_TYPE_UNKNOWN, 8, 12, 1);
  DeviceList* list = start();
  // This count is taken before the first event is made, so the check ahead of the loop compares
  // against a point where nothing had been built.
  std::uint64_t setup = memtest::mallocCount();
  EVENT_GROUP group(list, 32);
  EVENT_KEY *space = nullptr, *button = nullptr;
  EVENT_KEY::create(&group, &space, kKeyboard, 73, 0.4f, 0.15f);
  EVENT_KEY::create(&group, &button, kJoystick, 1, 0.4f, 0.15f);
  ASSERT_NE(space, nullptr);
  ASSERT_NE(button, nullptr);
  EVENT_OR* either = nullptr;
  EVENT_OR::create(&group, &either, space, button, space);
  new (MEM_NEW_IN(mem::getSystemDefaultPool())) EVENT_DBLCLICK(&group, either, 0.05f, 0.3f);
  const std::int32_t channels[4] = {25, 26, 23, 24};
  new (MEM_NEW_IN(mem::getSystemDefaultPool())) EVENT_JOYSTICK(&group, kJoystick, channels, 0.2f);

  // The second count comes after the last construction, so the difference at the end covers the
  // loop alone.
  std::uint64_t before = memtest::mallocCount();
  ASSERT_GT(before, setup);  // the counter does see the events being made
  // Key and button run on different periods, so frames 0 to 3 already give all four pressed and
  // released pairs. The axis ends at 100 * 300 = 30000, inside Sint16; from frame 110 on, 33000
  // would not fit.
  for (int frame = 0; frame < 101; ++frame) {
    pushKey(SDL_SCANCODE_SPACE, frame % 2 == 0);
    SDL_JoystickSetVirtualButton(j, 0, static_cast<Uint8>(frame % 3 == 0));
    SDL_JoystickSetVirtualAxis(j, 0, static_cast<Sint16>(frame * 300));
    list->update();
    group.update(1.0f / 60.0f);
  }
  EXPECT_EQ(memtest::mallocCount() - before, 0u);
  // Proves that the devices counted a frame on each pass, so zero allocations cannot come from
  // skipped updates.
  EXPECT_EQ(list->getFrame(), 101);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

}  // namespace
}  // namespace inp
