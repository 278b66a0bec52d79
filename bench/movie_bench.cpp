/*
 * Writes a movie as text, builds it in memory and measures how fast one frame of it is drawn along
 * three routes. The player route updates and renders a MovieInstance. The other two walk such an
 * instance's display lists once, outside the timed loop, and then submit the flat triangles that
 * come out. Each benchmark builds its own Movie and the instance is given a pointer into it, so
 * the Movie has to outlive the instance. The two routes that draw on the device start a Renderer
 * first, while the Cairo route fills a plain image without one.
 */
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gfx/device/render_device.h"
#include "gfx/font/font_library.h"
#include "gfx/font/text_block.h"
#include "gfx/immediate/fast_hud_renderer.h"
#include "gui/swf/movie_instance.h"
#include "gui/swf/movie_render.h"
#include "render_engine.h"
#include "tools/moviec/movie_builder.h"

// A heads-up movie on a 1280 x 720 target: 300 shapes (two parts each) over
// three nesting levels under colour transforms, and 40 texts; one frame is
// update, render and flush. Beside it, the same triangles transformed and
// coloured beforehand, pushed straight into the HUD batch with the same 40
// laid-out texts, and Cairo filling those triangles on an image surface.
namespace {

constexpr int kWidth = 1280, kHeight = 720;
// Each group places every leaf and each leaf every shape, so the counts multiply: 5 * 6 * 10 = 300
// shapes placed from only 10 definitions.
constexpr int kGroups = 5, kLeaves = 6, kShapes = 10, kTexts = 40;

std::string description() {
  std::string d = "bounds 0 1280 0 720\nbackground 0x00000000\nduration 0.0333\nroot hud\n";
  for (int s = 0; s < kShapes; ++s) {
    char colour[16];
    // With s up to 9 the channels end at 220, 65 and 180, so each prints as two hex digits and the
    // string fits the buffer. At s = 11 red would reach 260 and take three digits, which limits
    // kShapes to 11 with these steps.
    std::snprintf(colour, sizeof colour, "0xFF%02X%02X%02X", 40 + 20 * s, 200 - 15 * s, 90 + 10 * s);
    d += "shape s" + std::to_string(s) + " name=s" + std::to_string(s) + "\n  rect 0 0 18 10 " + colour +
         "\n  ellipse 9 5 6 4 8 0xFFFFFFFF\nend\n";
  }
  for (int t = 0; t < kTexts; ++t)
    d += "text t" + std::to_string(t) + " \"Lap " + std::to_string(t) + " of 40\" size=1 align=0,2\n";
  d += "movie leaf\n  frame\n";
  for (int s = 0; s < kShapes; ++s)
    d += "    place s" + std::to_string(s) + " translate=" + std::to_string(s * 20) + ",0 multiply=1,0.9,1,1\n";
  d += "end\nmovie group\n  frame\n";
  for (int l = 0; l < kLeaves; ++l)
    d += "    place leaf translate=0," + std::to_string(l * 16) + " scale=1.1,1 add=10,0,0,0\n";
  d += "end\nmovie hud\n  frame\n";
  for (int g = 0; g < kGroups; ++g)
    d += "    place group translate=" + std::to_string(40 + g * 240) + ",500 rotate=" + std::to_string(g * 3) +
         " multiply=0.9,1,1,1\n";
  // Eight texts to a row: t = 39 lands at x = 20 + 7 * 150 = 1070 and y = 30 + 4 * 40 = 190, above
  // the groups' origins at y = 500.
  for (int t = 0; t < kTexts; ++t)
    d += "    place t" + std::to_string(t) + " translate=" + std::to_string(20 + t % 8 * 150) + "," +
         std::to_string(30 + t / 8 * 40) + "\n";
  d += "end\n";
  return d;
}

struct Movie {
  moviec::BuiltMovie built;
  bool ok = false;
  Movie() {
    moviec::MovieSource source;
    moviec::Problems problems;
    // Building is attempted only after a successful read, so use built only when ok is true. The
    // collected problems are dropped with the constructor.
    ok = moviec::readMovieText("hud.movie", description(), &source, &problems) &&
         moviec::buildMovie(source, &built, &problems);
  }
};

// One simple shape as the player would submit it.
struct Triangles {
  std::vector<gfx::HudInputVertex> vertices;  // normalised
  std::uint32_t colour;
};

std::uint32_t transformColour(std::uint32_t argb, const float mul[4], const float add[4]) {
  const int shifts[4] = {16, 8, 0, 24};  // r, g, b, a
  std::uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    float c = static_cast<float>((argb >> shifts[i]) & 0xFF) / 255.0f * mul[i] + add[i];
    out |= static_cast<std::uint32_t>(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f) << shifts[i];
  }
  return out;
}

