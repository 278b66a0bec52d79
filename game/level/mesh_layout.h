#pragma once

#include <cstdint>

#include "anim/clip/clip.h"
#include "anim/ext/sequences.h"
#include "core/cstl/bidirectional_list.h"
#include "datacompile/cstl/compiled_list.h"
#include "datacompile/type/describe.h"
#include "game/constraints/constraint.h"
#include "gfx/effects/node_name_index.h"
#include "gfx/scene/render_item.h"
#include "gfx/shader/shader.h"
#include "gfx/scene/scene_node.h"

// One layout for a mesh description as it lies in a loaded image and for the
// run-time instance copied from it: a prop of a shared kind draws its loaded
// description in place, so both forms keep every offset. A form names the
// types its pointers lead to.
namespace gfx::tools {

// The compiled lookup from a node name to the node: a node-name index as it
// lies in an image, usable in place once loaded.
struct Finder : NodeNameIndex {
  static constexpr const char* kRttiName = "gfx::tools::Finder";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<NodeNameIndex>);
  }
};
using FinderEntry = NodeNameEntry;

}  // namespace gfx::tools

namespace game {

// One entry of a mesh's item lists: the renderer's bytes, the render item, the
// node the item is to know (null: the item keeps its own), the words the
// game reads and run-time state.
template <typename Form>
struct RenderEntryLayout {
  static constexpr const char* kRttiName = Form::kRenderNodeName;
  template <typename F>
  static void fields(F& f) {
    f(&RenderEntryLayout::renderer, &RenderEntryLayout::item, &RenderEntryLayout::owner,
      &RenderEntryLayout::material, &RenderEntryLayout::entity, &RenderEntryLayout::parameters,
      &RenderEntryLayout::flags, &RenderEntryLayout::visible, &RenderEntryLayout::state);
  }
  // Parameter slots: negative when the shader lacks one, -2 before lookup.
  enum Parameter : std::uint32_t { kAlphaModificator, kLightModificator, kUvShift, kDirtFactor, kParameterCount };
  static constexpr std::uint32_t kBucketFlag = 1;   // bit 0: the item's bucket list
  static constexpr std::uint32_t kBlendedFlag = 2;  // bit 1: drawn blended

  std::uint8_t renderer[32];
  typename Form::Item* item;
  gfx::SceneNode* owner;
  std::uint32_t material;
  std::uint32_t entity;
  std::int32_t parameters[kParameterCount];
  std::uint32_t flags;
  // 0: the occlusion hides the entry; the tools write 1.
  std::uint32_t visible;
  std::uint32_t state[2];
};

template <typename Form>
struct MeshLayerLayout {
  static constexpr const char* kRttiName = Form::kLayerName;
  template <typename F>
  static void fields(F& f) {
    f(&MeshLayerLayout::count, datacompile::counted(&MeshLayerLayout::nodes, &MeshLayerLayout::count));
  }
  std::uint32_t count;
  RenderEntryLayout<Form>* nodes;
};

template <typename Form>
struct MeshExtraLayout {
  static constexpr const char* kRttiName = Form::kExtraName;
  template <typename F>
  static void fields(F& f) {
    f(&MeshExtraLayout::count, datacompile::counted(&MeshExtraLayout::items, &MeshExtraLayout::count));
  }
  std::uint32_t count;
  typename Form::Item** items;
};

template <typename Form>
struct MeshLayout {
  static constexpr const char* kRttiName = Form::kMeshName;
  static constexpr std::uint32_t kNameBytes = 32;
  static constexpr std::uint32_t kLayerCount = 7;
  template <typename F>
  static void fields(F& f) {
    f(&MeshLayout::name, &MeshLayout::root, &MeshLayout::index, &MeshLayout::layers, &MeshLayout::pointConstraints,
      &MeshLayout::aimConstraints, &MeshLayout::stretchConstraints, &MeshLayout::extra, &MeshLayout::clips,
      &MeshLayout::nodeMapping, &MeshLayout::nodes);
  }
  // A name of the image ends inside its room.
  static bool check(const MeshLayout& mesh) {
    for (char c : mesh.name)
      if (c == 0) return true;
    return false;
  }

  char name[kNameBytes];
  gfx::SceneNode* root;
  typename Form::Index* index;
  MeshLayerLayout<Form> layers[kLayerCount];
  cstl::BidirectionalList<PointConstraint> pointConstraints;
  cstl::BidirectionalList<AimConstraint> aimConstraints;
  cstl::BidirectionalList<StretchConstraint> stretchConstraints;
  MeshExtraLayout<Form> extra;
  anim::ClipSet* clips;
  anim::NodeMapping* nodeMapping;
  anim::ext::SceneNodeSequence* nodes;
};

// The loaded description.
struct MeshDataForm {
  static constexpr const char* kMeshName = "game::LevelMesh";
  static constexpr const char* kLayerName = "game::LevelMeshLayer";
  static constexpr const char* kRenderNodeName = "game::RenderNode";
  static constexpr const char* kExtraName = "game::LevelMeshExtra";
  using Item = gfx::RenderItemData;
  using Index = gfx::tools::Finder;
};

// The run-time instance.
struct MeshInstanceForm {
  static constexpr const char* kMeshName = "gfx::SceneInstance";
  static constexpr const char* kLayerName = "gfx::SceneInstance::ItemList";
  static constexpr const char* kRenderNodeName = "gfx::SceneInstance::ItemEntry";
  static constexpr const char* kExtraName = "gfx::SceneInstance::ExtraItems";
  using Item = gfx::RenderItem;
  using Index = gfx::NodeNameIndex;
};

using LevelMesh = MeshLayout<MeshDataForm>;
using LevelMeshLayer = MeshLayerLayout<MeshDataForm>;
using RenderNode = RenderEntryLayout<MeshDataForm>;

}  // namespace game
