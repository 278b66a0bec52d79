/*
 * Places a line of text at a world point and turns its glyphs into triangles. The constructor
 * copies the camera and builds the frustum from it; drawText then projects the point, stores the
 * viewport size, depth and transform, and hands itself to the font as the sink. The render method
 * relies on that stored state, so it belongs inside a drawText call.
 */
#include "vehicle/poly_text_renderer.h"

#include <cmath>

#include "gfx/device/render_device.h"
#include "gfx/immediate/poly_renderer.h"
#include "gfx/material/material.h"
#include "gfx/tex/texture.h"
#include "math/types/sphere.h"

namespace game {

namespace {

constexpr math::Matrix44 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

math::Matrix44 multiply(const math::Matrix44& a, const math::Matrix44& b) {
  math::Matrix44 out{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.m[r][k] * b.m[k][c];
      out.m[r][c] = sum;
    }
  return out;
}

// The point as a row vector times the matrix.
math::Vector4 clipOf(const math::Vector4& p, const math::Matrix44& m) {
  float out[4];
  for (int c = 0; c < 4; ++c) out[c] = p.x * m.m[0][c] + p.y * m.m[1][c] + p.z * m.m[2][c] + m.m[3][c];
  return {out[0], out[1], out[2], out[3]};
}

}  // namespace

PolyTextRenderer::PolyTextRenderer(const gfx::Camera& camera) : transform_(kIdentity), camera_(camera) {
  frustum_.setFromMatrix(camera_.viewProjection);
}

void PolyTextRenderer::drawText(font3::Font* font, const math::Vector4& position, const char* text, float scale,
                                std::uint32_t colour, bool screenAligned) {
  if (!font || !text || !*text) return;
  // A sphere of radius 0 makes the frustum's sphere test a test of the point alone.
  math::Sphere point;
  point.centre = {position.x, position.y, position.z, 0};
  point.radius = 0;
  if (!frustum_.intersectsSphere(point)) return;
  gfx::system::RenderDevice* device = gfx::system::RenderDevice::get();
  if (!device) return;
  platform::gpu::Viewport viewport = device->getViewport();
  width_ = static_cast<float>(viewport.width);
  height_ = static_cast<float>(viewport.height);
  math::Vector4 clip = clipOf(position, camera_.viewProjection);
  // A w of 0 or less lies at or behind the eye, where the divisions below would fail or mirror the
  // point. The negated comparisons also refuse NaN.
  if (!(width_ > 0) || !(height_ > 0) || !(clip.w > 0)) return;
  reference_ = position;
  depth_ = clip.z / clip.w;
  // Maps -1..1 to pixels, with y turned over because pixel rows count downwards. At 1280 × 720, a
  // projected (0.5, 0.5) becomes the pixel (960, 180).
  float anchorX = (clip.x / clip.w + 1.0f) * 0.5f * width_;
  float anchorY = (1.0f - clip.y / clip.w) * 0.5f * height_;

  screenAligned_ = screenAligned;
  transform_ = kIdentity;
  if (!screenAligned) {
    // Upright in the world, its across axis square to the vertical and to
    // the line of sight; a pixel as wide as the view is at that distance.
    float sx = position.x - camera_.position.x, sz = position.z - camera_.position.z;
    float across = std::sqrt(sx * sx + sz * sz);
    // Directly above or below the point the camera gives no horizontal direction, so the x axis is
    // used instead of dividing by 0.
    math::Vector4 right = across > 0 ? math::Vector4{-sz / across, 0, sx / across, 0} : math::Vector4{1, 0, 0, 0};
    // The view is 2w / m[1][1] high at this distance, divided among the viewport's rows. With w =
    // 10, m[1][1] = 1 and 720 rows, a pixel is about 0.0278 world units.
    float pixel = 2.0f * clip.w / (camera_.projection.m[1][1] * height_);
    // Row vectors are used, so each row says where one glyph axis goes: x along right, y downwards
    // in the world, and the last row moves the origin to the point.
    math::Matrix44 place = {{{right.x * pixel, 0, right.z * pixel, 0},
                             {0, -pixel, 0, 0},
                             {0, 0, 1, 0},
                             {position.x, position.y, position.z, 1}}};
    transform_ = multiply(place, camera_.viewProjection);
  }

  float size = font->getSize();
  // Must come before the measuring, so that the width used for centring is the width drawn. The
  // old size is put back at the end because the font belongs to the caller.
  font->setSize(scale);
  float width = 0, ascent = 0, descent = 0;
  font3::layoutTextWithKerning(*font, text, &width, &ascent, &descent, -1);
  // Facing the camera the glyphs are laid out about the anchor itself.
  float x = -width * 0.5f, y = 0;
  if (screenAligned_) x += anchorX, y = anchorY;
  font->drawString(text, x, y, colour, -1, this);
  font->setSize(size);
}

void PolyTextRenderer::render(const font3::GlyphRun& run) {
  gfx::PolyRenderer* polys = gfx::PolyRenderer::exists() ? gfx::PolyRenderer::get() : nullptr;
  gfx::Material* material = polys ? polys->getDefaultMaterial() : nullptr;
  if (!material || run.cornerCount != 4) return;
  gfx::PolyVertex quad[6];
  // Counter-clockwise as the screen shows them: the polygon renderer culls clockwise faces.
  const int order[6] = {0, 3, 2, 0, 2, 1};
  for (int i = 0; i < 6; ++i) {
    const font3::GlyphCorner& c = run.corners[order[i]];
    gfx::PolyVertex& v = quad[i];
    // Screen-aligned corners are absolute pixels and become clip coordinates here, undoing the
    // anchor's mapping: 960 of 1280 gives 0.5 again. They all take the anchor's depth, and the
    // transform is the identity.
    if (screenAligned_) {
      v.x = c.x / width_ * 2.0f - 1.0f;
      v.y = 1.0f - c.y / height_ * 2.0f;
      v.z = depth_;
    } else {
      // Upright corners stay as pixel offsets in the text's own plane; the transform scales,
      // places and projects them.
      v.x = c.x;
      v.y = c.y;
      v.z = 0;
    }
    v.color = run.colour;
    v.u = c.u;
    v.v = c.v;
  }
  // The default material is shared with other drawing, so its blend word is kept and put back
  // after the quad is drawn.
  std::uint32_t blend = material->getPassState(0, gfx::Material::kBlendWord);
  material->setMatrixArray(material->getParamIndex("Transform"), &transform_, 1);
  material->setTexture(material->getParamIndex("PolyTexture"), run.texture);
  material->setPassState(0, gfx::Material::kBlendWord, kAlphaBlend);
  polys->drawWithMaterial(quad, 6, gfx::kPolyList, material);
  material->setPassState(0, gfx::Material::kBlendWord, blend);
}

}  // namespace game

