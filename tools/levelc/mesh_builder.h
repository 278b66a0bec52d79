#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "datacompile/writer/image_buffer.h"
#include "game/level/level_geometry.h"
#include "game/level/mesh_layout.h"
#include "gfx/geo/render_static_geometry.h"
#include "gfx/geo/vertex_layout.h"
#include "gfx/material/material.h"
#include "math/types/aabb.h"
#include "tools/animclip/clip_set_builder.h"
#include "tools/image_writer/image_writer.h"
#include "tools/levelc/mesh_geometry.h"
#include "tools/meshc/mesh_shader.h"

// A level mesh as native records laid out the way its "Mesh" section holds
// them: named nodes in a tree, render items in the seven layers, the name
// index, the constraints (computed by the game's own constructors from the
// nodes' world matrices) and the clips, whose bones lead the node sequence
// so that the pose drives the nodes without a mapping. Items drawn from the
// mesh's geometry file carry an entity over their range and a material of
// the level's shader; the image names the file, which goes beside the scene.
namespace levelc {

enum class ConstraintKind { kPoint, kAim, kStretch };

class MeshBuilder {
 public:
  explicit MeshBuilder(const std::string& name);
  ~MeshBuilder();
  MeshBuilder(const MeshBuilder&) = delete;
  MeshBuilder& operator=(const MeshBuilder&) = delete;

  const std::string& name() const { return name_; }
  // The first node is the root; a later one without a parent goes under it.
  gfx::SceneNode* addNode(const std::string& name, const math::Matrix44& local);
  // The first node of that name, or null.
  gfx::SceneNode* findNode(const std::string& name) const;
  // False when it would put a node under itself.
  bool setParent(gfx::SceneNode* node, gfx::SceneNode* parent);
  gfx::RenderItemData* addItem(gfx::SceneNode* node, const math::AABB& bounds);
  // With owner, loading hands the item that node.
  void addToLayer(std::uint32_t layer, gfx::RenderItemData* item, gfx::SceneNode* owner = nullptr,
                  std::uint32_t flags = 0);
  void addExtraItem(gfx::RenderItemData* item);
  // The file the drawn items take their vertices from, loaded by name.
  void setGeometry(const std::string& fileName, MeshGeometry geometry);
  // The item draws the range in a material of the shader: the diffuse
  // colour, full light and opacity, no culling. False when no material can be made.
  bool draw(gfx::RenderItemData* item, const GroupRange& range, const float diffuse[4],
            const std::shared_ptr<meshc::MeshShader>& shader);
  // Computed from the world matrices the tree has now.
  void addConstraint(ConstraintKind kind, gfx::SceneNode* driven, gfx::SceneNode* target);
  void setClips(std::unique_ptr<animclip::BuiltClipSet> clips);
  // The mesh's physics data, written beside its section; empty for none.
  void setPhysics(std::vector<std::uint8_t> blob) { physics_ = std::move(blob); }
  const std::vector<std::uint8_t>& physics() const { return physics_; }
  // Empty without drawn items.
  const std::string& geometryName() const { return geometryName_; }
  const std::vector<std::uint8_t>& geometryFile() const { return geometry_.file; }

  // Lays the records out (call once every part is in) and returns the mesh.
  game::LevelMesh* finish();
  // Why the clips cannot drive the nodes as they are, or null.
  const char* clipProblem();
  // The mesh and what it reaches, as roots of an image being written.
  void addTo(datacompile::ImageWriter& writer);
  // The section's bytes: the stream-form image. False with the writer's reason reported.
  bool write(datacompile::ImageBuffer& out);
  game::LevelMesh& mesh() { return *mesh_; }

 private:
  struct Node {
    std::string name;
    std::unique_ptr<gfx::SceneNode> node;
  };
  void updateWorld();

  std::string name_;
  std::unique_ptr<game::LevelMesh> mesh_;
  std::deque<Node> nodes_;
  std::deque<gfx::RenderItemData> items_;
  std::deque<math::AABB> boxes_;
  std::vector<game::RenderNode> layers_[game::LevelMesh::kLayerCount];
  std::vector<gfx::RenderItemData*> extra_;
  std::vector<gfx::SceneNode*> values_;
  std::vector<gfx::NodeNameEntry> entries_;
  std::unique_ptr<gfx::tools::Finder> finder_;
  std::vector<anim::ext::SceneNodeSequence::Entry> sequenceEntries_;
  anim::ext::SceneNodeSequence sequence_;
  std::unique_ptr<animclip::BuiltClipSet> clips_;
  std::vector<std::uint8_t> physics_;
  std::string geometryName_;
  MeshGeometry geometry_;
  game::LevelGeometry geometryRecord_;
  gfx::geo::VertexLayout layout_;
  std::deque<gfx::win32::RenderStaticGeometry> entities_;
  std::vector<std::unique_ptr<gfx::Material>> materials_;
  std::shared_ptr<meshc::MeshShader> shader_;
};

}  // namespace levelc
