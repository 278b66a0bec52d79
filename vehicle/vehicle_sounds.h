#pragma once

#include <cstdint>

namespace sound {
class EmitterHandle;
}

namespace game {

// The last samples of the engine's RPM, of which the sound hears the mean.
class RpmRing {
 public:
  static constexpr int kSlots = 32;

  // Held to 1..32; the oldest samples go until the count fits.
  void setWindow(int window);
  // With the window full the oldest sample makes room.
  void add(float sample);
  // 0 while empty.
  float mean() const { return count_ ? sum_ / static_cast<float>(count_) : 0.0f; }
  void clear();
  int window() const { return window_; }
  int count() const { return count_; }
  // The i-th sample from the oldest.
  float sample(int i) const { return samples_[(start_ + i) % kSlots]; }

 private:
  void dropOldest();

  int start_ = 0;
  int window_ = kSlots;
  int count_ = 0;
  float sum_ = 0.0f;
  float samples_[kSlots] = {};
};

// The sounds of one kind of ground: its event and parameter, and the skid's
// start and stop events and parameter (null where the ground has none).
struct SurfaceSounds {
  const char* surfaceEvent;
  const char* surfaceParameter;
  const char* skidStart;
  const char* skidStop;
  const char* skidParameter;
};

constexpr int kSurfaceSoundRows = 8;
// Sand, wood and tiles post their play event for the skid's stop too; wet sand does not skid.
extern const SurfaceSounds kSurfaceSounds[kSurfaceSoundRows];
// The row of a surface type; a type the table lacks uses row 0.
int surfaceSoundRow(std::int32_t surfaceType);

// What a car last told the sound of each row.
struct SurfaceSoundState {
  float lastSkid[kSurfaceSoundRows] = {};
  float lastSurface[kSurfaceSoundRows] = {};
  bool started[kSurfaceSoundRows] = {};
};

// One frame's ground and skid amounts of a car's wheels by row, told to its
// emitter when flushed: skids start and stop as their amount turns positive
// and back, a row's surface event is posted once for the car.
class SurfaceSoundMixer {
 public:
  void begin(sound::EmitterHandle* emitter, SurfaceSoundState* state);
  // Nothing without a state.
  void addWheel(std::int32_t surfaceType, float surfaceAmount, float skidEnergyDensity);
  // Drops the state afterwards.
  void flush();

 private:
  sound::EmitterHandle* emitter_ = nullptr;
  SurfaceSoundState* state_ = nullptr;
  float surface_[kSurfaceSoundRows] = {};
  float skid_[kSurfaceSoundRows] = {};
};

}  // namespace game
