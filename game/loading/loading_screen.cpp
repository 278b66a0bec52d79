/*
 * Animates a widget from a second thread while the main thread loads. The main thread advances the
 * screen's own scene; when its record arrives, the widget is created, taken out of the main loop's
 * collections, and the thread is started. Releasing the record gives the widget back but leaves
 * the thread running, which then cycles without one. The render lock guards the widget and each
 * drawn frame, while the visible, running and quitting flags cross threads as atomics.
 */
#include "game/loading/loading_screen.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>

#include "app/game/orn/render_lock.h"
#include "app/gprj/hdl_render_scn.h"
#include "app/ornp/hdl_timer.h"
#include "app/ornp/held_handlers.h"
#include "app/vel/application.h"
#include "core/log/log_level.h"
#include "core/log/log_sink.h"
#include "core/mem/allocation.h"
#include "core/thread/sleep.h"
#include "core/timer/clock.h"
#include "game/loading/load_state.h"
#include "game/loading/loading_allocator_map.h"
#include "game/ports/widgets.h"
#include "gfx/device/frame.h"
#include "gfx/device/render_device.h"
#include "gfx/immediate/fast_hud_renderer.h"
#include "gfx/system/render_core.h"
#include "platform/gpu/thread_contexts.h"
#include "scene/sbf_loader_fast.h"