// Walks the current frame's display list depth first, handing the combined matrix and colour down
// to nested movies. Parts are appended in list order, which the drawing loops keep, so later parts
// still cover earlier ones. A movie without a current frame adds nothing.
void collect(const swf::Movie& m, std::byte* data, const swf::Matrix& parent, const float mul[4], const float add[4],
             std::vector<Triangles>* out) {
  const swf::Frame* f = m.getFrame(static_cast<std::uint32_t>(m.getCurrentFrame(data)));
  for (const swf::RenderChar* e = f ? f->displayList : nullptr; e; e = e->next) {
    swf::Matrix t = parent;
    // An entry without a matrix keeps its parent's. Otherwise the entry's matrix applies first and
    // the parent's second: under the root scale of 1/1280, a group placed at x = 40 gets tx = 40 /
    // 1280 = 0.03125.
    if (const swf::Matrix* x = e->matrix) {
      t.m00 = parent.m00 * x->m00 + parent.m01 * x->m10;
      t.m01 = parent.m00 * x->m01 + parent.m01 * x->m11;
      t.m10 = parent.m10 * x->m00 + parent.m11 * x->m10;
      t.m11 = parent.m10 * x->m01 + parent.m11 * x->m11;
      t.tx = parent.m00 * x->tx + parent.m01 * x->ty + parent.tx;
      t.ty = parent.m10 * x->tx + parent.m11 * x->ty + parent.ty;
    }
    float m2[4], a2[4];
    for (int i = 0; i < 4; ++i) {
      // The stored multiplier counts 256 as one, while the stored offset counts 255 as full
      // intensity, hence the two divisors.
      const float em = e->colorTransform->multiply[i] / 256.0f, ea = e->colorTransform->add[i] / 255.0f;
      m2[i] = mul[i] * em;
      a2[i] = add[i] * em + ea;
    }
    if (const swf::Movie* child = e->character->asMovie()) collect(*child, data, t, m2, a2, out);
    if (const swf::Shape* s = e->character->asShape())
      for (std::uint32_t k = 0; k < s->simpleShapeCount; ++k) {
        const swf::Shape::SimpleShape& part = s->simpleShapes[k];
        Triangles tri{{}, transformColour(part.color, m2, a2)};
        for (std::uint32_t v = 0; v < 3 * part.triangleCount; ++v) {
          const swf::Shape::Vertex& p = part.vertices[v];
          tri.vertices.push_back({t.m00 * p.x + t.m01 * p.y + t.tx, t.m10 * p.x + t.m11 * p.y + t.ty, p.u, p.v});
        }
        out->push_back(std::move(tri));
      }
  }
}

// The root matrix divides pixels by the target's size, so positions come out as fractions of it.
// The instance must already be initialised, since its data selects the frame that is walked.
std::vector<Triangles> pretransformed(swf::MovieInstance& instance) {
  std::vector<Triangles> out;
  const float mul[4] = {1, 1, 1, 1}, add[4] = {0, 0, 0, 0};
  const swf::Matrix root{1.0f / kWidth, 0, 0, 1.0f / kHeight, 0, 0};
  collect(*instance.rootMovie(), instance.data(), root, mul, add, &out);
  return out;
}

// The renderer with the font library and the pick list the player needs.
struct Renderer {
  bench::Engine engine;
  // The chain stops at the first failure, so the font library is created only once the engine has
  // started. engine has to stay declared above ok, because this initialiser uses it.
  bool ok = engine.start(kWidth, kHeight) && font3::FontLibrary::create(font3::FontLibrary::kGamePoolSize, true) &&
            swf::PickList::reserve();
  // The engine is a member and is destroyed after this body, so the pick list and the fonts go
  // while it still exists.
  ~Renderer() {
    swf::PickList::release();
    font3::FontLibrary::destroy();
  }
};

void frameCounters(benchmark::State& state, std::size_t parts) {
  state.counters["simple_shapes"] = static_cast<double>(parts);
  state.counters["texts"] = kTexts;
}

