#include "setup/toolkit/spline_viewer_paint.h"

namespace wcc {

void SplineViewerPaint(const SPLINE_VIEWER& viewer, platform::ui::Painter& painter) {
  painter.fill(platform::ui::clientRect(viewer.window()), platform::ui::Colour{255, 255, 255});
}

}  // namespace wcc