namespace game {

namespace {

// The screen's own loader handle.
constexpr std::uint32_t kLoaderCreationValue = 0;
constexpr std::uint8_t kLoaderFlagByte = 0;
constexpr float kSecondsPerMs = 0.001f;
constexpr char kChannel[] = "game";

std::uint64_t clockNowMs() { return timer::getTimeMs(); }
void clockSleepMs(std::uint32_t ms) { thread::ThreadObject::sleepMs(ms); }

std::atomic<std::uint64_t (*)()> gNowMs{&clockNowMs};
std::atomic<void (*)(std::uint32_t)> gSleepMs{&clockSleepMs};

thread::ThreadSettings threadSettings() {
  return {thread::Priority::midpoint(thread::Priority::current(), thread::Priority::highest()),
          thread::StackSize(LoadingScreen::kStackSize)};
}

bool quitRequested() {
  vel::APPLICATION_BASE* app = vel::currentApplicationBase();
  return app && app->QuitRequested();
}

// A root widget's handlers leave the main loop's walks while the screen holds it.
void takeHandlersOut(ports::Widget& widget) {
  if (!widget.isRoot()) return;
  if (gprj::HDL_RENDER_SCN_COLLECTION* scenes = gprj::getRenderScnCollection())
    if (gprj::HDL_RENDER_SCN* handler = widget.renderHandler()) scenes->erase(scenes->find(handler));
  if (ornp::HDL_TIMER_COLLECTION* timers = ornp::getTimerCollection())
    if (ornp::HDL_TIMER* handler = widget.timerHandler()) ornp::takeOutHandler(*timers, handler);
}

// The mirror of takeHandlersOut(): the render handler returns to its sorted place. It has to run
// while the widget still exists, because the handlers are read from it.
void putHandlersBack(ports::Widget& widget) {
  if (!widget.isRoot()) return;
  if (gprj::HDL_RENDER_SCN_COLLECTION* scenes = gprj::getRenderScnCollection())
    if (gprj::HDL_RENDER_SCN* handler = widget.renderHandler()) scenes->insertSorted(handler);
  if (ornp::HDL_TIMER_COLLECTION* timers = ornp::getTimerCollection())
    if (ornp::HDL_TIMER* handler = widget.timerHandler()) ornp::putBackHandler(*timers, handler);
}

}  // namespace

void LoadingScreen::setPacing(const Pacing& pacing) {
  // A null member brings back the process's own function, so an empty Pacing resets both.
  gNowMs.store(pacing.nowMs ? pacing.nowMs : &clockNowMs);
  gSleepMs.store(pacing.sleepMs ? pacing.sleepMs : &clockSleepMs);
}

// The existence check comes first, so without a screen the answer is false and get() is not
// dereferenced.
bool loadingScreenShows() { return LoadingScreen::exists() && LoadingScreen::get()->isVisible(); }

LoadingScreen::LoadingScreen()
    : thread::ThreadObject(threadSettings(), kThreadName), state_(load_state::kIdle) {
  void* block = mem::allocate(sizeof(sbf2::SBF_LOADER_FAST), mem::kPool, mem::ownCodeAddress(),
                              mem::getSystemDefaultPool(), alignof(sbf2::SBF_LOADER_FAST));
  loader_ = block ? new (block) sbf2::SBF_LOADER_FAST(kLoaderCreationValue, kLoaderFlagByte) : nullptr;
  // visible_ starts out true, so the screen counts as showing even before its widget has arrived.
  orn::setRenderHold(&loadingScreenShows);
  loadScreen(kSceneName);
}

LoadingScreen::~LoadingScreen() {
  // The thread looks at this flag at the top of each cycle, so the join waits for the cycle under
  // way: a sleep of up to 40 ms and perhaps one frame. Only then may the loader go, as the
  // record's release takes the widget away.
  running_.store(false, std::memory_order_release);
  join();
  mem::deleteFromPool(loader_, mem::getSystemDefaultPool(), mem::ownCodeAddress());
  loader_ = nullptr;
  orn::setRenderHold(nullptr);
}

bool LoadingScreen::isIdle() const { return load_state::isSettled(state_); }
bool LoadingScreen::isProcessing() const { return load_state::isWorking(state_); }

void LoadingScreen::loadScreen(const char* name) {
  if (!loader_ || loader_->LoadPrimarySBF(name) == sbf2::SBF_RC_FAIL) {
    state_ = load_state::kError;
    return;
  }
  state_ = load_state::kLoading;
  loader_->setUserObject(LoadingAllocatorMap::get());
}

void LoadingScreen::unloadScreen() {
  if (state_ != load_state::kLoaded) return;
  loader_->UnloadPrimarySBF();
  state_ = load_state::kUnloading;
}

void LoadingScreen::updateLoading(float) {
  // The application's flag is the main thread's; the thread reads this copy.
  if (quitRequested()) quitting_.store(true, std::memory_order_release);
  // Without a loader the answer is a failure, which never asks for a step, so loader_ is used
  // below only when it exists.
  std::int32_t answer = loader_ ? loader_->IsLoaderIdle() : sbf2::SBF_RC_FAIL;
  load_state::Transition next = load_state::afterIdleAnswer(state_, answer);
  if (next.step)
    loader_->ProcessYield(load_state::kStepBudgetMs);
  else
    state_ = next.state;
}

void LoadingScreen::setVisible(bool visible) {
  // Waits for a frame being drawn. As drawCycle() reads the flag under the same lock, the thread
  // draws no more frames once a hiding call has returned, until the screen is shown again.
  std::lock_guard<std::recursive_mutex> lock(orn::renderLock());
  visible_.store(visible, std::memory_order_release);
  if (widget_) widget_->setVisible(visible);
}

bool LoadingScreen::OnRecordArrived(LoadingScreenEIData*) {
  std::lock_guard<std::recursive_mutex> lock(orn::renderLock());
  ports::Widgets* widgets = ports::widgets();
  widget_ = widgets ? widgets->create(kPrototype) : nullptr;
  // Without a widget the thread is not started by this record.
  if (!widget_) return false;
  takeHandlersOut(*widget_);
  // Made here, where the device's own context is current, for the thread to take.
  platform::gpu::ThreadContexts* contexts = platform::gpu::threadContexts(gfx::system::RenderDevice::currentDevice());
  // Only the first start needs a context prepared. A record from a scene loaded later finds the
  // thread already started and skips this; a failure is only logged, and run() then goes on
  // without drawing.
  if (contexts && getState() == thread::kThreadNotStarted && !contexts->prepareSharedContext())
    vel::logSinkf(vel::MSG_ERROR, kChannel, "No second context for the loading screen: it draws nothing");
  start();
  return true;
}

void LoadingScreen::OnRecordReleased(LoadingScreenEIData*) {
  std::lock_guard<std::recursive_mutex> lock(orn::renderLock());
  if (!widget_) return;
  // The handlers go back before the release, while the widget can still name them.
  putHandlersBack(*widget_);
  if (ports::Widgets* widgets = ports::widgets()) widgets->release(widget_);
  widget_ = nullptr;
}

void LoadingScreen::render() {
  if (!widget_ || quitting_.load(std::memory_order_acquire)) return;
  if (gfx::FastHUDRenderer* hud = gfx::FastHUDRenderer::get()) {
    // The corners of the unit square in fan order, which in normalized coordinates cover the whole
    // viewport.
    const gfx::HudInputVertex quad[] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 1}, {0, 1, 0, 1}};
    hud->drawTrianglesNormalized(quad, 4, kBackground, nullptr, 0.0f, gfx::kPolyFan);
  }
  widget_->render();
  if (gfx::FastHUDRenderer* hud = gfx::FastHUDRenderer::get()) hud->flush();
}

