#pragma once

#include "platform/ui/canvas.h"
#include "platform/ui/painter.h"
#include "setup/toolkit/spline_viewer.h"

// The viewer's picture: grid, axes with the sunken frame of the world range,
// graduations and "%.3f" labels, extrapolations, background curves, the
// edited curve with its cycle copies, tangent handles and key boxes. It is
// drawn into a canvas of the client's size and copied onto the window.
namespace wcc {

void SplineViewerPaint(const SPLINE_VIEWER& viewer, platform::ui::Painter& painter);
// The whole picture into a canvas (the client's size); nothing but white
// without a curve.
void SplineViewerPaintInto(const SPLINE_VIEWER& viewer, platform::ui::Canvas& canvas);
// The label spacing over a stretch of world, and the first tick in it.
double SplineViewerLabelStep(double start, double end, double* first);

}  // namespace wcc
