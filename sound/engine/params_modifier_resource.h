#pragma once

#include <cstdint>

#include "datacompile/type/describe.h"
#include "sound/engine/array.h"
#include "sound/engine/regulated_value_modifier_resource.h"
#include "sound/intrusive_dlist.h"

namespace datacompile {
class FieldVisitor;
}

namespace sound::engine {

struct ParamsModifierResourcePtr;

// A node of the project's sound tree: its volume and pitch modifiers, lent to
// its children through the parent chain, and its instance limit. A plain node
// only groups; the playable kinds derive from it. Its link puts it on the
// engine's list of nodes to refresh after parameters changed.
class ParamsModifierResource : public IntrusiveDListItem<ParamsModifierResource> {
 public:
  static constexpr const char* kRttiName = "sound::engine::ParamsModifierResource";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<IntrusiveDListItem<ParamsModifierResource>>, &ParamsModifierResource::volume,
      &ParamsModifierResource::pitch, &ParamsModifierResource::children, &ParamsModifierResource::parent,
      &ParamsModifierResource::maxInstances, &ParamsModifierResource::id);
  }

  ParamsModifierResource() = default;
  explicit ParamsModifierResource(const datacompile::FieldVisitor&) {}
  virtual ~ParamsModifierResource() = default;

  // A plain node has no instances to refresh.
  virtual void onParametersChanged() {}
  virtual bool isAudioResource() const { return false; }

  // Lists the node and its subtree for the engine's next refresh; a node
  // already listed stops the walk. Nothing without an engine.
  void markChanged();
  // absolute replaces the offset, else value is added to it; then markChanged.
  void setVolumeOffset(float value, bool absolute);
  void setPitchOffset(float value, bool absolute);

  RegulatedValueModifierResource volume;  // decibels
  RegulatedValueModifierResource pitch;   // cents
  Array<ParamsModifierResourcePtr> children;
  ParamsModifierResource* parent = nullptr;
  // The most instances of this node one emitter plays at once; below 1 no limit.
  std::int32_t maxInstances = 0;
  std::uint32_t id = 0;
};

}  // namespace sound::engine
