#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "net/connection/tests/conx_box_fixture.h"

namespace net::conx::testing {
namespace {

// The worker hides and reports progress from its own thread while the main
// thread shows, ticks and polls the cancel key.
TEST_F(ConxBoxTest, HideAndProgressFromAnotherThreadWhileTheMainThreadTicks) {
  constexpr int kRounds = 300;
  std::atomic<int> round{0};
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    while (!stop.load()) {
      ui().setProgress(round.load() % 7, 6);
      ui().hide();
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    round = i;
    ui().show(countCancel);
    if (i % 5 == 0) keyboard->set(MsgBox::kKeyboardCancel, 1.0f);
    tick();
    tick();
    keyboard->reset();
  }
  stop = true;
  worker.join();
  EXPECT_LE(cancels, kRounds / 5);
  // A hide from another thread only marks the box; the next frame removes it.
  ui().show(countCancel);
  std::thread([] { ui().hide(); }).join();
  EXPECT_EQ(ui().getBox(), nullptr);
  EXPECT_EQ(onScreen(), 2u);
  tick();
  EXPECT_EQ(onScreen(), 0u);
}

}  // namespace
}  // namespace net::conx::testing
