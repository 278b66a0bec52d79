// One frame's broadcasts over every per-frame collection, with handlers in
// each, must not allocate: the walks keep their registrations on the stack.
#include <gtest/gtest.h>

#include "app/gprj/hdl_render_scn.h"
#include "app/ornp/hdl_begin_frame.h"
#include "app/ornp/hdl_end_frame.h"
#include "app/ornp/hdl_new_frame.h"
#include "app/ornp/hdl_timer.h"
#include "app/ornp/hdl_waitable_timer.h"
#include "app/ornp/hdl_wnd_message.h"
#include "malloc_counter.h"

namespace {

// Shared by all the probes below, so a single total shows whether every one of them ran in each
// frame.
struct Counter {
  int calls = 0;
};

struct Timer : ornp::HDL_TIMER {
  Timer(Counter& c, std::uint32_t key, ornp::HDL_TIMER_COLLECTION* t) : HDL_TIMER(key, t), n(c) {}
  void OnTimer(float) override { ++n.calls; }
  Counter& n;
};

// One object registered in four collections, so it adds four calls to each frame.
struct Frame : ornp::HDL_NEW_FRAME, ornp::HDL_BEGIN_FRAME, ornp::HDL_END_FRAME, ornp::HDL_WND_MESSAGE {
  Frame(Counter& c, ornp::HDL_NEW_FRAME_COLLECTION* nf, ornp::HDL_BEGIN_FRAME_COLLECTION* bf,
        ornp::HDL_END_FRAME_COLLECTION* ef, ornp::HDL_WND_MESSAGE_COLLECTION* wm)
      : HDL_NEW_FRAME(nf), HDL_BEGIN_FRAME(bf), HDL_END_FRAME(ef), HDL_WND_MESSAGE(wm), n(c) {}
  void OnNewFrame(std::uint32_t) override { ++n.calls; }
  void OnBeginFrame() override { ++n.calls; }
  void OnEndFrame() override { ++n.calls; }
  std::int32_t OnWndMessage(const platform::window::Message&, ornp::WindowResult*) override {
    ++n.calls;
    return ornp::kWndNotHandled;
  }
  Counter& n;
};

struct Scene : gprj::HDL_RENDER_SCN {
  // Joins the global scene collection, which has to be created before this probe.
  Scene(Counter& c, std::uint32_t key) : HDL_RENDER_SCN(key), n(c) {}
  void OnRenderScene(std::int32_t) override { ++n.calls; }
  Counter& n;
};

struct Tick : ornp::HDL_WAITABLE_TIMER {
  Tick(Counter& c, ornp::HDL_WAITABLE_TIMER_COLLECTION* w) : HDL_WAITABLE_TIMER(w), n(c) {}
  void OnWaitableTimer() override { ++n.calls; }
  Counter& n;
};

TEST(FramePathTest, AFrameAllocatesNothing) {
  ornp::HDL_TIMER_COLLECTION timers;
  ornp::HDL_NEW_FRAME_COLLECTION newFrames;
  ornp::HDL_BEGIN_FRAME_COLLECTION beginFrames;
  ornp::HDL_END_FRAME_COLLECTION endFrames;
  ornp::HDL_WND_MESSAGE_COLLECTION messages;
  ornp::HDL_WAITABLE_TIMER_COLLECTION waitable(4);
  gprj::createRenderScnCollection();
  ASSERT_NE(gprj::getRenderScnCollection(), nullptr);
  Counter n;
  Timer t1(n, 10, &timers), t2(n, 240, &timers), t3(n, 240, &timers), t4(n, 999, &timers);
  Frame frame(n, &newFrames, &beginFrames, &endFrames, &messages);
  // Everything is registered before the counting starts, so memory taken for setting up is not
  // charged to the frames.
  Scene scene(n, 500);
  (new Tick(n, &waitable))->SetPeriod(0.01f);

  // Sends one of each broadcast. The 0.016 step is longer than the 0.01 period of the waitable
  // timer, so that timer fires in every frame, though only once.
  auto oneFrame = [&] {
    newFrames.NewFrame();
    ornp::WindowResult result = 0;
    messages.Dispatch({0, platform::window::WM_MOUSEMOVE, 0, 0}, &result);
    timers.Update(0.016f);
    waitable.Update(0.016f);
    beginFrames.BeginFrame();
    gprj::getRenderScnCollection()->RenderScene(0);
    endFrames.EndFrame();
  };
  std::uint64_t before = memtest::mallocCount();
  // Proves that the counter works at all; if it never moved, the check after the loop would pass
  // whatever the frames allocated.
  void* probe = ::operator new(8);  // the counter sees the pool's blocks
  EXPECT_EQ(memtest::mallocCount(), before + 1);
  ::operator delete(probe);
  // A new starting value, which leaves the trial allocation out of the count.
  before = memtest::mallocCount();
  for (int i = 0; i < 101; ++i) oneFrame();
  // Must be unchanged after 101 frames, so even a single allocation in one of them fails the test.
  EXPECT_EQ(memtest::mallocCount(), before);
  // Ten calls a frame: four timers, four from `frame`, one scene and one waitable timer. This also
  // shows that the frames allocated nothing while really calling their handlers.
  EXPECT_EQ(n.calls, 101 * 10);
  // `scene` is still alive here and is detached, so its destructor can run afterwards.
  gprj::destroyRenderScnCollection();
}

}  // namespace
