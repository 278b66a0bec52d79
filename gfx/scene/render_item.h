#pragma once

#include <cstdint>

#include "gfx/material/material.h"
#include "gfx/scene/render_entity.h"
#include "gfx/scene/scene_node.h"
#include "math/types/aabb.h"
#include "math/types/field_traits.h"

namespace gfx {

// A render item as compiled data holds it: the same six fields as RenderItem.
struct RenderItemData {
  static constexpr const char* kRttiName = "gfx::RenderItemData";
  template <typename F>
  static void fields(F& f) {
    f(&RenderItemData::material, &RenderItemData::entity, &RenderItemData::node, &RenderItemData::bounds,
      &RenderItemData::stateKey, &RenderItemData::filterFlags);
  }

  Material* material;
  RenderEntity* entity;
  SceneNode* node;
  math::AABB* bounds;
  std::uint32_t stateKey;
  std::uint32_t filterFlags;
};

// The unit the renderer draws: a material, an entity and the node that
// places it. A plain record of six words, copied by value into passes; it
// owns nothing of what it points at.
struct RenderItem {
  RenderItem() = default;
  RenderItem(SceneNode* node, RenderEntity* entity, Material* material)
      : material(material), entity(entity), node(node) {}
  // From the system default pool, freed by the creator; null when memory runs out.
  static RenderItem* create(Material* material, SceneNode* node, RenderEntity* entity);

  // Camera and object constants and the material for pass 0 when the item
  // has a material, then the entity draws.
  void render(const Camera& camera) const;
  // The same with another material's shader and values; with none, only the entity draws.
  void renderWithMaterial(const Camera& camera, const Material* substitute) const;

  // The run-time item for a loaded one: each part the context already holds,
  // or a copy made into the context's pool. A skinned entity's bounds are
  // the run-time object the context holds for the data bounds. The caller
  // registers the item itself first. With no context a temporary one on the
  // system default pool serves.
  void initFromData(const RenderItemData& data, datacompile::CreateContext* context);
  // Destroys the parts initFromData made (those the context does not know) and clears them.
  void releaseData(datacompile::CreateContext* context);

  Material* material = nullptr;
  RenderEntity* entity = nullptr;
  SceneNode* node = nullptr;
  // A local-space box, or for a skinned entity a world-space one; null: never culled.
  math::AABB* bounds = nullptr;
  // Handed to the pass's state callback when it changes between items; 0 none.
  std::uint32_t stateKey = 0;
  // The low 24 bits are what filtered adds to a pass match.
  std::uint32_t filterFlags = 0;
};

}  // namespace gfx
