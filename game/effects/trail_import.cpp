/*
 * Leaves fading, blended copies of a moving scene instance along its path, as set by a loaded
 * record. Loading the section stores the record, and without it update does nothing. While
 * emitting, update gathers time and, past the delay, has emit place copies between the last
 * emission's pose and the current one; it then fades the copies in use, and render queues the
 * visible ones. The slots are the shared state: one is free when it has no instance or its alpha
 * is below 0, and a free slot's instance is used again. Release and unload destroy the copies.
 */
#include "game/effects/trail_import.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/log/log_level.h"
#include "core/log/log_sink.h"
#include "core/mem/allocation.h"
#include "datacompile/type/compiled_type.h"
#include "game/effects/draw_items.h"
#include "game/effects/section_root.h"
#include "game/environment/scene_instance.h"
#include "gfx/material/material.h"
#include "scene/import_context.h"

DATACOMPILE_REGISTER(trail::TrailData);

namespace trail {

namespace {

constexpr char kLogChannel[] = "trail";
constexpr char kAlphaParameter[] = "alphaModificator";
constexpr char kColorParameter[] = "texture_color";

using Entry = gfx::SceneInstance::ItemEntry;

// A material without the parameter gives a negative index and is left as it is.
void setAlpha(gfx::Material& material, float alpha) {
  std::int32_t at = material.getParamIndex(kAlphaParameter);
  if (at >= 0) material.setFloatArray(at, &alpha, 1);
}

// An instance has the layout of the description it was made from, so a
// copy of it is made as from a description: its materials are cloned.
gfx::SceneInstance* copyOf(const gfx::SceneInstance& source) {
  return gfx::SceneInstance::create(reinterpret_cast<const game::LevelMesh*>(&source), mem::getSystemDefaultPool(),
                                    nullptr);
}

// The length of an axis row is the scale along that axis.
float rowLength(const math::Matrix44& m, int row) {
  return std::sqrt(m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] + m.m[row][2] * m.m[row][2]);
}

// A row of no length stays as it is: there is no direction to keep.
void scaleRows(math::Matrix44& m, const float (&lengths)[3], bool divide) {
  // Stops before row 3, so the position is not scaled.
  for (int row = 0; row < 3; ++row) {
    if (lengths[row] == 0.0f) continue;
    const float f = divide ? 1.0f / lengths[row] : lengths[row];
    for (int c = 0; c < 3; ++c) m.m[row][c] *= f;
  }
}

}  // namespace

TrailImport::~TrailImport() { destroyInstances(); }

bool TrailImport::OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data,
                               fs::FILE_BIN_READER* reader, std::uint32_t reference, sbf2::DEBUG_INFO*) {
  if (version != kVersion) {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "a \"%s\" section of version %u is refused (not %u)", kTypeName, version,
                  kVersion);
    return false;
  }
  auto* loaded = sbf2::loadDatacompileData<TrailData>(loader, data, reader, reference);
  if (!loaded) {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "a \"%s\" section whose image is refused", kTypeName);
    return false;
  }
  // The count indexes the slots.
  if (loaded->maxCount > static_cast<float>(kSlotCount)) loaded->maxCount = static_cast<float>(kSlotCount);
  // The record is kept by pointer, so it has to be dropped when its section is released.
  data_ = loaded;
  return true;
}

void TrailImport::OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void* data, fs::FILE_BIN_READER* reader,
                            std::uint32_t reference) {
  destroyInstances();
  // Cleared just when the released section is the one in use; releasing an older section leaves a
  // newer record in place. The test comes before the release below, while the record still exists.
  if (data_ && game::effects::isSectionRoot(data, reader, data_)) data_ = nullptr;
  sbf2::releaseRecordSection(loader, data, reader, reference);
}

// The record stays, so the trail can go on emitting until its section is released.
void TrailImport::OnLevelUnload(sbf2::SBF_LOADER_FAST*) { destroyInstances(); }

std::uint32_t TrailImport::usedSlots() const {
  // Written as a negation so that a count that is not a number also gives 0 slots.
  if (!data_ || !(data_->maxCount > 0.0f)) return 0;
  if (data_->maxCount >= static_cast<float>(kSlotCount)) return kSlotCount;
  // Slots below the count are used, so a count of 2.5 gives 3: slots 0, 1 and 2.
  return static_cast<std::uint32_t>(std::ceil(data_->maxCount));
}

