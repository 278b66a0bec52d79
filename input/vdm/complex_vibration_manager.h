#pragma once

#include <cstdint>

#include "input/vdm/vibra_action_data.h"

namespace inp {
class Device;
}

namespace vdm {

struct VibrationQueue;

// Mixes the running vibration actions into one motor command a frame.
class ComplexVibrationManager {
 public:
  // A running action on one motor.
  class _ComplexVibration {
   public:
    virtual ~_ComplexVibration() = default;
    virtual void update(float step) = 0;
    // Whether the action started on this motor.
    virtual bool start(VibraActionData* action) = 0;
    virtual void reset();

    bool isIdle() const { return state_ == kIdle; }
    std::uint8_t level() const { return level_; }
    std::int32_t state() const { return state_; }

    static constexpr std::int32_t kIdle = 0;
    static constexpr std::int32_t kDelay = 1;
    static constexpr std::int32_t kRise = 2;
    static constexpr std::int32_t kHold = 3;
    static constexpr std::int32_t kFall = 4;

   protected:
    void markPlaying() {
      if (action_) action_->PatternActive = 1;
    }

    VibraActionData* action_ = nullptr;
    std::uint8_t level_ = 0;
    std::int32_t state_ = kIdle;
  };

  // The big motor: rise, hold and fall.
  class _ComplexVibrationB : public _ComplexVibration {
   public:
    void update(float step) override;
    bool start(VibraActionData* action) override;
    void reset() override;

   private:
    float delay_ = 0.0f;
    float rise_ = 0.0f;
    float hold_ = 0.0f;
    float fall_ = 0.0f;
  };

  // The small motor: full speed for a while after a delay.
  class _ComplexVibrationS : public _ComplexVibration {
   public:
    void update(float step) override;
    bool start(VibraActionData* action) override;
    void reset() override;

   private:
    float delay_ = 0.0f;
    float running_ = 0.0f;
  };

  static constexpr std::int32_t kSlots = 8;

  explicit ComplexVibrationManager(VibrationQueue* owner) : owner_(owner) {}

  // Starts the game's action n on the first free slot of each motor.
  bool startAction(std::int32_t n);
  // Advances every running slot and sends the mixed command to the owner's target.
  void update(float step);

  float intensity() const { return intensity_; }
  void setIntensity(float intensity) { intensity_ = intensity; }
  // The big level of the last update, and whether the small motor ran.
  std::uint8_t lastLevel() const { return lastLevel_; }
  bool lastSmall() const { return lastSmall_; }

 private:
  VibrationQueue* owner_;
  _ComplexVibrationB big_[kSlots];
  _ComplexVibrationS small_[kSlots];
  float intensity_ = 1.0f;
  std::uint8_t lastLevel_ = 0;
  bool lastSmall_ = false;
};

// Requests timed out by frame time; the system adds none, so it holds the
// target device and sends it the stop when emptied.
struct VibrationQueue {
  struct Request {
    float remaining;
    std::uint32_t value;
    std::uint32_t id;
  };
  static constexpr std::int32_t kRequests = 16;

  std::int32_t count = 0;
  Request requests[kRequests] = {};
  std::uint32_t nextId = 0;
  inp::Device* target = nullptr;
  std::uint32_t status = 0;

  // Drops every request and stops the target.
  void clear();
  void update(float step);
};

}  // namespace vdm