void LoadingScreen::drawCycle(std::uint32_t elapsedMs) {
  std::lock_guard<std::recursive_mutex> lock(orn::renderLock());
  bool visible = visible_.load(std::memory_order_acquire);
  if (!visible || !gfx::system::isRenderCoreReady()) return;
  if (widget_) {
    // setVisible() reaches only a widget that already exists, so one created afterwards picks up
    // the flag here.
    widget_->setVisible(visible);
    // A full cycle of 40 ms advances the widget by 0.04 seconds.
    widget_->update(static_cast<float>(elapsedMs) * kSecondsPerMs);
  }
  gfx::beginFrame();
  gfx::endFrame();
}

void LoadingScreen::run() {
  // Raising a priority takes a privilege the game seldom has.
  if (getpriority(PRIO_PROCESS, static_cast<id_t>(getThreadId())) != thread::detail::niceForPriority(getPriority()))
    vel::logSinkf(vel::MSG_INFO, kChannel, "The loading screen's thread runs at the normal priority");
  // A device without contexts of its own per thread serves every thread (the
  // recording fake); without a device there is nothing to draw on anyway.
  platform::gpu::ThreadContexts* contexts = platform::gpu::threadContexts(gfx::system::RenderDevice::currentDevice());
  bool attached = contexts && contexts->makeSharedContextCurrent();
  // Drawing goes ahead when there are no per-thread contexts at all or when this thread got its
  // own. If contexts exist but none could be taken, the loop still runs and paces itself, only
  // without frames.
  bool drawing = !contexts || attached;
  if (!drawing) vel::logSinkf(vel::MSG_ERROR, kChannel, "The loading screen's thread has no context");
  // Read once, so a pacing set later does not reach a thread that is already running.
  std::uint64_t (*nowMs)() = gNowMs.load();
  void (*sleepMs)(std::uint32_t) = gSleepMs.load();
  std::uint64_t start = nowMs();
  while (running_.load(std::memory_order_acquire)) {
    std::uint64_t now = nowMs();
    // Both readings are capped at one cycle. With the last cycle at 1000 and now at 1015, elapsed
    // is 15 and the thread sleeps 25; waking at 1041 gives 41, capped to 40. A stall of 300 ms
    // also advances the widget by 40, so the animation pauses rather than jumps.
    auto elapsed = static_cast<std::uint32_t>(std::min<std::uint64_t>(now - start, kCycleMs));
    if (elapsed < kCycleMs) {
      sleepMs(kCycleMs - elapsed);
      now = nowMs();
      elapsed = static_cast<std::uint32_t>(std::min<std::uint64_t>(now - start, kCycleMs));
    }
    if (drawing) drawCycle(elapsed);
    // This is the time from before the frame was drawn, so drawing time counts towards the next
    // cycle and shortens its sleep.
    start = now;
  }
  if (attached) contexts->releaseSharedContext();
}

}  // namespace game
