#pragma once

#include <cstdint>

#include "core/cstl/singleton.h"
#include "game/effects/sparks_settings.h"
#include "game/level/mesh_layout.h"
#include "math/types/vector4.h"
#include "scene/hdl_import.h"

namespace gfx {
struct Camera;
class RenderBuckets;
struct SceneInstance;
}  // namespace gfx

namespace game {

// A burst of sparks where a car scrapes along a wall: instances of the
// level's "Spark" mesh stretched along their x axis that fly back along it,
// stretch further and die after the settings' time. The vehicles spawn
// them, the level moves and draws them.
class SparksManager : public cstl::Singleton<SparksManager>, public sbf2::HDL_IMPORT {
 public:
  static constexpr const char* kTypeName = "SparksManagerExporter";
  static constexpr std::uint32_t kVersion = 5;
  static constexpr const char* kMeshName = "Spark";
  // Colour and alpha each source x source alpha + destination.
  static constexpr std::uint32_t kAdditiveBlend = 0x00440221;
  static constexpr std::uint32_t kLayer = 0;

  struct alignas(16) Spark {
    Spark* next;
    Spark* prev;
    gfx::SceneInstance* instance;
    float lifeLeft;
  };

  SparksManager() : HDL_IMPORT(kTypeName) {}
  ~SparksManager() override;

  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t reference, sbf2::DEBUG_INFO* debug) override;
  // Every spark goes; the settings too when they are this section's.
  void OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                 std::uint32_t reference) override;
  // The sparks go before the level's meshes they were made from.
  void OnLevelUnload(sbf2::SBF_LOADER_FAST* loader) override;

  // A burst at the contact; nothing without settings or a "Spark" mesh, for a
  // velocity that does not point into the surface or slides too slowly.
  void spawnOnCollision(const math::Vector4& point, const math::Vector4& normal, const math::Vector4& velocity);
  void update(float step);
  // Each spark's items to layer 0 of the buckets; nothing while the level
  // has no "Spark" mesh.
  void render(const gfx::Camera& camera, gfx::RenderBuckets& buckets);
  void destroyAll();

  std::uint32_t count() const { return count_; }
  const Spark* first() const { return first_; }
  const sparks::SparksSettings* settings() const { return settings_; }

 private:
  void append(gfx::SceneInstance* instance);
  void remove(Spark* spark);

  LevelMesh* sparkMesh_ = nullptr;
  sparks::SparksSettings* settings_ = nullptr;
  Spark* first_ = nullptr;
  Spark* last_ = nullptr;
  std::uint32_t count_ = 0;
};

}  // namespace game
