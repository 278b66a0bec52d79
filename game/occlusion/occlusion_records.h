#pragma once

#include <cstdint>

#include "datacompile/type/describe.h"
#include "math/types/vector4.h"
#include "math/types/vector4_field_traits.h"

// The sphere occlusion's records as an "Occlusion" section carries them:
// the scene nodes of one level mesh, each with a sphere about the node in
// its own space.
namespace game::occlusion2 {
struct MeshRuntime;
struct SceneNodeRuntime;
}  // namespace game::occlusion2

namespace game::occlusion {

struct OcclusionSphere {
  static constexpr const char* kRttiName = "game::occlusion::OcclusionSphere";
  template <typename F>
  static void fields(F& f) {
    f(&OcclusionSphere::center, &OcclusionSphere::radius, &OcclusionSphere::reserved);
  }
  math::Vector4 center;
  float radius;
  float reserved[3];
};

struct OcclusionBoundingVolume {
  static constexpr const char* kRttiName = "game::occlusion::OcclusionBoundingVolume";
  template <typename F>
  static void fields(F& f) {
    f(&OcclusionBoundingVolume::sphere);
  }
  OcclusionSphere sphere;
};

struct OcclusionSceneNode {
  static constexpr const char* kRttiName = "game::occlusion::OcclusionSceneNode";
  template <typename F>
  static void fields(F& f) {
    f(&OcclusionSceneNode::sceneNodeId, &OcclusionSceneNode::boundingVolume,
      datacompile::runtime(&OcclusionSceneNode::runtime));
  }
  const char* sceneNodeId;  // the render scene node's name
  OcclusionBoundingVolume boundingVolume;
  occlusion2::SceneNodeRuntime* runtime;
};

struct OcclusionLevelMesh {
  static constexpr const char* kRttiName = "game::occlusion::OcclusionLevelMesh";
  template <typename F>
  static void fields(F& f) {
    f(&OcclusionLevelMesh::meshName, &OcclusionLevelMesh::nodeCount,
      datacompile::counted(&OcclusionLevelMesh::nodes, &OcclusionLevelMesh::nodeCount),
      datacompile::runtime(&OcclusionLevelMesh::runtime));
  }
  const char* meshName;
  std::uint32_t nodeCount;
  OcclusionSceneNode* nodes;
  occlusion2::MeshRuntime* runtime;  // null while not linked
};

}  // namespace game::occlusion
