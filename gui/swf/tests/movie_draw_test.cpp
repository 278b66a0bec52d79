// Movies drawn on llvmpipe into a 256 x 256 target: whole frames against
// Cairo's rendering of the same triangles, and the boxes, picks and texts a
// draw leaves behind.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gui/swf/tests/movie_draw_fixture.h"
#include "malloc_counter.h"

namespace {

using platform::gpu::testing::Image;
using swftest::kClear;
using swftest::kSize;
using swftest::MovieDrawTest;

// Cairo's picture of a movie frame: the display lists walked with Cairo's
// own matrix stack, the colour transforms composed as the HUD composes them.
class CairoFrame {
 public:
  CairoFrame() {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSize, kSize);
    cr_ = cairo_create(surface_);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgb(cr_, 0, 0, 0);
    cairo_paint(cr_);
  }
  ~CairoFrame() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }

  struct Colour {
    float mul[4] = {1, 1, 1, 1}, add[4] = {0, 0, 0, 0};
  };

  void movie(const swf::Movie& m, std::byte* data, const Colour& colour) {
    const swf::Frame* f = m.getFrame(static_cast<std::uint32_t>(m.getCurrentFrame(data)));
    for (const swf::RenderChar* e = f ? f->displayList : nullptr; e; e = e->next) {
      cairo_save(cr_);
      if (const swf::Matrix* x = e->matrix) {
        cairo_matrix_t mx;
        cairo_matrix_init(&mx, x->m00, x->m10, x->m01, x->m11, x->tx, x->ty);
        cairo_transform(cr_, &mx);
      }
      Colour inner = colour;
      for (int i = 0; i < 4; ++i) {
        const float mul = e->colorTransform->multiply[i] / 256.0f, add = e->colorTransform->add[i] / 255.0f;
        inner.mul[i] = colour.mul[i] * mul;
        inner.add[i] = colour.add[i] * mul + add;
      }
      if (const swf::Movie* child = e->character->asMovie()) movie(*child, data, inner);
      if (const swf::Shape* s = e->character->asShape()) shape(*s, inner);
      cairo_restore(cr_);
    }
  }

  Image image() {
    cairo_surface_flush(surface_);
    Image out(kSize, kSize);
    const unsigned char* bytes = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    for (std::uint32_t y = 0; y < kSize; ++y)
      for (std::uint32_t x = 0; x < kSize; ++x) {
        std::uint32_t p;
        std::memcpy(&p, bytes + y * stride + 4 * x, 4);
        out.at(x, y) = 0xFF000000 | (p & 0xFFFFFF);
      }
    return out;
  }

 private:
  void shape(const swf::Shape& s, const Colour& colour) {
    for (std::uint32_t k = 0; k < s.simpleShapeCount; ++k) {
      const swf::Shape::SimpleShape& part = s.simpleShapes[k];
      // r, g, b from the colour word's bytes; the movies here are opaque.
      const float c[3] = {((part.color >> 16) & 0xFF) / 255.0f, ((part.color >> 8) & 0xFF) / 255.0f,
                          (part.color & 0xFF) / 255.0f};
      float out[3];
      for (int i = 0; i < 3; ++i) out[i] = std::min(1.0f, std::max(0.0f, c[i] * colour.mul[i] + colour.add[i]));
      cairo_set_source_rgb(cr_, out[0], out[1], out[2]);
      for (std::uint32_t t = 0; t < part.triangleCount; ++t) {
        const swf::Shape::Vertex* v = part.vertices + 3 * t;
        cairo_move_to(cr_, v[0].x, v[0].y);
        cairo_line_to(cr_, v[1].x, v[1].y);
        cairo_line_to(cr_, v[2].x, v[2].y);
        cairo_close_path(cr_);
        cairo_fill(cr_);
      }
    }
  }

  cairo_surface_t* surface_;
  cairo_t* cr_;
};

std::uint32_t channelDistance(std::uint32_t a, std::uint32_t b) {
  std::uint32_t worst = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    worst = std::max<std::uint32_t>(worst, static_cast<std::uint32_t>(d));
  }
  return worst;
}

double shareWithin(const Image& a, const Image& b, std::uint32_t levels) {
  std::size_t close = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) close += channelDistance(a.pixels[i], b.pixels[i]) <= levels;
  return static_cast<double>(close) / static_cast<double>(a.pixels.size());
}

std::size_t countColour(const Image& image, std::uint32_t rgb) {
  std::size_t n = 0;
  for (std::uint32_t p : image.pixels) n += (p & 0xFFFFFF) == rgb;
  return n;
}