void TrailImport::update(float step, bool emitting, const gfx::SceneInstance* source) {
  if (!data_) return;
  if (emitting && source && source->root) {
    total_ += step;
    // At most one emission per update however long the step is; time beyond the delay is dropped.
    if (total_ > data_->delay) {
      if (restart_) {
        restart_ = false;
        // After a pause the stored pose is out of date, and copies would be strung across the gap.
        // Starting from the current pose puts them all at the source.
        previous_ = source->root->local;
      }
      total_ = 0.0f;
      emit(*source, step);
    }
  } else {
    restart_ = true;
  }
  const float fade = data_->alphaSpeed * step;
  const float color[4] = {data_->colorR, data_->colorG, data_->colorB, 0.0f};
  for (std::uint32_t i = 0, used = usedSlots(); i < used; ++i) {
    Slot& slot = slots_[i];
    // An alpha of exactly 0 still fades here. That takes it below 0, which is what frees the slot.
    if (!slot.instance || slot.alpha < 0.0f) continue;
    slot.alpha -= fade;
    game::effects::forEachDrawItem(*slot.instance, [&](Entry& entry) {
      gfx::Material* material = entry.item ? entry.item->material : nullptr;
      if (!material) return;
      setAlpha(*material, slot.alpha);
      std::int32_t at = material->getParamIndex(kColorParameter);
      if (at >= 0) material->setFloatArray(at, color, 4);
    });
  }
}

void TrailImport::emit(const gfx::SceneInstance& source, float step) {
  const math::Matrix44 current = source.root->local;
  // The current pose's lengths serve both ends: the scale is taken off before the blend and put
  // back on the blended pose.
  const float lengths[3] = {rowLength(current, 0), rowLength(current, 1), rowLength(current, 2)};
  math::Matrix44 from = previous_, to = current;
  scaleRows(from, lengths, true);
  scaleRows(to, lengths, true);
  const float perFrame = data_->trailsOnFrame;
  const std::uint32_t used = usedSlots();
  // With 0 or fewer copies the loop does not run, so the division by perFrame below is not
  // reached. A setting of 2.5 places three copies.
  for (std::uint32_t k = 0; static_cast<float>(k) < perFrame; ++k) {
    Slot* slot = nullptr;
    for (std::uint32_t i = 0; i < used && !slot; ++i)
      if (!slots_[i].instance || slots_[i].alpha < 0.0f) slot = &slots_[i];
    // No slot frees up within one emission.
    if (!slot) break;
    if (!slot->instance) {
      // Made on a slot's first use and then kept, so the blend state and flags below are set once
      // per instance.
      slot->instance = copyOf(source);
      if (!slot->instance) break;
      game::effects::forEachDrawItem(*slot->instance, [](Entry& entry) {
        entry.flags |= Entry::kBlendedFlag;
        gfx::Material* material = entry.item ? entry.item->material : nullptr;
        if (!material) return;
        // Holds until the fade in the same update writes the slot's own alpha.
        setAlpha(*material, 1.0f);
        material->setPassState(0, gfx::Material::kBlendWord, kBlendState);
      });
    }
    // Runs from 0 to just below 1: the first copy stands at the previous pose, and none stands at
    // the current one, where the next emission begins.
    const float t = static_cast<float>(k) / perFrame;
    slot->alpha = data_->maxAlpha - t * step * data_->alphaSpeed;
    gfx::SceneInstance& copy = *slot->instance;
    if (copy.root) {
      math::Matrix44 pose;
      math::Matrix44::lerpTransform(pose, from, to, t);
      scaleRows(pose, lengths, false);
      copy.root->setLocalMatrix(pose);
    }
    // The items' own nodes take the source's; an item on the root keeps the pose.
    for (std::uint32_t l = 0; l < game::effects::kDrawLists; ++l) {
      const auto& original = source.layers[l];
      auto& copied = copy.layers[l];
      // Bounded by both counts, as the two lists are walked side by side.
      for (std::uint32_t i = 0; i < original.count && i < copied.count; ++i) {
        const gfx::SceneNode* at = original.nodes[i].item ? original.nodes[i].item->node : nullptr;
        gfx::SceneNode* node = copied.nodes[i].item ? copied.nodes[i].item->node : nullptr;
        if (at && node && at != source.root && node != copy.root) node->setLocalMatrix(at->local);
      }
    }
  }
  // Stored even when no slot was free, so the next emission covers just the path since this one.
  previous_ = current;
}

void TrailImport::render(gfx::RenderBuckets& buckets) {
  for (std::uint32_t i = 0, used = usedSlots(); i < used; ++i) {
    Slot& slot = slots_[i];
    // Stricter than the test for a free slot: a copy at exactly 0 is not drawn, yet its slot is
    // still taken.
    if (!slot.instance || !(slot.alpha > 0.0f)) continue;
    // Emission sets local matrices, so the world matrices are brought up to date before the items
    // are queued.
    if (slot.instance->root) slot.instance->root->updateWorldMatrix();
    game::effects::addDrawItems(*slot.instance, buckets, kLayer);
  }
}

void TrailImport::destroyInstances() {
  // Every slot: a later section may use fewer than the one that made them.
  for (Slot& slot : slots_) {
    gfx::SceneInstance::destroy(slot.instance, mem::getSystemDefaultPool(), nullptr);
    // An empty pointer marks the slot free whatever alpha it still holds. The stored pose and the
    // gathered time are not reset.
    slot.instance = nullptr;
  }
}

}  // namespace trail
