#pragma once

#include <cstdint>

#include "datacompile/type/describe.h"
#include "math/types/vector4.h"
#include "math/types/vector4_field_traits.h"

// The voxel occlusion's records as an "Occlusion2" or
// "Occlusion2ObjectPrototype" section carries them: a level mesh's scene
// nodes and a grid of view cells, each cell with the set of those nodes that
// cannot be seen from anywhere inside it. Images are loaded in place and
// belong to the scene file; the importer hangs its run-time records on the
// runtime slots.
namespace game::occlusion2 {

struct MeshRuntime;
struct SceneNodeRuntime;

struct AABB {
  static constexpr const char* kRttiName = "game::occlusion2::AABB";
  template <typename F>
  static void fields(F& f) {
    f(&AABB::min, &AABB::max);
  }
  math::Vector4 min;  // w not read
  math::Vector4 max;
};

struct Sphere {
  static constexpr const char* kRttiName = "game::occlusion2::Sphere";
  template <typename F>
  static void fields(F& f) {
    f(&Sphere::center, &Sphere::radius, &Sphere::reserved);
  }
  math::Vector4 center;
  float radius;
  float reserved[3];
};

// Carried for the tools; nothing here reads it.
struct Plane {
  static constexpr const char* kRttiName = "game::occlusion2::Plane";
  template <typename F>
  static void fields(F& f) {
    f(&Plane::equation, &Plane::reserved);
  }
  math::Vector4 equation;  // normal and distance
  math::Vector4 reserved;
};

struct PlanarConvexPoints {
  static constexpr const char* kRttiName = "game::occlusion2::PlanarConvexPoints";
  template <typename F>
  static void fields(F& f) {
    f(&PlanarConvexPoints::plane, &PlanarConvexPoints::pointCount,
      datacompile::counted(&PlanarConvexPoints::points, &PlanarConvexPoints::pointCount));
  }
  Plane plane;
  std::uint32_t pointCount;
  math::Vector4* points;
};

struct Occluder : PlanarConvexPoints {
  static constexpr const char* kRttiName = "game::occlusion2::Occluder";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<PlanarConvexPoints>);
  }
};

struct Occluders {
  static constexpr const char* kRttiName = "game::occlusion2::Occluders";
  template <typename F>
  static void fields(F& f) {
    f(&Occluders::count, datacompile::counted(&Occluders::items, &Occluders::count));
  }
  std::uint32_t count;
  Occluder* items;
};

// A set of small non-negative integers as a bitmap: i is in it when bit
// i % 32 of word i / 32 is set; everything from 32 x wordCount up is not.
struct CompressedIntegerSequence {
  static constexpr const char* kRttiName = "game::occlusion2::CompressedIntegerSequence";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::counted(&CompressedIntegerSequence::words, &CompressedIntegerSequence::wordCount),
      &CompressedIntegerSequence::wordCount);
  }
  bool contains(std::uint32_t i) const {
    return i / 32 < wordCount && ((words[i / 32] >> (i % 32)) & 1u) != 0;
  }
  std::uint32_t* words;
  std::uint32_t wordCount;
};

// The scene nodes hidden from inside one cell, by their numbers.
struct ViewVoxel : CompressedIntegerSequence {
  static constexpr const char* kRttiName = "game::occlusion2::ViewVoxel";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<CompressedIntegerSequence>);
  }
};

// Cell (ix, iy, iz) is entry (ix x sizeY + iy) x sizeZ + iz; a null entry is
// a cell without data.
struct ViewVoxels {
  static constexpr const char* kRttiName = "game::occlusion2::ViewVoxels";
  template <typename F>
  static void fields(F& f) {
    f(&ViewVoxels::count, datacompile::counted(&ViewVoxels::cells, &ViewVoxels::count));
  }
  std::uint32_t count;
  ViewVoxel** cells;
};

struct ViewVoxelGrid {
  static constexpr const char* kRttiName = "game::occlusion2::ViewVoxelGrid";
  template <typename F>
  static void fields(F& f) {
    f(&ViewVoxelGrid::origin, &ViewVoxelGrid::cellSize, &ViewVoxelGrid::sizeX, &ViewVoxelGrid::sizeY,
      &ViewVoxelGrid::sizeZ, &ViewVoxelGrid::voxels);
  }
  math::Vector4 origin;  // the minimum corner; w not read
  float cellSize;        // the edge of a cubic cell
  std::int32_t sizeX;
  std::int32_t sizeY;
  std::int32_t sizeZ;
  ViewVoxels voxels;
};

// One scene node of the mesh; its index in the mesh's nodes is its number in
// the cells' sets. The box and sphere are about the node.
struct SceneNode {
  static constexpr const char* kRttiName = "game::occlusion2::SceneNode";
  template <typename F>
  static void fields(F& f) {
    f(&SceneNode::id, &SceneNode::box, &SceneNode::sphere, datacompile::kept(&SceneNode::runtime));
  }
  // The runtime slot is emptied whatever the file holds there: a value left
  // in it would be taken for a record of ours.
  static constexpr unsigned kPassBit = 0;
  static void pass(SceneNode* node) { node->runtime = nullptr; }

  const char* id;  // the name of the render scene node it stands for
  AABB box;
  Sphere sphere;
  SceneNodeRuntime* runtime;
};

// The level mesh (or, for a prototype, the mesh description) of that name.
struct Mesh {
  static constexpr const char* kRttiName = "game::occlusion2::Mesh";
  template <typename F>
  static void fields(F& f) {
    f(&Mesh::meshName, &Mesh::nodeCount, datacompile::counted(&Mesh::nodes, &Mesh::nodeCount),
      datacompile::runtime(&Mesh::runtime));
  }
  const char* meshName;
  std::uint32_t nodeCount;
  SceneNode* nodes;
  MeshRuntime* runtime;  // null while not linked
};

struct Scene {
  static constexpr const char* kRttiName = "game::occlusion2::Scene";
  template <typename F>
  static void fields(F& f) {
    f(&Scene::mesh, &Scene::occluders, &Scene::grid);
  }
  Mesh mesh;
  Occluders occluders;  // carried, not read
  ViewVoxelGrid grid;
};

// The occlusion data of a movable object kind: its mesh description's nodes.
struct ObjectPrototype {
  static constexpr const char* kRttiName = "game::occlusion2::ObjectPrototype";
  template <typename F>
  static void fields(F& f) {
    f(&ObjectPrototype::mesh);
  }
  Mesh mesh;
};

}  // namespace game::occlusion2
