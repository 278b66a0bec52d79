#pragma once

#include <cstdint>

#include "anim/clip/clip.h"
#include "anim/ext/sequences.h"
#include "datacompile/type/describe.h"
#include "gfx/effects/node_name_index.h"
#include "gfx/scene/scene_node.h"

namespace part {
struct AnimDirectionalParams;
}

namespace vfx {

// The scene node of the owner an effect attaches to, by name.
struct EffectsHolderAttachment {
  static constexpr const char* kRttiName = "vfx::EffectsHolderAttachment";
  static constexpr std::uint32_t kNameBytes = 32;
  template <typename F>
  static void fields(F& f) {
    f(&EffectsHolderAttachment::name);
  }
  char name[kNameBytes];
};

// A particle parameter record named by its "AnimDirectionalParams" section:
// the image holds the section reference; loading puts the record there, or
// leaves the slot empty (reported) when the section is not one of those.
struct AnimDirectionalParamsHandler {
  static constexpr const char* kRttiName = "vfx::AnimDirectionalParamsHandler";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::kept(&AnimDirectionalParamsHandler::slot));
  }
  static constexpr unsigned kPassBit = 0;
  static void pass(AnimDirectionalParamsHandler* handler);

  const part::AnimDirectionalParams* get() const { return static_cast<const part::AnimDirectionalParams*>(slot); }

  void* slot;
};

// One state of an effect's animation: its name and the clip it plays.
struct EffectsHolderAnimationState {
  static constexpr const char* kRttiName = "vfx::EffectsHolderAnimationState";
  template <typename F>
  static void fields(F& f) {
    f(&EffectsHolderAnimationState::name, &EffectsHolderAnimationState::clip);
  }
  char* name;
  anim::Clip* clip;
};

struct EffectsHolderStateList {
  static constexpr const char* kRttiName = "vfx::EffectsHolderStateList";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::counted(&EffectsHolderStateList::items, &EffectsHolderStateList::count),
      &EffectsHolderStateList::count);
  }
  EffectsHolderAnimationState* items;
  std::uint32_t count;
};

// The small animation that carries a group's effects on its nodes.
struct EffectsHolderAnimationData {
  static constexpr const char* kRttiName = "vfx::EffectsHolderAnimationData";
  template <typename F>
  static void fields(F& f) {
    f(&EffectsHolderAnimationData::rootNode, &EffectsHolderAnimationData::nodeIndex,
      &EffectsHolderAnimationData::states, &EffectsHolderAnimationData::clipParameter,
      &EffectsHolderAnimationData::nodeSequence);
  }
  gfx::SceneNode* rootNode;
  gfx::NodeNameIndex* nodeIndex;
  EffectsHolderStateList* states;
  anim::NodeMapping* clipParameter;
  anim::ext::SceneNodeSequence* nodeSequence;
};

// A named effect of an "EffectHolder" section.
struct EffectsHolderData {
  static constexpr const char* kRttiName = "vfx::EffectsHolderData";
  // A particle holder has this many system slots.
  static constexpr std::uint32_t kMaxParticles = 8;
  template <typename F>
  static void fields(F& f) {
    f(&EffectsHolderData::name, &EffectsHolderData::attachmentCount,
      datacompile::counted(&EffectsHolderData::attachments, &EffectsHolderData::attachmentCount),
      &EffectsHolderData::groupName, &EffectsHolderData::childGroupName, &EffectsHolderData::particleWord,
      datacompile::counted(&EffectsHolderData::particles, &EffectsHolderData::particleCount),
      &EffectsHolderData::particleCount, &EffectsHolderData::animationData);
  }
  // Refuses a record with more particle items than a holder has slots.
  static bool check(const EffectsHolderData& data) { return data.particleCount <= kMaxParticles; }

  char* name;
  std::uint32_t attachmentCount;
  EffectsHolderAttachment* attachments;
  char* groupName;
  char* childGroupName;
  std::uint32_t particleWord;  // unread
  AnimDirectionalParamsHandler* particles;
  std::uint32_t particleCount;
  EffectsHolderAnimationData* animationData;
};

// Why a loaded record cannot be used, or null when it can: an attachment
// name not terminated inside its bytes, too many particle items.
const char* effectsHolderDataProblem(const EffectsHolderData& data);

}  // namespace vfx
