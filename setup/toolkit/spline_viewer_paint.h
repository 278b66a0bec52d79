#pragma once

#include "platform/ui/painter.h"
#include "setup/toolkit/spline_viewer.h"

namespace wcc {

// The viewer's whole picture over its client area.
void SplineViewerPaint(const SPLINE_VIEWER& viewer, platform::ui::Painter& painter);

}  // namespace wcc
