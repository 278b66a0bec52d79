#pragma once

#include <cstdint>

#include "datacompile/type/compiled_type.h"
#include "gfx/scene/render_entity.h"
#include "gfx/scene/scene_node.h"
#include "math/types/field_traits.h"
#include "math/types/matrix44.h"

namespace gfx {

// A mesh drawn in packets, each an entity of its own with up to 64 bones:
// before a packet draws, the skin matrices of its bones (inverse bind matrix
// times the bone node's world matrix, as the nodes are at draw time) go to
// the vertex constants from register 32 on, three registers per bone, and
// the vertex program blends. Each mesh instance has its own bone nodes and
// matrices and shares the packets' entities.
//
// A packet of more than 64 bones is refused with its image; a bone index past
// the bones or the matrices is refused at load (reported once), and the mesh
// then draws nothing.
class RenderSkinnedGeometry : public RenderEntity {
 public:
  static constexpr std::uint32_t kMaxBones = 64;
  static constexpr std::uint32_t kFirstRegister = 32;
  static constexpr std::uint32_t kRegistersPerBone = 3;

  struct Packet {
    static constexpr const char* kRttiName = "gfx::RenderSkinnedGeometry::Packet";
    template <typename F>
    static void fields(F& f) {
      f(&Packet::entity, datacompile::counted(&Packet::boneIndices, &Packet::boneCount), &Packet::boneCount);
    }
    static bool check(const Packet& packet) { return packet.boneCount <= kMaxBones; }

    RenderEntity* entity = nullptr;
    std::uint32_t* boneIndices = nullptr;  // into the bones and the matrices
    std::uint32_t boneCount = 0;
  };

  static constexpr const char* kRttiName = "gfx::RenderSkinnedGeometry";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<RenderEntity>, &RenderSkinnedGeometry::packetCount,
      datacompile::counted(&RenderSkinnedGeometry::packets, &RenderSkinnedGeometry::packetCount),
      &RenderSkinnedGeometry::boneCount,
      datacompile::counted(&RenderSkinnedGeometry::bones, &RenderSkinnedGeometry::boneCount),
      &RenderSkinnedGeometry::matrixCount,
      datacompile::counted(&RenderSkinnedGeometry::inverseBind, &RenderSkinnedGeometry::matrixCount),
      &RenderSkinnedGeometry::state);
  }
  static constexpr unsigned kPassBit = 0;
  static void pass(RenderSkinnedGeometry* mesh);

  RenderSkinnedGeometry() = default;
  explicit RenderSkinnedGeometry(const datacompile::FieldVisitor& v) : RenderEntity(v) {}

  void render(const SceneNode* node, const Camera& camera) override;
  std::int32_t getKind() const override;
  // A copy from the context's pool with its own bones (the nodes the context
  // holds for the data bones, or trees made for them) and matrices.
  RenderEntity* createInstance(const mem::PoolRef& pool, datacompile::CreateContext* context) override;
  // Frees the bones the instance made and the arrays it copied, then the instance.
  void destroyInstance(const mem::PoolRef& pool, datacompile::CreateContext* context) override;
  const char* getTypeName() const override;

  bool isRefused() const { return state == kRefused; }

  std::uint32_t packetCount = 0;
  Packet* packets = nullptr;
  std::uint32_t boneCount = 0;
  SceneNode** bones = nullptr;
  std::uint32_t matrixCount = 0;
  math::Matrix44* inverseBind = nullptr;
  // Reserved in the data (0); the load pass keeps its verdict here.
  std::uint32_t state = 0;

 private:
  static constexpr std::uint32_t kRefused = 1;
};

}  // namespace gfx