TEST_F(MovieDrawTest, NestedMatricesAndColourTransformsMatchCairo) {
  swf::MovieInstance& instance = make("render");
  Image drawn = frame(instance);
  CairoFrame reference;
  reference.movie(*instance.rootMovie(), instance.data(), {});
  Image wanted = reference.image();
  EXPECT_GE(shareWithin(drawn, wanted, 2), 0.995);
  // Something of every colour the frame carries is on screen.
  EXPECT_GT(countColour(drawn, 0xFF0000), 100u);
  EXPECT_GT(countColour(drawn, 0x0000FF), 100u);
}

TEST_F(MovieDrawTest, BoxesFollowTheComposedTransforms) {
  // Bounds from (100, 50): that point draws at (100·m00, 50·m11), here one
  // pixel a unit, not at the corner.
  swf::MovieInstance& offset = make("offset");
  frame(offset);
  auto* mark = static_cast<swf::Shape*>(offset.rootCharacter()->findByName(offset.data(), "mark"));
  ASSERT_NE(mark, nullptr);
  EXPECT_FLOAT_EQ(mark->slice(offset.data()).minX, 100);
  EXPECT_FLOAT_EQ(mark->slice(offset.data()).minY, 50);
  EXPECT_FLOAT_EQ(mark->slice(offset.data()).maxX, 110);

  // A child moved by 10 inside a parent scaled by 2 lands 20 over.
  swf::MovieInstance& nested = make("render", 1);
  frame(nested);
  auto* small = static_cast<swf::Shape*>(nested.rootCharacter()->findByName(nested.data(), "small"));
  ASSERT_NE(small, nullptr);
  EXPECT_FLOAT_EQ(small->slice(nested.data()).minX, 20);
  EXPECT_FLOAT_EQ(small->slice(nested.data()).maxX, 40);
  EXPECT_FLOAT_EQ(small->slice(nested.data()).maxY, 20);
}

TEST_F(MovieDrawTest, CentringTakesAMovieUnitAsAPixel) {
  swf::MovieInstance& offset = make("offset");  // 256 x 256 units on a 256 x 256 screen
  EXPECT_FLOAT_EQ(offset.getWidth(), 256);
  EXPECT_FLOAT_EQ(offset.getHeight(), 256);
  offset.centreAt(0.25f, 0.75f);
  EXPECT_FLOAT_EQ(offset.screenRect().x1, -0.25f);
  EXPECT_FLOAT_EQ(offset.screenRect().y1, 0.25f);
  EXPECT_FLOAT_EQ(offset.screenRect().x2, 0.75f);
  EXPECT_FLOAT_EQ(offset.screenRect().y2, 1.25f);
  // The stored rectangle draws: the mark at (100, 50) moves with it.
  begin();
  offset.refreshDisplay();
  end();
  auto* mark = static_cast<swf::Shape*>(offset.rootCharacter()->findByName(offset.data(), "mark"));
  EXPECT_FLOAT_EQ(mark->slice(offset.data()).minX, 100 - 64);
  EXPECT_FLOAT_EQ(mark->slice(offset.data()).minY, 50 + 64);
}

TEST_F(MovieDrawTest, BackgroundAndClip) {
  // Alpha 0 draws no quad; any other alpha draws one under the movie.
  swf::MovieInstance& clear = make("render", 1);
  begin();
  clear.render(0, 0, 1, 1);
  EXPECT_EQ(hud().pendingVertices(), 6u);  // the one square of the frame
  end();
  swf::MovieInstance& grey = make("offset");
  begin();
  grey.render(0, 0, 1, 1);
  EXPECT_EQ(hud().pendingVertices(), 12u);
  Image image = end();
  EXPECT_NE(image.at(200, 200) & 0xFFFFFF, kClear & 0xFFFFFF);

  // Half the movie lies off the right edge: the clip is clamped to 0..1 and
  // the square at x 300 (beyond the movie's own width) is never submitted.
  swf::MovieInstance& picks = make("render", 2);
  swf::RenderState state = swf::RenderState::forInstance(picks.bounds(), 0.5f, -0.25f, 1.0f, 1.0f, 0);
  EXPECT_FLOAT_EQ(state.clipX1, 0.5f);
  EXPECT_FLOAT_EQ(state.clipY1, 0.0f);
  EXPECT_FLOAT_EQ(state.clipX2, 1.0f);
  EXPECT_FLOAT_EQ(state.clipY2, 0.75f);
  begin();
  picks.render(0.5f, 0, 1.5f, 1);
  EXPECT_EQ(hud().pendingVertices(), 12u);
  end();
  auto* off = static_cast<swf::Shape*>(picks.rootCharacter()->findByName(picks.data(), "small"));
  const swf::ShapeSlice& box = off->slice(picks.data());
  EXPECT_GT(box.minX, box.maxX) << "an undrawn shape keeps the empty box";
  EXPECT_EQ(picks.hitTest(box.minX, box.minY), nullptr);
}

