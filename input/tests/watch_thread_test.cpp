#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "input/inp/device.h"
#include "input/tests/sdl_fixture.h"

namespace inp {
namespace {

using WatchThread = testing::SdlInput;

// SDL runs the event watch on the thread that adds the event: presses pushed
// from another thread while the main thread reads must arrive whole.
TEST_F(WatchThread, KeysPushedFromAnotherThreadReachTheKeyboard) {
  DeviceList* list = start();
  Device* keyboard = list->getDevice(0);
  constexpr int kPresses = 200;
  std::atomic<bool> done{false};
  std::thread pusher([&] {
    for (int i = 0; i < kPresses; ++i) {
      pushKey(SDL_SCANCODE_A, true);
      pushKey(SDL_SCANCODE_A, false);
    }
    done = true;
  });
  int frames = 0, pressedFrames = 0;
  // Bounded: the pusher ends after its presses; at most one frame per press pair and some.
  while (!done && frames < 100000) {
    list->update();
    if (keyboard->getChannel(46) > 0.5f) ++pressedFrames;
    ++frames;
  }
  pusher.join();
  // The last presses wait in the buffer for the next frame.
  list->update();
  if (keyboard->getChannel(46) > 0.5f) ++pressedFrames;
  EXPECT_GT(pressedFrames, 0);
  list->update();
  EXPECT_FLOAT_EQ(keyboard->getChannel(46), 0.0f);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

}  // namespace
}  // namespace inp
