#pragma once

#include <cstdint>

#include "math/curve/curve.h"
#include "setup/toolkit/spline_viewer.h"
#include "setup/toolkit/types.h"

// The spline viewer's window: a drawing area that forwards mouse, key and
// scroll events to its model and shows the model's picture. Edits reach the
// parent as a User event SVM_NOTIFY (wParam the viewer, lParam the record).
// The wrappers answer what the model does; without a viewer window they
// answer 0, false, -1 or null. The spline item keeps its viewer's handle, so
// there are no dialog-and-identifier forms.
namespace wcc {

inline constexpr const char kSplineViewerClass[] = "VEL_SPLINE_VIEWER_CLASS";
inline constexpr std::uint32_t SVM_NOTIFY = 0x8000 + 23;

bool RegisterSplineViewerClass();
void UnregisterSplineViewerClass();
// Null without a parent; the rectangle defaults to the parent's client area.
WindowHandle CreateSplineViewer(std::uint32_t style, WindowHandle parent, int id, const RECT* rect,
                                std::int32_t viewFlags);
// The model behind a viewer window, or null.
SPLINE_VIEWER* SplineViewerModel(WindowHandle viewer);

bool SplineViewerSetCurve(WindowHandle viewer, const curve::Curve* c, bool redraw);
curve::Curve* SplineViewerGetCurve(WindowHandle viewer);
void SplineViewerClear(WindowHandle viewer);
bool SplineViewerHasCurve(WindowHandle viewer);
std::int32_t SplineViewerGetKind(WindowHandle viewer);
std::int32_t SplineViewerGetKeyCount(WindowHandle viewer);
void* SplineViewerGetKey(WindowHandle viewer, std::int32_t index);
bool SplineViewerSetKey(WindowHandle viewer, std::int32_t index, const void* key);
std::int32_t SplineViewerGetKeyFlag(WindowHandle viewer, std::int32_t index);
bool SplineViewerSetKeyFlag(WindowHandle viewer, std::int32_t index, std::int32_t flag);
std::int32_t SplineViewerGetSelectedKey(WindowHandle viewer);
bool SplineViewerSelectKey(WindowHandle viewer, std::int32_t index);
bool SplineViewerRemoveKey(WindowHandle viewer, std::int32_t index);
std::int32_t SplineViewerGetExtrapolation(WindowHandle viewer, bool before);
bool SplineViewerSetExtrapolation(WindowHandle viewer, bool before, std::int32_t mode);
std::int32_t SplineViewerGetStyle(WindowHandle viewer);
std::int32_t SplineViewerSetStyle(WindowHandle viewer, std::int32_t style);
void SplineViewerSetColors(WindowHandle viewer, const SPLINE_COLORS* colors);
// A new block of six colours (datacompile::freeBlock), or null.
COLORREF* SplineViewerGetColors(WindowHandle viewer);
void SplineViewerSetGridSteps(WindowHandle viewer, const float* steps);
// A new block of the two steps (datacompile::freeBlock), or null.
float* SplineViewerGetGridSteps(WindowHandle viewer);
std::int32_t SplineViewerSetResolution(WindowHandle viewer, std::int32_t n);
std::int32_t SplineViewerGetResolution(WindowHandle viewer);
bool SplineViewerHitTest(WindowHandle viewer, SPLINE_HIT* hit);
bool SplineViewerSetViewRange(WindowHandle viewer, const float* range);
bool SplineViewerGetViewRange(WindowHandle viewer, float* range);
std::int32_t SplineViewerGetBackgroundCount(WindowHandle viewer);
std::int32_t SplineViewerAddBackground(WindowHandle viewer, const curve::Curve* c, bool redraw);
bool SplineViewerRemoveBackground(WindowHandle viewer, std::int32_t index);

}  // namespace wcc
