#pragma once

#include <cstdint>

#include "core/cstl/singleton.h"
#include "game/effects/trail_data.h"
#include "math/types/matrix44.h"
#include "scene/hdl_import.h"

namespace gfx {
class RenderBuckets;
struct SceneInstance;
}  // namespace gfx

namespace trail {

// Fading copies of a moving render instance (a car's ghost images) left
// along its path while the level says it emits: placed at intervals,
// interpolated between the previous emission and the current pose, faded
// through their materials and drawn blended.
class TrailImport : public cstl::Singleton<TrailImport>, public sbf2::HDL_IMPORT {
 public:
  static constexpr const char* kTypeName = "Trail";
  static constexpr std::uint32_t kVersion = 10;
  static constexpr std::uint32_t kSlotCount = 1024;
  static constexpr std::uint32_t kLayer = 0;
  // Colour and alpha each source x source alpha + destination x (1 - source alpha).
  static constexpr std::uint32_t kBlendState = 0x00C40621;

  struct Slot {
    float alpha = 0.0f;
    gfx::SceneInstance* instance = nullptr;
  };

  TrailImport() : HDL_IMPORT(kTypeName) {}
  ~TrailImport() override;

  // A "maxCount" above the slots is held to them.
  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t reference, sbf2::DEBUG_INFO* debug) override;
  void OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                 std::uint32_t reference) override;
  // The copies go with the level whose sources they copy.
  void OnLevelUnload(sbf2::SBF_LOADER_FAST* loader) override;

  // Emits from the source while emitting (nothing without one), then fades every copy.
  void update(float step, bool emitting, const gfx::SceneInstance* source);
  // The copies still visible to layer 0 of the buckets.
  void render(gfx::RenderBuckets& buckets);
  // Every used slot's copy; also when the source goes away.
  void destroyInstances();

  // The slots below "maxCount"; none without data.
  std::uint32_t usedSlots() const;
  const TrailData* data() const { return data_; }
  const Slot& slot(std::uint32_t i) const { return slots_[i]; }
  float total() const { return total_; }

 private:
  void emit(const gfx::SceneInstance& source, float step);

  float total_ = 0.0f;
  TrailData* data_ = nullptr;
  Slot slots_[kSlotCount];
  math::Matrix44 previous_{};
  bool restart_ = true;
};

}  // namespace trail
