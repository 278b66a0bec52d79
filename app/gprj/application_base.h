#pragma once

#include <cstdint>

#include "app/vel/application.h"
#include "app/vels/options.h"

namespace gprj {

inline constexpr int kTitleCapacity = 64;

// Frame steps are clamped to this range, in seconds.
inline constexpr float kMinStep = 0.001f;
inline constexpr float kMaxStep = 0.1f;
float clampStep(float step);

// The framework layer: the handler collections and the frame loop.
class APPLICATION_BASE : public vel::APPLICATION {
 public:
  APPLICATION_BASE();
  ~APPLICATION_BASE() override;

  virtual bool Init(const char* commandLineText) = 0;
  virtual void Shutdown() = 0;
  virtual bool InitCpuComponents() { return true; }
  virtual bool InitGameComponents() { return true; }
  // The application's own file-system set-up, which the framework's start-up runs.
  virtual bool InitFileSystem() { return true; }
  virtual void ShutdownCpuComponents() {}
  virtual void ShutdownGameComponents() {}
  virtual void ShowStartupError(const char* text) = 0;
  // Nothing to draw without a renderer: no render-state reset, and the
  // end-frame handlers run every frame all the same.
  virtual void BeginRender() {}
  virtual void RenderAndPresent();
  // The period of the frame that just ended: end of tick to end of tick.
  virtual std::uint32_t MeasureFrameTime(std::uint32_t period, std::uint32_t previousEnd, std::uint32_t start,
                                         std::uint32_t now);

  // Loops frames until the quit flag is seen set before one.
  virtual void Run();
  void Frame();
  void Tick(float step);
  void TickClamped(float step) { Tick(clampStep(step)); }

  void SetIdle() { ++idle_; }
  std::int32_t ClearIdle() {
    if (idle_ > 0) --idle_;
    return idle_;
  }
  std::int32_t IdleCount() const { return idle_; }

  const char* Title() const { return title_; }

  // The collections of the ornp and gprj layers, in their fixed orders.
  bool InitOrnpCollections();
  void DestroyOrnpCollections();
  bool InitGprjCollections();
  void DestroyGprjCollections();

 protected:
  char company_[kTitleCapacity] = "Zendrik Studio games";
  char title_[kTitleCapacity] = "GAME";
  std::int32_t idle_ = 0;
  // The measured period and the end of the last measured frame, in milliseconds.
  std::uint32_t period_ = 0;
  std::uint32_t previousEnd_ = 0;
  vels::OptionRef fixedTime_{nullptr, "FixedTime"};
};

APPLICATION_BASE* currentFrameworkBase();

}  // namespace gprj
