/*
 * Collects nodes, render items, geometry, constraints and clips for one level mesh and links them
 * by raw pointers into a game::LevelMesh that can be written as an image. Nodes, items, boxes and
 * entities sit in deques, whose elements stay put as more are added, so pointers to them hold
 * while the builder lives. Layers, extras, the name index and the node sequence are vectors that
 * may move, so finish() takes their addresses at the end. clipProblem() and addTo() call finish()
 * themselves, so it rebuilds its tables on each call.
 */
#include "tools/levelc/mesh_builder.h"

#include <algorithm>
#include <cstring>

#include "core/log/log_level.h"
#include "core/log/log_sink.h"
#include "game/environment/environment_object.h"
#include "gfx/geo/vertex_attribute_tables.h"
#include "math/types/color.h"
#include "tools/meshc/mesh_writer.h"
#include "tools/image_writer/image_writer.h"

namespace levelc {

namespace {

// The factors the props scale their colour and opacity by (static shadows,
// fades); full until a prop sets them.
constexpr const char* kLightParam = "lightModificator";
constexpr const char* kAlphaParam = "alphaModificator";

}  // namespace

MeshBuilder::MeshBuilder(const std::string& name) : name_(name), mesh_(std::make_unique<game::LevelMesh>()) {
  game::LevelMesh& m = *mesh_;
  std::memset(m.name, 0, sizeof m.name);
  // At most sizeof m.name - 1 bytes are copied, so the zeroed last byte ends a name that had to be
  // cut.
  std::memcpy(m.name, name.data(), std::min<std::size_t>(name.size(), sizeof m.name - 1));
  m.root = nullptr;
  m.index = nullptr;
  for (auto& layer : m.layers) layer = {0, nullptr};
  m.extra = {0, nullptr};
  m.clips = nullptr;
  m.nodeMapping = nullptr;
  m.nodes = nullptr;
}

MeshBuilder::~MeshBuilder() = default;

gfx::SceneNode* MeshBuilder::addNode(const std::string& name, const math::Matrix44& local) {
  Node& n = nodes_.emplace_back(Node{name, std::make_unique<gfx::SceneNode>()});
  n.node->local = local;
  if (nodes_.size() == 1)
    mesh_->root = n.node.get();
  else
    n.node->attachTo(mesh_->root, true);
  return n.node.get();
}

gfx::SceneNode* MeshBuilder::findNode(const std::string& name) const {
  for (const Node& n : nodes_)
    if (n.name == name) return n.node.get();
  return nullptr;
}

bool MeshBuilder::setParent(gfx::SceneNode* node, gfx::SceneNode* parent) {
  // The walk starts at parent itself, so node == parent is refused as well as a parent below node.
  // With b under a, setParent(a, b) goes from b up to a and returns false before the tree is
  // touched.
  for (gfx::SceneNode* up = parent; up; up = up->parent)
    if (up == node) return false;
  node->attachTo(parent, true);
  return true;
}

gfx::RenderItemData* MeshBuilder::addItem(gfx::SceneNode* node, const math::AABB& bounds) {
  math::AABB* box = &boxes_.emplace_back(bounds);
  gfx::RenderItemData& item = items_.emplace_back(gfx::RenderItemData{nullptr, nullptr, node, box, 0, 0});
  return &item;
}

void MeshBuilder::addToLayer(std::uint32_t layer, gfx::RenderItemData* item, gfx::SceneNode* owner,
                             std::uint32_t flags) {
  game::RenderNode n{};
  n.item = item;
  n.owner = owner;
  for (std::int32_t& p : n.parameters) p = -2;
  n.flags = flags;
  n.visible = 1;
  layers_[layer].push_back(n);
}

void MeshBuilder::addExtraItem(gfx::RenderItemData* item) { extra_.push_back(item); }

void MeshBuilder::setGeometry(const std::string& fileName, MeshGeometry geometry) {
  geometryName_ = fileName;
  geometry_ = std::move(geometry);
  geometryRecord_.name = geometryName_.c_str();
  // The layout is filled once, so a second call does not add the attributes again. Its 12 + 12 + 8
  // bytes make up a 32-byte vertex. draw() copies the stride and index size, so the geometry has
  // to be set before it.
  if (layout_.count == 0) {
    layout_.addAttribute(gfx::geo::kSemanticPosition, 0, gfx::geo::kTypeFloat3);
    layout_.addAttribute(gfx::geo::kSemanticNormal, 0, gfx::geo::kTypeFloat3);
    layout_.addAttribute(gfx::geo::kSemanticTexCoord, 0, gfx::geo::kTypeFloat2);
  }
}

bool MeshBuilder::draw(gfx::RenderItemData* item, const GroupRange& range, const float diffuse[4],
                       const std::shared_ptr<meshc::MeshShader>& shader) {
  std::unique_ptr<gfx::Material> material(shader->shader()->createMaterial());
  if (!material) return false;
  // One shader is held, and addTo() writes just that one, so the draws of a mesh must share a
  // shader.
  shader_ = shader;
  material->setColorByName(meshc::kDiffuseParam, math::Color{diffuse[0], diffuse[1], diffuse[2], diffuse[3]});
  const float full = 1.0f;
  material->setFloatArray(material->getParamIndex(kLightParam), &full, 1);
  material->setFloatArray(material->getParamIndex(kAlphaParam), &full, 1);
  // Drawn opaque as the props draw when they are not fading, from both sides.
  material->setPassState(0, gfx::Material::kCullWord, 0);
  material->setPassState(0, gfx::Material::kDepthWord, game::EnvironmentObject::kDepthState);
  material->setPassState(0, gfx::Material::kBlendWord, game::EnvironmentObject::kOpaqueBlendState);
  gfx::win32::RenderStaticGeometry& e = entities_.emplace_back();
  e.geometry = &geometryRecord_.handle;
  // The range's offsets are in bytes while its counts are in elements; 36 indices give a
  // triangleCount of 12.
  e.vertexOffset = range.vertexOffset;
  e.vertexCount = range.vertexCount;
  e.stride = geometry_.stride;
  e.indexOffset = range.indexOffset;
  e.indexCount = range.indexCount;
  e.indexSize = geometry_.indexSize;
  e.triangleCount = range.indexCount / 3;
  e.layout = &layout_;
  item->material = material.get();
  item->entity = &e;
  // The item took the raw pointer above, before this move empties material; the object itself does
  // not move, so that pointer holds.
  materials_.push_back(std::move(material));
  return true;
}

void MeshBuilder::updateWorld() {
  if (mesh_->root) mesh_->root->forceUpdateSubtree();
}

void MeshBuilder::addConstraint(ConstraintKind kind, gfx::SceneNode* driven, gfx::SceneNode* target) {
  // The constraint constructors read world matrices, so these must be current first. The
  // constructors take target before driven, the reverse of this method's order.
  updateWorld();
  switch (kind) {
    case ConstraintKind::kPoint:
      mesh_->pointConstraints.emplaceBack(target, driven);
      break;
    case ConstraintKind::kAim:
      mesh_->aimConstraints.emplaceBack(target, driven);
      break;
    case ConstraintKind::kStretch:
      mesh_->stretchConstraints.emplaceBack(target, driven);
      break;
  }
}

void MeshBuilder::setClips(std::unique_ptr<animclip::BuiltClipSet> clips) { clips_ = std::move(clips); }

game::LevelMesh* MeshBuilder::finish() {
  updateWorld();
  game::LevelMesh& m = *mesh_;
  for (std::uint32_t l = 0; l < game::LevelMesh::kLayerCount; ++l)
    m.layers[l] = {static_cast<std::uint32_t>(layers_[l].size()), layers_[l].empty() ? nullptr : layers_[l].data()};
  m.extra = {static_cast<std::uint32_t>(extra_.size()), extra_.empty() ? nullptr : extra_.data()};

  // The index: one entry per node, sorted by name as signed bytes; equal
  // names keep the tree's order.
  std::vector<const Node*> order;
  for (const Node& n : nodes_) order.push_back(&n);
  std::stable_sort(order.begin(), order.end(),
                   [](const Node* a, const Node* b) { return std::strcmp(a->name.c_str(), b->name.c_str()) < 0; });
  values_.clear();
  entries_.clear();
  for (const Node* n : order) {
    // An entry holds a name, its first place in values_ and a count of 1. Nodes root, b and a give
    // a at 0, b at 1 and root at 2; two nodes of one name get two entries.
    entries_.push_back({n->name.c_str(), static_cast<std::uint32_t>(values_.size()), 1});
    values_.push_back(n->node.get());
  }
  finder_ = std::make_unique<gfx::tools::Finder>();
  finder_->valueCount = static_cast<std::uint32_t>(values_.size());
  finder_->values = values_.empty() ? nullptr : values_.data();
  finder_->entryCount = static_cast<std::uint32_t>(entries_.size());
  finder_->entries = entries_.empty() ? nullptr : entries_.data();
  m.index = finder_.get();

  // The named nodes in pose-bone order: the clips' bones first, in their
  // order, so that the clips drive the nodes without a mapping.
  sequenceEntries_.clear();
  std::vector<const Node*> rest;
  for (const Node& n : nodes_) rest.push_back(&n);
  if (clips_ && clips_->set()->boneNames) {
    const anim::NameTable& bones = *clips_->set()->boneNames;
    for (std::uint32_t b = 0; b < bones.count; ++b) {
      auto it = std::find_if(rest.begin(), rest.end(), [&](const Node* n) { return n->name == bones.entries[b].name; });
      // A bone without a node is skipped, which moves the later ones up. With nodes root, hip,
      // knee and bones hip, tail, knee the sequence is hip, knee, root, and clipProblem() finds
      // knee where tail should be.
      if (it == rest.end()) continue;
      sequenceEntries_.push_back({const_cast<char*>((*it)->name.c_str()), (*it)->node.get()});
      // A matched node leaves rest, so it is listed once, and a second bone of the same name takes
      // the next node of that name.
      rest.erase(it);
    }
  }
  for (const Node* n : rest) sequenceEntries_.push_back({const_cast<char*>(n->name.c_str()), n->node.get()});
  sequence_.entries = sequenceEntries_.empty() ? nullptr : sequenceEntries_.data();
  sequence_.count = static_cast<std::uint32_t>(sequenceEntries_.size());
  m.nodes = &sequence_;
  m.clips = clips_ ? clips_->set() : nullptr;
  return &m;
}

// finish() runs first since the check reads the sequence it builds. Null also means there are no
// clips or no bone names to check.
const char* MeshBuilder::clipProblem() {
  finish();
  const anim::NameTable* bones = mesh_->clips ? mesh_->clips->boneNames : nullptr;
  if (!bones) return nullptr;
  // The bones lead the sequence: pose bone i drives entry i with no mapping.
  for (std::uint32_t b = 0; b < bones->count; ++b)
    if (b >= sequence_.count || std::strcmp(sequence_.entries[b].name, bones->entries[b].name) != 0)
      return "a bone of the clips names no node of the mesh";
  return nullptr;
}

void MeshBuilder::addTo(datacompile::ImageWriter& writer) {
  finish();
  // The geometry record's block leads, so its handle is bound before the
  // entities' load pass reads it; the shader and the entities go before the
  // materials and items that point at them through their bases.
  if (!entities_.empty()) {
    writer.add(&geometryRecord_);
    writer.add(shader_->shader());
    for (const gfx::win32::RenderStaticGeometry& e : entities_) writer.add(&e);
  }
  writer.add(mesh_.get());
  // The clip tool makes uniform clips: the writer is told their type.
  if (mesh_->clips)
    for (std::uint32_t i = 0; i < mesh_->clips->count; ++i)
      writer.add(static_cast<const anim::ClipUniform*>(mesh_->clips->entries[i].clip));
}

bool MeshBuilder::write(datacompile::ImageBuffer& out) {
  datacompile::ImageWriter writer;
  // addTo() lays the records out itself, so no finish() call is needed before.
  addTo(writer);
  return writer.writeStream(out, 0, mesh_.get());
}

}  // namespace levelc
