#pragma once

#include <cstdint>

#include "datacompile/type/describe.h"

namespace datacompile {
class CreateContext;
class FieldVisitor;
}  // namespace datacompile
namespace mem {
class PoolRef;
}

namespace gfx {

struct Camera;
struct SceneNode;

// What a render item draws. Loaded entities are compiled data (their record
// is the virtual-table word); the run-time copy a level draws comes from
// createInstance. The operations keep the order of the table the data was
// made for.
class RenderEntity {
 public:
  static constexpr const char* kRttiName = "gfx::RenderEntity";
  template <typename F>
  static void fields(F& f) {
    f();
  }

  RenderEntity() = default;
  // The relocation constructor: sets the virtual table and nothing else.
  explicit RenderEntity(const datacompile::FieldVisitor&) {}
  RenderEntity(const RenderEntity&) = delete;
  RenderEntity& operator=(const RenderEntity&) = delete;

  virtual ~RenderEntity() = default;
  // Draws at the node's place as the camera sees it; the base draws nothing.
  virtual void render(const SceneNode* node, const Camera& camera);
  // 2 for skinned geometry, whose items keep world-space bounds.
  virtual std::int32_t getKind() const;
  // The run-time entity for a loaded one, from the pool; the base has none.
  virtual RenderEntity* createInstance(const mem::PoolRef& pool, datacompile::CreateContext* context);
  // Destroys an entity createInstance made.
  virtual void destroyInstance(const mem::PoolRef& pool, datacompile::CreateContext* context);
  virtual const char* getTypeName() const;
  // A slot no caller uses, kept so that the table keeps its shape.
  virtual void reservedHook(void* first, void* second);

  static constexpr std::int32_t kSkinnedKind = 2;
};

}  // namespace gfx
