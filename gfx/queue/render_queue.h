#pragma once

#include <cstdint>
#include <span>

#include "gfx/scene/camera.h"
#include "gfx/scene/render_item.h"
#include "gfx/state/render_state.h"
#include "platform/gpu/device.h"

namespace gfx {

class Material;
class RenderItemList;
class RenderQueue;

// What a pass's state callback may change, in the order of its ten entries;
// each takes a first argument it does not read. Texture entries bind the
// texture always; every word goes through the render-state cache.
struct RenderStateSetters {
  using Constants = void (*)(void* unused, std::uint32_t start, const float* data, std::uint32_t registers);
  using TextureAndSampler = void (*)(void* unused, std::uint32_t n, platform::gpu::TextureHandle texture,
                                     SamplerState word);
  using Word = void (*)(void* unused, std::uint32_t word);

  void* none[2];
  Constants vertexConstants;
  Constants pixelConstants;
  TextureAndSampler vertexTexture;
  TextureAndSampler pixelTexture;
  Word cullMode;
  Word alphaTest;
  Word blend;
  Word depth;

  static const RenderStateSetters kTable;
};

// Runs for each item whose render-state key is new and not 0.
using RenderStateCallback = void (*)(std::uint32_t key, const RenderStateSetters& setters);

struct PassSettings {
  RenderStateCallback stateCallback = nullptr;
  std::uint32_t callerWord = 0;  // carried for the caller, not read here
  // Handed to the shaders' constant and material operations.
  std::uint32_t shaderPass = 0;
  float callerValues[2] = {0.0f, 0.0f};  // carried, not read
  std::int32_t callerTag = -1;           // carried, not read
};

// Which items a filtered add takes: (filter flags & mask & 0xFFFFFF) == value.
struct ItemFilter {
  std::uint32_t mask;
  std::uint32_t value;
};

// One pass of a queue: its cameras, flags and the run of the queue's item
// array its items are copied into.
struct alignas(16) RenderPass {
  static constexpr std::uint32_t kNoCulling = 0x1;
  static constexpr std::uint32_t kSortByShader = 0x8;
  static constexpr std::uint32_t kSortByNodeDepth = 0x10;
  static constexpr std::uint32_t kSortByBoundsDepth = 0x20;
  static constexpr std::uint32_t kNameSize = 32;

  RenderQueue* queue = nullptr;
  char name[kNameSize] = {};
  PassSettings settings;
  // Sorting and the shader constants use the draw camera; culling the cull camera.
  Camera drawCamera;
  Camera cullCamera;
  std::uint32_t flags = 0;
  RenderItem* items = nullptr;
  std::uint32_t itemCount = 0;
  std::uint32_t room = 0;
};

// The storage of a frame's passes: item copies and pass records, all made at
// creation and reused from one reset to the next, so a frame allocates
// nothing. A pass is filled, then ended: ending culls, sorts and draws it.
class RenderQueue {
 public:
  static constexpr std::uint32_t kNameSize = 32;

  // From the system default pool; null when any part cannot be made.
  static RenderQueue* create(const char* name, std::uint32_t itemCapacity, std::uint32_t passCapacity);
  static void destroy(RenderQueue* queue);
  ~RenderQueue();

  // Once per frame before the passes.
  void reset();
  // Null once every pass record is in use. Both cameras are copies of camera.
  RenderPass* beginPass(const Camera& camera, std::uint32_t flags, const char* name);
  RenderPass* beginPassWithSettings(const Camera& camera, const PassSettings& settings, std::uint32_t flags,
                                    const char* name);
  RenderPass* beginPassWithCullCamera(const Camera& drawCamera, const Camera& cullCamera,
                                      const PassSettings& settings, std::uint32_t flags, const char* name);

  // Copies the item into the pass, with the substitute as its material when
  // given. Dropped when the pass is full, when the pass is null and when the
  // copy would have no material (or one without a shader) to draw with.
  static void addItem(RenderPass* pass, const RenderItem& item, Material* substitute);
  // Every item of every list, in order, that passes the filter, until the
  // pass is full; the count added.
  static std::uint32_t addFiltered(RenderPass* pass, std::span<const RenderItemList* const> lists,
                                   const ItemFilter& filter, Material* substitute);
  // Makes the pass's items the frame's and, when it has any, culls, sorts
  // and draws them inside a marker named after the pass, then puts the
  // default states back. Null does nothing.
  static void endPass(RenderPass* pass);

  static void processPass(RenderPass& pass);
  // Cull off, alpha test off, blending off, depth test LESSEQUAL with writes;
  // every sampler word is sent again at its next set.
  static void restoreDefaultStates();

  const char* getName() const { return name_; }
  std::uint32_t getItemsUsed() const { return itemsUsed_; }
  std::uint32_t getItemCapacity() const { return itemCapacity_; }
  std::uint32_t getPassesUsed() const { return passesUsed_; }
  std::uint32_t getPassCapacity() const { return passCapacity_; }
  RenderPass* getCurrentPass() const { return currentPass_; }
  std::uint32_t getFrameStamp() const { return frameStamp_; }

  // One sort key per item of a pass, made at creation with the item array.
  struct SortKey {
    std::uintptr_t primary;
    std::uintptr_t secondary;
    std::uint32_t index;
  };

 private:
  RenderQueue() = default;

  char name_[kNameSize] = {};
  RenderItem* items_ = nullptr;
  std::uint32_t itemsUsed_ = 0;
  std::uint32_t itemCapacity_ = 0;
  RenderPass* passes_ = nullptr;
  std::uint32_t passesUsed_ = 0;
  std::uint32_t passCapacity_ = 0;
  RenderPass* currentPass_ = nullptr;
  std::uint32_t frameStamp_ = 0;
  SortKey* keys_ = nullptr;
};

}  // namespace gfx
