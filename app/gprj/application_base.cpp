/*
 * Runs the frame loop and creates and destroys the handler collections it drives. Run repeats
 * Frame until quitting is requested; Frame picks a time step and Tick passes it through the
 * collections in a fixed order. Without a fixed step, a frame advances by the time measured for
 * the one before it. A collection may be absent, so Tick and RenderAndPresent test for null before
 * calling it.
 */
#include "app/gprj/application_base.h"

#include "app/gprj/framework_instance.h"
#include "app/gprj/hdl_map_init.h"
#include "app/gprj/hdl_render_scn.h"
#include "app/ornp/hdl_app_init.h"
#include "app/ornp/hdl_begin_frame.h"
#include "app/ornp/hdl_cmd_manager.h"
#include "app/ornp/hdl_data_receiver.h"
#include "app/ornp/hdl_end_frame.h"
#include "app/ornp/hdl_named_var.h"
#include "app/ornp/hdl_new_frame.h"
#include "app/ornp/hdl_timer.h"
#include "app/ornp/hdl_waitable_timer.h"
#include "app/ornp/hdl_wnd_message.h"
#include "app/vels/options.h"
#include "core/timer/clock.h"

namespace gprj {

APPLICATION_BASE* gFramework = nullptr;

APPLICATION_BASE* currentFrameworkBase() { return gFramework; }

float clampStep(float step) {
  if (step < kMinStep) return kMinStep;
  if (step > kMaxStep) return kMaxStep;
  return step;
}

APPLICATION_BASE::APPLICATION_BASE() { gFramework = this; }

APPLICATION_BASE::~APPLICATION_BASE() {
  // Cleared only if no later instance has taken the pointer over.
  if (gFramework == this) gFramework = nullptr;
}

std::uint32_t APPLICATION_BASE::MeasureFrameTime(std::uint32_t, std::uint32_t previousEnd, std::uint32_t,
                                                 std::uint32_t now) {
  // Measured from the end of one frame to the end of the next. Unsigned subtraction survives the
  // wrap of the millisecond counter: 5 - 0xFFFFFFFB gives 10.
  return now - previousEnd;
}

void APPLICATION_BASE::Run() {
  while (!QuitRequested()) Frame();
}

void APPLICATION_BASE::Frame() {
  auto start = static_cast<std::uint32_t>(timer::getTimeMs());
  std::int32_t fixed = 0;
  // The option is in milliseconds, so 16 becomes 0.016 s before clamping. Zero selects measured
  // time; a negative value turns into a huge unsigned one and ends at kMaxStep.
  if (vels::readIntOption(fixedTime_.get(), &fixed) && static_cast<std::uint32_t>(fixed) > 0) {
    Tick(clampStep(static_cast<float>(static_cast<std::uint32_t>(fixed)) * 0.001f));
    return;
  }
  Tick(clampStep(static_cast<float>(period_) * 0.001f));
  auto now = static_cast<std::uint32_t>(timer::getTimeMs());
  // This period becomes the step of the next frame, because the current one has already run.
  period_ = MeasureFrameTime(period_, previousEnd_, start, now);
  previousEnd_ = now;
}

void APPLICATION_BASE::Tick(float step) {
  // New-frame handlers run before the timers, and both timer collections get the same step before
  // the frame begins and is rendered.
  if (auto* c = ornp::getNewFrameCollection()) c->NewFrame();
  if (auto* c = ornp::getTimerCollection()) c->Update(step);
  if (auto* c = ornp::getWaitableTimerCollection()) c->Update(step);
  if (auto* c = ornp::getBeginFrameCollection()) c->BeginFrame();
  BeginRender();
  RenderAndPresent();
}

void APPLICATION_BASE::RenderAndPresent() {
  // The end of the frame is signalled from here, so an override has to call this version or signal
  // it itself.
  if (auto* c = ornp::getEndFrameCollection()) c->EndFrame();
}

bool APPLICATION_BASE::InitOrnpCollections() {
  // A collection that cannot be allocated stays absent; the step still succeeds.
  ornp::createTimerCollection();
  ornp::createNewFrameCollection();
  ornp::createBeginFrameCollection();
  ornp::createEndFrameCollection();
  ornp::createAppInitCollection();
  ornp::createCmdManagerCollection();
  ornp::createWndMessageCollection();
  ornp::createDataReceiverCollection();
  return true;
}

void APPLICATION_BASE::DestroyOrnpCollections() {
  // Collections go in the reverse order of their creation. The named-variable and waitable-timer
  // collections are destroyed here too, although InitOrnpCollections does not create them.
  ornp::destroyDataReceiverCollection();
  ornp::destroyWndMessageCollection();
  ornp::destroyCmdManagerCollection();
  ornp::destroyAppInitCollection();
  ornp::destroyNamedVarCollection();
  ornp::destroyWaitableTimerCollection();
  ornp::destroyEndFrameCollection();
  ornp::destroyBeginFrameCollection();
  ornp::destroyNewFrameCollection();
  ornp::destroyTimerCollection();
}

bool APPLICATION_BASE::InitGprjCollections() {
  bool ok = createMapInitCollection();
  // The call stands before "&& ok" so that the second collection is created even if the first
  // failed; the result is true when both succeeded.
  ok = createRenderScnCollection() && ok;
  return ok;
}

void APPLICATION_BASE::DestroyGprjCollections() {
  destroyRenderScnCollection();
  destroyMapInitCollection();
}

}  // namespace gprj
