/*
 * Registers the embedded shader blobs with the shader manager in a fixed order. For each name in
 * the order table the method searches the blob table and registers a copy of the match.
 */
#include "gfx/builtin/builtin_shaders.h"

#include <cstring>

#include "gfx/shader/shader_manager.h"

namespace gfx {

const char* const kBuiltinShaderOrder[] = {
    "Billboard",       "PolyRenderer",     "LineRenderer",        "ScreenAlignedParticle",
    "ShadowDebugRender", "StencilShadowPoint", "StencilShadowDirectional", "StencilShadowFullScreenQuad",
    "DynObjColor",     "DynObjTex",        "DynObjTexColor",      "DynObjColorWorld",
    "Blur_1",          "Blur_2",           "Blur_3",              "Blur_4",
    "Blur_5",          "Blur_6",           "DownSample_1x2",      "DownSample_1x4",
    "DownSample_1x8",  "DownSample_2x1",   "DownSample_2x2",      "DownSample_2x4",
    "DownSample_2x8",  "DownSample_4x1",   "DownSample_4x2",      "DownSample_4x4",
    "DownSample_8x1",  "DownSample_8x2",   "DownSample_8x8",      "Bloom",
    "Glow",            "Radial_Blur",      "Compose",             "Blend",
    "RadialBlurFast_Blur", "RadialBlurFast_Compose", "Compose_colorize", "colorize",
    "color_Correction", "desaturate",      "fullBlur",            "FastHUDRenderer",
    "Water",           "WaterShadow",      "ShoreLine",           "Caustics",
    "ChromaticDarken", "glassCarShader",   "glassCarSkinnedShader", "pictogramColor",
};
// Derived from the table, 52 names as it stands, so adding a name needs no second edit.
const std::size_t kBuiltinShaderOrderCount = sizeof kBuiltinShaderOrder / sizeof kBuiltinShaderOrder[0];

// Built here rather than in the manager's own source, which the tool that
// makes the blobs links.
void ShaderManager::registerBuiltinShaders() {
  std::strncpy(specPath_, kSpecPath, kPathSize - 1);
  // Names drive the outer loop, so the order of the blobs has no effect; a name without a blob is
  // skipped silently, and a blob whose name is not in the table is not registered here.
  for (std::size_t i = 0; i < kBuiltinShaderOrderCount; ++i)
    for (std::size_t b = 0; b < kBuiltinShaderCount; ++b)
      if (std::strcmp(kBuiltinShaderBlobs[b].name, kBuiltinShaderOrder[i]) == 0) {
        registerShaderCopy(kBuiltinShaderBlobs[b].name, kBuiltinShaderBlobs[b].data, kBuiltinShaderBlobs[b].size);
        // The first blob of a name wins.
        break;
      }
}

}  // namespace gfx