void BM_MoviePlayerFrame(benchmark::State& state) {
  Movie movie;
  Renderer renderer;
  if (!movie.ok || !renderer.ok) {
    state.SkipWithError("no movie or no device");
    return;
  }
  {
    gfx::system::RenderDevice& rd = *gfx::system::RenderDevice::get();
    font3::FontLibrary::get()->setScreenMode(rd.getViewport());
    swf::MovieInstance instance;
    instance.init(&movie.built.root);
    gfx::FastHUDRenderer& hud = *gfx::FastHUDRenderer::get();
    for (auto _ : state) {
      rd.beginScene(rd.getBackBuffer(), nullptr);
      swf::PickList::clear();
      instance.update(1.0f / 60);
      instance.render(0, 0, 1, 1);
      hud.flush();
      rd.endScene(0);
    }
    // Runs after the timed loop and serves only to count the parts.
    frameCounters(state, pretransformed(instance).size());
  }
}
BENCHMARK(BM_MoviePlayerFrame)->Unit(benchmark::kMicrosecond);

void BM_StraightHudBatchFrame(benchmark::State& state) {
  Movie movie;
  Renderer renderer;
  if (!movie.ok || !renderer.ok) {
    state.SkipWithError("no movie or no device");
    return;
  }
  {
    gfx::system::RenderDevice& rd = *gfx::system::RenderDevice::get();
    font3::FontLibrary::get()->setScreenMode(rd.getViewport());
    swf::MovieInstance instance;
    instance.init(&movie.built.root);
    const std::vector<Triangles> triangles = pretransformed(instance);
    // The player's texts, laid out where its first frame put them.
    rd.beginScene(rd.getBackBuffer(), nullptr);
    // One untimed render has to come before the blocks are fetched below, as it lays the texts
    // out.
    instance.render(0, 0, 1, 1);
    gfx::FastHUDRenderer& hud = *gfx::FastHUDRenderer::get();
    hud.flush();
    rd.endScene(0);
    std::vector<font3::TextBlock*> blocks;
    // These pointers come from the instance's data and are not freed here, so the instance must
    // stay alive while they are drawn.
    for (const auto& text : movie.built.texts) blocks.push_back(text->slice(instance.data()).block);
    for (auto _ : state) {
      rd.beginScene(rd.getBackBuffer(), nullptr);
      for (const Triangles& t : triangles)
        hud.drawTrianglesNormalized(t.vertices.data(), static_cast<std::uint32_t>(t.vertices.size()), t.colour,
                                    nullptr, 0, gfx::kPolyList);
      for (font3::TextBlock* b : blocks) b->render();
      hud.flush();
      rd.endScene(0);
    }
    frameCounters(state, triangles.size());
  }
}
BENCHMARK(BM_StraightHudBatchFrame)->Unit(benchmark::kMicrosecond);

// The shapes only: Cairo has no glyphs of the font engine to draw.
void BM_CairoFillsTheSameTriangles(benchmark::State& state) {
  Movie movie;
  if (!movie.ok) {
    state.SkipWithError("no movie");
    return;
  }
  swf::MovieInstance instance;
  instance.init(&movie.built.root);
  const std::vector<Triangles> triangles = pretransformed(instance);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  for (auto _ : state) {
    // Opaque black covers the previous iteration's picture, so every iteration blends over the
    // same background.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    for (const Triangles& t : triangles) {
      cairo_set_source_rgba(cr, ((t.colour >> 16) & 0xFF) / 255.0, ((t.colour >> 8) & 0xFF) / 255.0,
                            (t.colour & 0xFF) / 255.0, (t.colour >> 24) / 255.0);
      for (std::size_t v = 0; v + 2 < t.vertices.size(); v += 3) {
        // Multiplying by the target's size undoes the root scale: 0.03125 * 1280 is pixel 40
        // again.
        cairo_move_to(cr, t.vertices[v].x * kWidth, t.vertices[v].y * kHeight);
        cairo_line_to(cr, t.vertices[v + 1].x * kWidth, t.vertices[v + 1].y * kHeight);
        cairo_line_to(cr, t.vertices[v + 2].x * kWidth, t.vertices[v + 2].y * kHeight);
        cairo_close_path(cr);
      }
      // One fill covers all of a part's triangles, as they share a colour, and it clears the path
      // for the next part.
      cairo_fill(cr);
    }
    // Cairo may hold drawing back, so the flush completes it inside the timed loop, before the
    // pixels are accessed directly.
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
  }
  frameCounters(state, triangles.size());
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_CairoFillsTheSameTriangles)->Unit(benchmark::kMicrosecond);

}  // namespace

