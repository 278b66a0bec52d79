#pragma once

#include <cstddef>
#include <cstdint>

#include "app/ornp/hdl_cmd_manager.h"
#include "app/ornp/hdl_end_frame.h"
#include "app/ornp/hdl_timer.h"
#include "core/cstl/singleton.h"
#include "gfx/ornd/primitive_live.h"
#include "gfx/ornd/primitive_set.h"
#include "gfx/scene/camera.h"

namespace ornd {

// The debug-draw library: its pool, the default set, the timed primitives,
// the registry of set names behind "ornd addset NAME" and "ornd remset NAME",
// and the dummies. The default set is drawn at the end of every frame, over
// the frame, with the steps of the frames since the last draw aging the timed list.
class Manager : public cstl::Singleton<Manager>, public ornp::HDL_CMD_MANAGER {
 public:
  static constexpr std::uint32_t kCommandOrder = 500;
  static constexpr std::uint32_t kTimerOrder = 500;
  static constexpr const char* kPoolName = "gamelib-ornd-debugrender";
  static constexpr std::size_t kGamePoolSize = 1u << 20;

  explicit Manager(std::size_t poolSize);
  ~Manager() override;

  std::int32_t ExecuteCommand(const char* name, const vel::COMMAND_LINE& cmd) override;

  // Puts a primitive into the default set and wraps it in a timed entry
  // (no flags, time 0); the caller sets the entry's time. A dummy gives the
  // dummy entry, and so does a failed wrap, which deletes the primitive.
  PrimitiveLive* addPrimitive(Primitive* primitive);
  // Ages the timed list with the gathered step and mask, which start over at
  // 0; with a context, draws the default set.
  void update(const gfx::Camera* context);

  DefaultSet* getDefaultSet() const { return defaultSet_; }
  TimedList* getTimedList() const { return timedList_; }
  void addTimeStep(float step) { timeStep_ += step; }
  void setAgingMask(std::uint32_t mask) { mask_ = mask; }
  float getTimeStep() const { return timeStep_; }

 private:
  struct StepGatherer : ornp::HDL_TIMER {
    explicit StepGatherer(Manager* owner);
    void OnTimer(float step) override;
    Manager* owner;
  };
  struct FrameDrawer : ornp::HDL_END_FRAME {
    explicit FrameDrawer(Manager* owner);
    void OnEndFrame() override;
    Manager* owner;
  };
  void drawFrame();

  DefaultSet* defaultSet_ = nullptr;
  TimedList* timedList_ = nullptr;
  float timeStep_ = 0.0f;
  std::uint32_t mask_ = 0;
  gfx::Camera camera_;
  StepGatherer gatherer_{this};
  FrameDrawer drawer_{this};
};

}  // namespace ornd
