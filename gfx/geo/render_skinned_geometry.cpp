/*
 * Draws a skinned mesh packet by packet and makes or frees instances of it. The load pass checks
 * the packets' entities and bone indices, and render relies on that verdict to index bones and
 * matrices without tests of its own. An instance gets its own arrays, but the packet entities and
 * index lists stay those of the source, so they must outlive every instance that draws them.
 */
#include "gfx/geo/render_skinned_geometry.h"

#include <optional>

#include "core/log/log_sink.h"
#include "core/mem/allocation.h"
#include "datacompile/image/create_context.h"
#include "gfx/device/device_wrappers.h"
#include "gfx/scene/scene_node.h"

DATACOMPILE_REGISTER(gfx::RenderSkinnedGeometry);

namespace gfx {

namespace {

// A shallow copy: pointers inside the elements still name the source's objects. Null for a count
// of 0 and for a failed allocation.
template <typename T>
T* copyArray(const T* from, std::uint32_t count) {
  if (count == 0) return nullptr;
  T* to = new (MEM_NEW_IN(mem::getSystemDefaultPool())) T[count];
  if (to)
    for (std::uint32_t i = 0; i < count; ++i) to[i] = from[i];
  return to;
}

template <typename T>
void freeArray(T*& array) {
  mem::deleteArrayFromPool(array, mem::getSystemDefaultPool(), mem::ownCodeAddress());
  array = nullptr;
}

}  // namespace

// The first fault ends the pass with the whole mesh refused. An index must lie below both counts,
// since render uses it for a bone and for its matrix: with 10 bones and 8 matrices, index 8 is
// refused. A packet without bones needs only an entity.
void RenderSkinnedGeometry::pass(RenderSkinnedGeometry* mesh) {
  mesh->state = 0;
  for (std::uint32_t p = 0; p < mesh->packetCount; ++p) {
    const Packet& packet = mesh->packets[p];
    bool bad = !packet.entity;
    for (std::uint32_t i = 0; i < packet.boneCount && !bad; ++i) {
      std::uint32_t k = packet.boneIndices[i];
      bad = k >= mesh->boneCount || k >= mesh->matrixCount || !mesh->bones[k];
    }
    if (bad) {
      vel::logSinkf(vel::MSG_ERROR, "gfx",
                    "%s refused: packet %u names a bone or entity it does not have (%u bones, %u matrices)", kRttiName,
                    p, mesh->boneCount, mesh->matrixCount);
      mesh->state = kRefused;
      return;
    }
  }
}

void RenderSkinnedGeometry::render(const SceneNode* node, const Camera& camera) {
  if (isRefused()) return;
  float palette[kMaxBones * kRegistersPerBone * 4];
  for (std::uint32_t p = 0; p < packetCount; ++p) {
    const Packet& packet = packets[p];
    for (std::uint32_t i = 0; i < packet.boneCount; ++i) {
      std::uint32_t k = packet.boneIndices[i];
      math::Matrix44 skin;
      math::Matrix44::multiplyAffine(skin, inverseBind[k], bones[k]->world);
      // Three registers per bone: the transposed affine matrix, one column per register.
      float* out = palette + i * kRegistersPerBone * 4;
      // The fourth column is dropped, and the translation in row 3 lands in the last component of
      // each register. The bone at place 2 of the packet starts at float 24, which is register 38.
      for (int j = 0; j < 3; ++j)
        for (int r = 0; r < 4; ++r) out[j * 4 + r] = skin.m[r][j];
    }
    if (packet.boneCount) win32::setVertexShaderConstantsF(kFirstRegister, palette, packet.boneCount * kRegistersPerBone);
    packet.entity->render(node, camera);
  }
}

std::int32_t RenderSkinnedGeometry::getKind() const { return kSkinnedKind; }

RenderEntity* RenderSkinnedGeometry::createInstance(const mem::PoolRef& pool, datacompile::CreateContext* context) {
  std::optional<datacompile::CreateContext> temporary;
  if (!context) temporary.emplace(pool ? pool : mem::getSystemDefaultPool());
  datacompile::CreateContext& c = context ? *context : *temporary;
  auto* copy = new (MEM_NEW_IN(c.pool())) RenderSkinnedGeometry();
  if (!copy) return nullptr;
  c.registerInstance(this, copy);
  copy->state = state;
  copy->packets = copyArray(packets, packetCount);
  copy->bones = copyArray(bones, boneCount);
  copy->inverseBind = copyArray(inverseBind, matrixCount);
  // A null array gets a count of 0, so no loop over the copy indexes it.
  copy->packetCount = copy->packets ? packetCount : 0;
  copy->boneCount = copy->bones ? boneCount : 0;
  copy->matrixCount = copy->inverseBind ? matrixCount : 0;
  for (std::uint32_t i = 0; i < copy->boneCount; ++i) {
    // A node the context already holds for this bone is reused, so meshes instanced through one
    // context follow the same nodes.
    auto* held = static_cast<SceneNode*>(c.findInstance(bones[i]));
    copy->bones[i] = held ? held : SceneNode::createTree(bones[i], c.pool(), &c);
  }
  // A copy that lost an array or a bone on the way draws nothing.
  bool whole = copy->packetCount == packetCount && copy->boneCount == boneCount && copy->matrixCount == matrixCount;
  for (std::uint32_t i = 0; i < copy->boneCount; ++i) whole = whole && copy->bones[i];
  if (!whole) copy->state = kRefused;
  return copy;
}

void RenderSkinnedGeometry::destroyInstance(const mem::PoolRef& pool, datacompile::CreateContext* context) {
  std::optional<datacompile::CreateContext> temporary;
  if (!context) temporary.emplace(pool ? pool : mem::getSystemDefaultPool());
  datacompile::CreateContext& c = context ? *context : *temporary;
  c.registerInstance(this, this);
  for (std::uint32_t i = 0; i < boneCount; ++i) {
    // A node registered as its own instance is shared: its owner frees it.
    if (bones[i] && c.findInstance(bones[i]) != bones[i]) SceneNode::destroyTree(bones[i], c.pool(), &c);
    bones[i] = nullptr;
  }
  // The arrays come from the system default pool, whatever pool the instance itself lives in,
  // because copyArray takes them there.
  freeArray(packets);
  freeArray(bones);
  freeArray(inverseBind);
  mem::deleteFromPool(this, c.pool(), mem::ownCodeAddress());
}

const char* RenderSkinnedGeometry::getTypeName() const { return kRttiName; }

}  // namespace gfx
