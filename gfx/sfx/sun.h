#pragma once

#include <cstdint>

#include "datamng/ext_pointer_data.h"
#include "datacompile/type/describe.h"

namespace gfx {
class OcclusionQuery;
struct Camera;
}  // namespace gfx

namespace sfx {

// What a "Sun" section describes of its sun. The texture slots name
// "TexItem" sections in the image and hold their textures once loaded.
struct SunParams {
  static constexpr const char* kRttiName = "sfx::SunParams";
  template <typename F>
  static void fields(F& f) {
    f(&SunParams::direction, &SunParams::sunDistance, &SunParams::sunSize, &SunParams::sunShineDistance,
      &SunParams::sunShineSize, &SunParams::color, &SunParams::sunTexture, &SunParams::shineTexture,
      &SunParams::reserved);
  }

  float direction[4];  // from the viewer towards the sun; the fourth unused
  float sunDistance;
  float sunSize;  // half the disc's edge
  float sunShineDistance;
  float sunShineSize;  // half the shine's edge
  std::uint32_t color;  // ARGB of the disc
  datamng::ExtPointerData sunTexture;
  datamng::ExtPointerData shineTexture;
  std::uint32_t reserved;
};

// One sprite on the line from the screen centre (0) to the sun (1).
class LensFlare {
 public:
  static constexpr const char* kRttiName = "sfx::LensFlare";
  template <typename F>
  static void fields(F& f) {
    f(&LensFlare::position, &LensFlare::size, &LensFlare::color, &LensFlare::texture);
  }

  LensFlare() = default;
  explicit LensFlare(const datacompile::FieldVisitor&) {}
  virtual ~LensFlare() = default;
  virtual void reservedHook() {}

  float position = 0;
  float size = 0;  // half the sprite's edge
  std::uint32_t color = 0;
  datamng::ExtPointerData texture;
};

// A sun with its flares; the occlusion queries, one per view, live with the
// loaded record.
struct Sun : SunParams {
  static constexpr const char* kRttiName = "sfx::Sun";
  static constexpr std::uint32_t kViews = 2;
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<SunParams>, datacompile::counted(&Sun::lensFlares, &Sun::lensFlareCount), &Sun::lensFlareCount,
      datacompile::runtime(&Sun::occlusionQueries), &Sun::reserved2);
  }
  // Binds the textures and makes the queries; undo frees the queries.
  static constexpr unsigned kPassBit = 0;
  static void pass(Sun* sun);
  static void undo(Sun* sun);

  LensFlare* lensFlares;
  std::uint32_t lensFlareCount;
  gfx::OcclusionQuery* occlusionQueries;  // kViews of them, or null
  std::uint32_t reserved2;
};

// Draws one sun as the view's camera sees it: shine, disc and flares.
void renderSun(const Sun& sun, const gfx::Camera& camera, std::uint32_t view);

// The shine's brightness from where S lands on the screen (x, y in -1..1):
// 0.8 at the centre down to 0.3 at the edges and beyond or behind.
float shineFactor(float x, float y, float depth);

}  // namespace sfx
