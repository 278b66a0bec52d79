#pragma once

#include <cstdint>
#include <span>

#include "gfx/queue/render_item_list.h"
#include "math/types/vector4.h"

namespace gfx {
struct Camera;
class Material;
class RenderQueue;
struct RenderItem;
struct RenderPass;
}  // namespace gfx

namespace game {

// What the renderer reads of an entry of a game mesh's draw list.
struct MeshDrawEntry {
  gfx::RenderItem* item;
  const void* geometry;  // null: nothing to draw
  std::int32_t blend;    // positive: blended
};

}  // namespace game

namespace gfx {

// The sorting frame between what wants to be drawn and the render queues:
// producers fill seven layers of an opaque and a blended item list, and a
// pass on one of the queues (four slots of two, one per split-screen view)
// takes whole lists, then culls, sorts and draws them. The frame renderer
// owns one set, each 3D view widget its own.
class RenderBuckets {
 public:
  static constexpr std::uint32_t kLayerCount = 7;
  static constexpr std::uint32_t kQueueSlots = 4;
  static constexpr std::uint32_t kSubIndices = 2;
  static constexpr std::uint32_t kPassesPerQueue = 8;
  static constexpr const char* kQueueName = "async_renderer";
  // The scene constant block: registers 0-8 of both stages.
  static constexpr std::uint32_t kGlobalRegisters = 9;
  // Pass flags as the frame renderer begins them.
  static constexpr std::uint32_t kOpaquePass = 8;
  static constexpr std::uint32_t kBlendedPass = 16;

  // From the system default pool; null when it cannot be made.
  static RenderBuckets* create();
  // destroy() and then frees the object.
  static void destroy(RenderBuckets* buckets);

  // Every list empty with no room, every queue entry null.
  RenderBuckets();
  ~RenderBuckets();
  RenderBuckets(const RenderBuckets&) = delete;
  RenderBuckets& operator=(const RenderBuckets&) = delete;

  // Gives both lists of the layer room for `capacity` items, keeping what
  // they hold; lists never shrink. False for a layer that does not exist or
  // when an array cannot be made.
  bool setLayerCapacity(std::uint32_t layer, std::uint32_t capacity);
  // Entries (slot, 0 .. count - 1) become new queues with room for `items`
  // items and eight passes; an entry that held a queue has it destroyed.
  // Sub-indices past the second and slots past the fourth are not made.
  void createQueues(std::uint32_t slot, std::uint32_t count, std::uint32_t items);
  // The queue's new frame; nothing for an entry without a queue.
  void resetQueue(std::uint32_t slot, std::uint32_t sub);
  // Opens a pass on the queue for the camera and makes it the current pass:
  // null when the entry has no queue or the queue no free pass record.
  RenderPass* beginPass(std::uint32_t slot, std::uint32_t sub, std::uint32_t flags, const Camera& camera);
  // Ends (culls, sorts, draws) the current pass, which is then none. The
  // arguments are not read.
  void endPass(std::uint32_t slot, std::uint32_t sub);
  // Every item of the list in order to the current pass, drawn with the
  // substitute when it is not null. The arguments before the list are not
  // read; a null list adds nothing.
  void addList(std::uint32_t slot, std::uint32_t sub, const RenderItemList* list, Material* substitute);
  void addMeshItems(std::uint32_t layer, std::span<const game::MeshDrawEntry> entries);

  // Null for a layer that does not exist.
  RenderItemList* getOpaqueList(std::uint32_t layer);
  RenderItemList* getBlendedList(std::uint32_t layer);
  // Every count to 0; every array and its room kept.
  void clearLists();

  // Uploads the scene constant block, already in its upload layout, to
  // registers 0-8 of the vertex and of the pixel stage. Slot and sub are
  // not read.
  void setGlobalConstants(std::uint32_t slot, std::uint32_t sub,
                          std::span<const math::Vector4, kGlobalRegisters> registers);
  // Both reach the render-state cache, which sends every sampler word again
  // at its next set. View and forced are not read.
  void setMipLodBias(std::uint32_t view, float bias);
  void setMaxAnisotropy(std::uint32_t view, bool forced, std::int32_t value);

  // Points a pass driver calls; they do nothing here.
  void onBeginCamera(std::uint32_t, std::uint32_t) {}
  void onBeginLayer(std::uint32_t, std::uint32_t) {}
  void onEndLayer(std::uint32_t, std::uint32_t) {}

  // Destroys the queues that exist and frees every list's array and pool
  // reference; the destructor's work, so a second call does nothing.
  void destroy();

  RenderPass* getCurrentPass() const { return currentPass_; }
  // Null for an entry without a queue or outside the slots.
  RenderQueue* getQueue(std::uint32_t slot, std::uint32_t sub) const;

 private:
  RenderQueue** entry(std::uint32_t slot, std::uint32_t sub);

  RenderPass* currentPass_ = nullptr;
  // List 0 of a layer is its opaque list, list 1 its blended one.
  RenderItemList lists_[kLayerCount][2];
  RenderQueue* queues_[kQueueSlots * kSubIndices] = {};
};

}  // namespace gfx
