// A full paint of the spline viewer (what every drag step costs) beside a
// single Cairo stroke of the same polyline into an image of the same size.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/ui/canvas.h"
#include "platform/ui/headless.h"
#include "setup/toolkit/spline_viewer_paint.h"
#include "setup/toolkit/spline_viewer_window.h"

namespace {

namespace ui = platform::ui;
constexpr int kWidth = 800, kHeight = 400, kKeys = 1000, kResolution = 20;

// Holds a headless dialog whose viewer shows a curve of 1000 Hermite keys. The UI has to be
// started before the dialog is created, and the viewer needs the dialog as its parent.
struct Scene {
  Scene() {
    ui::headless::start();
    ui::CreateSpec spec;
    spec.kind = ui::Kind::Dialog;
    spec.rect = ui::Rect{0, 0, kWidth + 40, kHeight + 40};
    dialog = ui::create(spec);
    wcc::RECT r{0, 0, kWidth, kHeight};
    viewer = wcc::SplineViewerModel(wcc::CreateSplineViewer(wcc::WS_VISIBLE, dialog, 1, &r, 0));
    curve::Curve* c = curve::create(curve::kHermite, curve::kHold, curve::kHold);
    for (int i = 0; i < kKeys; ++i) {
      // A slow wave of height 10 plus a sawtooth from 0 to 6: key 8 gets sin(0.4) * 10 + 1, about
      // 4.89.
      float t = static_cast<float>(i), v = std::sin(t * 0.05f) * 10.0f + static_cast<float>(i % 7);
      curve::HermiteKey k{curve::kSegmentCurve, t, v, 0.5f, -0.25f};
      curve::insertKey(c, &k, -1);
    }
    viewer->SetCurve(c, false);
    viewer->Resolution(kResolution);
    curve::destroy(c);
  }
  ~Scene() { ui::destroy(dialog); }

  // The display polyline on the screen, as the paint draws it.
  std::vector<wcc::FPOINT> screenPolyline() const {
    std::vector<wcc::FPOINT> points;
    const curve::Curve* line = viewer->polyline();
    for (std::uint32_t i = 0; i < line->keyCount; ++i) {
      wcc::FPOINT p;
      // Keys are read as raw bytes: the point is taken from byte 8 of each, so this breaks if the
      // key layout moves it.
      std::memcpy(&p, static_cast<const std::uint8_t*>(curve::keyAt(line, i)) + 8, sizeof p);
      points.push_back(viewer->toScreen(p));
    }
    return points;
  }

  ui::Widget dialog = 0;
  wcc::SPLINE_VIEWER* viewer = nullptr;
};

// Built on first use and shared by both benchmarks, which call it before their timed loops, so its
// setup is not measured.
Scene& scene() {
  static Scene s;
  return s;
}

void BM_SplineViewerPaint(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    // A new canvas each pass, as the Cairo side makes a new surface, so both timings include
    // setting up the image.
    ui::Canvas canvas(kWidth, kHeight);
    wcc::SplineViewerPaintInto(*s.viewer, canvas);
    benchmark::DoNotOptimize(canvas.surface());
  }
  state.counters["points"] = static_cast<double>(s.viewer->polyline()->keyCount);
}
BENCHMARK(BM_SplineViewerPaint)->Unit(benchmark::kMillisecond);

void BM_CairoStrokeOfThePolyline(benchmark::State& state) {
  std::vector<wcc::FPOINT> points = scene().screenPolyline();
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0.63);
    cairo_set_line_width(cr, 1.0);
    // Half a pixel moves the path onto pixel centres, so a horizontal line at y = 10 covers row 10
    // exactly. Reading points[0] needs a polyline that is not empty.
    cairo_move_to(cr, points[0].x + 0.5, points[0].y + 0.5);
    for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
    cairo_stroke(cr);
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    // Both are freed every pass; the pixels of one surface take 800 * 400 * 4 bytes, about 1.28
    // MB.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  state.counters["points"] = static_cast<double>(points.size());
}
BENCHMARK(BM_CairoStrokeOfThePolyline)->Unit(benchmark::kMillisecond);

}  // namespace
