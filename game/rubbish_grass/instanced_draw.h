#pragma once

#include <cstdint>

namespace gfx {
struct Camera;
class InstanceProto;
class Material;
struct SceneNode;
struct RenderItem;
namespace geo {
class VertexLayout;
}
namespace win32 {
class InstanceContainerImpl;
}
}  // namespace gfx

namespace game::rubbish_grass {

// One instance container of a prototype, drawn by a render item at a scene
// node of its own (the instances carry their places).
struct InstancedDraw {
  // False, with nothing made, when memory runs out.
  bool create(gfx::InstanceProto* proto, gfx::Material* material, std::uint32_t capacity,
              const gfx::geo::VertexLayout& layout);
  void destroy();
  void render(const gfx::Camera& camera) const;

  gfx::win32::InstanceContainerImpl* container = nullptr;
  gfx::RenderItem* item = nullptr;
  gfx::SceneNode* node = nullptr;
};

}  // namespace game::rubbish_grass
