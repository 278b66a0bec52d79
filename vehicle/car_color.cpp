/*
 * Paints a level mesh by walking the nodes of its layers and writing shader parameters into the
 * materials found there. The slot number picks names from two parallel tables, so the tables must
 * keep the same order and length.
 */
#include "vehicle/car_color.h"

#include "gfx/material/material.h"
#include "math/types/hsl.h"
#include "math/types/vector4.h"

namespace game {

namespace {

constexpr const char* kColorParameters[kCarColorSlots] = {"carColorMain", "carColorDecal1", "carColorDecal2",
                                                          "carColorDecal3"};
// The main colour has no intensity.
constexpr const char* kIntensityParameters[kCarColorSlots] = {nullptr, "decal1Intensity", "decal2Intensity",
                                                              "decal3Intensity"};

}  // namespace

void applyCarColor(LevelMesh* mesh, int slot, float h, float s, float l, bool decal) {
  if (!mesh || slot < 0 || slot >= kCarColorSlots) return;
  math::Vector4 color = {0, 0, 0, 0};
  math::hslToArgb(h, s, l, &color.x, &color.y, &color.z);
  // A layer may have no node array; the inner loop's test then skips it, whatever its count says.
  for (LevelMeshLayer& layer : mesh->layers)
    for (std::uint32_t i = 0; layer.nodes && i < layer.count; ++i) {
      gfx::RenderItemData* item = layer.nodes[i].item;
      gfx::Material* material = item ? item->material : nullptr;
      if (!material) continue;
      std::int32_t at = material->getParamIndex(kColorParameters[slot]);
      // A negative index means the material lacks this colour, and its intensity is then left
      // alone too.
      if (at < 0) continue;
      material->setVector4(at, color);
      const float intensity = decal ? 1.0f : 0.0f;
      if (kIntensityParameters[slot])
        material->setFloatArray(material->getParamIndex(kIntensityParameters[slot]), &intensity, 1);
    }
}

}  // namespace game
