/*
 * Turns a filled pass into draw calls. processPass() carries a count from step to step: culling
 * packs the visible items at the front of the pass's run, sorting reorders just that many, and
 * submission draws them. The keys are scratch space shared by all passes of a queue, which works
 * because each pass is processed completely before its endPass() returns.
 */
#include <algorithm>
#include <bit>
#include <cstring>

#include "gfx/material/material.h"
#include "gfx/queue/render_queue.h"
#include "gfx/shader/shader.h"
#include "math/frustum/frustum.h"

// Ending a pass: cull its items in place, sort them by keys made once per
// item, and draw them, skipping what the item before already set.
namespace gfx {

namespace {

// An item without bounds cannot be tested and is always kept. With a node the box is tested
// through the node's world matrix; without one it is taken as it stands.
bool visible(const RenderItem& item, const math::Frustum& frustum) {
  if (!item.bounds) return true;
  // Skinned entities keep their boxes in world space.
  if (!item.node || (item.entity && item.entity->getKind() == RenderEntity::kSkinnedKind))
    return frustum.intersectsAABB(*item.bounds);
  return math::testBoxAgainstFrustumPlanes(frustum, item.node->world, *item.bounds);
}

// Packs the kept items forward without changing their order: if B of A, B, C is outside, the run
// becomes A, C and the result is 2. pass.itemCount stays as it was, so later steps must use the
// returned count; entries past it are leftovers.
std::uint32_t cull(RenderPass& pass) {
  math::Frustum frustum;
  frustum.setFromMatrix(pass.cullCamera.viewProjection);
  std::uint32_t kept = 0;
  for (std::uint32_t i = 0; i < pass.itemCount; ++i) {
    if (!visible(pass.items[i], frustum)) continue;
    if (kept != i) pass.items[kept] = pass.items[i];
    ++kept;
  }
  return kept;
}

float dot3(const math::Vector4& a, const math::Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

math::Vector4 translationOf(const SceneNode* node) {
  if (!node) return {0, 0, 0, 1};
  return {node->world.m[3][0], node->world.m[3][1], node->world.m[3][2], 1};
}

math::Vector4 boundsCentre(const RenderItem& item) {
  if (!item.bounds) return translationOf(item.node);
  const math::AABB& b = *item.bounds;
  math::Vector4 centre{(b.min.x + b.max.x) * 0.5f, (b.min.y + b.max.y) * 0.5f, (b.min.z + b.max.z) * 0.5f, 1};
  if (item.node) math::transformPoint(centre, centre, item.node->world);
  return centre;
}

// Orders floats by their bits: larger depths get smaller keys, so the
// farthest sorts first.
std::uintptr_t farFirstKey(float depth) {
  std::uint32_t bits = std::bit_cast<std::uint32_t>(depth);
  // Raw float bits sort wrongly as integers for negative values. Setting the sign bit of positives
  // and inverting negatives gives ascending order, and the final inversion reverses it. Depth 2
  // (0x40000000) ends as 0x3FFFFFFF and depth 1 (0x3F800000) as 0x407FFFFF, so 2 comes first.
  bits = (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
  return ~bits;
}

void makeKeys(const RenderPass& pass, std::uint32_t count, RenderQueue::SortKey* keys) {
  const Camera& camera = pass.drawCamera;
  const math::Matrix44& toWorld = camera.cameraToWorld;
  // The camera looks along the negative third row of its world matrix, so depth grows in front of
  // it and is negative behind.
  math::Vector4 view{-toWorld.m[2][0], -toWorld.m[2][1], -toWorld.m[2][2], 0};
  for (std::uint32_t i = 0; i < count; ++i) {
    const RenderItem& item = pass.items[i];
    RenderQueue::SortKey& key = keys[i];
    key.index = i;
    key.secondary = 0;
    // Sorting by shader wins over the depth flags. Addresses serve as keys only to bring equal
    // shaders, and equal materials within them, next to each other, so that submit() can skip
    // repeated setup.
    if (pass.flags & RenderPass::kSortByShader) {
      key.primary = reinterpret_cast<std::uintptr_t>(item.material->getShader());
      key.secondary = reinterpret_cast<std::uintptr_t>(item.material);
      continue;
    }
    math::Vector4 at = pass.flags & RenderPass::kSortByNodeDepth ? translationOf(item.node) : boundsCentre(item);
    math::Vector4 offset{at.x - camera.position.x, at.y - camera.position.y, at.z - camera.position.z, 0};
    key.primary = farFirstKey(dot3(offset, view));
  }
}

// Moves every item to where its key went, following each cycle once; the
// keys' indices mark what has moved.
void permute(RenderItem* items, RenderQueue::SortKey* keys, std::uint32_t count) {
  // A key's index names the item that belongs at that place. With indices 2, 0, 1 and items A, B,
  // C, A is set aside, C moves to 0, B to 2, and A closes the cycle at 1, giving C, A, B. One
  // spare item is enough for any cycle.
  for (std::uint32_t start = 0; start < count; ++start) {
    if (keys[start].index == start) continue;
    RenderItem first = items[start];
    std::uint32_t at = start;
    for (;;) {
      std::uint32_t from = keys[at].index;
      keys[at].index = at;
      if (from == start) {
        items[at] = first;
        break;
      }
      items[at] = items[from];
      at = from;
    }
  }
}

constexpr std::uint32_t kSortFlags =
    RenderPass::kSortByShader | RenderPass::kSortByNodeDepth | RenderPass::kSortByBoundsDepth;

void sort(RenderPass& pass, std::uint32_t count, RenderQueue::SortKey* keys) {
  // Without a sort flag the items keep the order in which they were added.
  if (!(pass.flags & kSortFlags) || count < 2) return;
  makeKeys(pass, count, keys);
  // std::sort is not stable: items equal in both keys may change places.
  std::sort(keys, keys + count, [](const RenderQueue::SortKey& a, const RenderQueue::SortKey& b) {
    return a.primary != b.primary ? a.primary < b.primary : a.secondary < b.secondary;
  });
  permute(pass.items, keys, count);
}

void submit(const RenderPass& pass, std::uint32_t count) {
  const std::uint32_t shaderPass = pass.settings.shaderPass;
  const Camera& camera = pass.drawCamera;
  const Shader* lastShader = nullptr;
  const Material* lastMaterial = nullptr;
  std::uint32_t lastKey = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const RenderItem& item = pass.items[i];
    // Neither pointer is checked here, because addItem() admits no item without a material that
    // has a shader.
    Shader* shader = item.material->getShader();
    if (i == 0 || shader != lastShader) shader->setCameraConstants(camera, shaderPass);
    if (item.node) shader->setObjectConstants(*item.node, camera, shaderPass);
    if (i == 0 || item.material != lastMaterial) shader->applyMaterial(*item.material, shaderPass);
    // The key is compared with the item just before, 0 included: keys 5, 5, 0, 5 run the callback
    // for the first and the last item. It comes after the material is applied, so the states it
    // sets are the later ones.
    if (item.stateKey != lastKey && item.stateKey != 0 && pass.settings.stateCallback)
      pass.settings.stateCallback(item.stateKey, RenderStateSetters::kTable);
    lastShader = shader;
    lastMaterial = item.material;
    lastKey = item.stateKey;
    if (item.entity) item.entity->render(item.node, camera);
  }
}

}  // namespace

void RenderQueue::processPass(RenderPass& pass) {
  // With culling off, every item added goes on to sorting and drawing.
  std::uint32_t count = pass.flags & RenderPass::kNoCulling ? pass.itemCount : cull(pass);
  sort(pass, count, pass.queue->keys_);
  submit(pass, count);
}

}  // namespace gfx