TEST_F(MovieDrawTest, PicksAndHits) {
  swf::MovieInstance& a = make("render", 2);
  swf::MovieInstance& b = make("render", 2);
  auto named = [](swf::MovieInstance& i, const char* name) {
    return static_cast<swf::Shape*>(i.rootCharacter()->findByName(i.data(), name));
  };
  // "second" (100..200) is drawn after "first" (50..150): it wins where they overlap.
  begin();
  a.render(0, 0, 1, 1);
  end();
  // The square off the edge draws nothing but is named: it joins with its empty box.
  EXPECT_EQ(swf::PickList::count(), 3u);
  EXPECT_EQ(swf::PickList::pick(120, 120), named(a, "second"));
  EXPECT_EQ(swf::PickList::pick(60, 60), named(a, "first"));
  EXPECT_EQ(swf::PickList::pick(20, 20), nullptr);
  // The border hits the instance's test, not the pick.
  EXPECT_EQ(a.hitTest(50, 50), named(a, "first"));
  EXPECT_EQ(swf::PickList::pick(50, 60), nullptr);
  EXPECT_EQ(a.hitTest(250, 250), nullptr);

  // The default depth -1 loses against depth 0 even when drawn later.
  swf::PickList::clear();
  b.setDepth(0);
  begin();
  b.render(0, 0, 1, 1);
  a.render(0, 0, 1, 1);
  end();
  EXPECT_EQ(swf::PickList::pick(120, 120), named(b, "second"));
  EXPECT_EQ(swf::PickList::pick(60, 60), named(b, "first"));
}

TEST_F(MovieDrawTest, DeepColourNestingStaysBalancedWithoutAllocating) {
  swf::MovieInstance& deep = make("deep");
  swf::MovieInstance& scene = make("render");
  swf::MovieInstance& texts = make("texts");
  const std::uint32_t before = hud().colorDepth();
  Image image = frame(deep);
  EXPECT_EQ(hud().colorDepth(), before);
  EXPECT_EQ(image.at(64, 128) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(image.at(192, 128) & 0xFFFFFF, 0xFF0000u) << "the pops took the outer colour transform";

  // The first frame lays the texts out and lets the device's buffers grow;
  // the next 101 allocate nothing.
  std::uint64_t allocations = 0;
  for (int i = -1; i < 101; ++i) {
    if (i == 0) allocations = 0;
    begin();
    const std::uint64_t start = memtest::allocationCount();
    deep.render(0, 0, 1, 1);
    scene.render(0, 0, 1, 1);
    texts.render(0, 0, 1, 1);
    hud().flush();
    allocations += memtest::allocationCount() - start;
    rd().endScene(0);
  }
  EXPECT_EQ(allocations, 0u);
}

TEST_F(MovieDrawTest, TheDemoMenuShowsItsPanelsAndTexts) {
  swf::MovieInstance& menu = make("menu", 1);
  Image image = frame(menu);
  // The panels at (490, 300) and (490, 400) of 1280 x 720, the title's and
  // the labels' glyphs white on the black background.
  EXPECT_EQ(image.at(128, 117) & 0xFFFFFF, 0x2050A0u);
  EXPECT_EQ(image.at(128, 153) & 0xFFFFFF, 0x2050A0u);
  EXPECT_EQ(image.at(20, 20) & 0xFFFFFF, 0u);
  EXPECT_GT(countColour(image, 0xFFFFFF), 200u);
  if (const char* png = std::getenv("SWF_MENU_PNG")) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSize, kSize);
    auto* px = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s));
    const int stride = cairo_image_surface_get_stride(s) / 4;
    for (std::uint32_t y = 0; y < kSize; ++y)
      for (std::uint32_t x = 0; x < kSize; ++x) px[y * stride + x] = image.at(x, y);
    cairo_surface_mark_dirty(s);
    cairo_surface_write_to_png(s, png);
    cairo_surface_destroy(s);
  }
}

}  // namespace
