#pragma once

#include <cstdint>

#include "setup/toolkit/types.h"

// Ties a window's client area to a rectangle of a two-dimensional world, with
// a scale and an offset per axis, and keeps its scroll bars in step.
namespace wcc {

struct FPOINT {
  float x = 0.0f;
  float y = 0.0f;
};

struct VIEW_MAPPING {
  enum FLAGS : std::int32_t {
    kCentreX = 0x2,
    kCentreY = 0x4,
    kFloat = 0x8,
    kIndependentFit = 0x10,
    kKeepBars = 0x20,
    kFlatBars = 0x40,
    kFitUseX = 0x100,
    kFitUseY = 0x200
  };
  enum PAN : std::int32_t { kPanning = 0x1000, kPanMoved = 0x2000 };

  WindowHandle window = 0;
  RECT client;
  // The world range and the offsets: floats in float mode, else whole numbers.
  float x1 = 0, y1 = 0, x2 = 1, y2 = 1;
  float offsetX = 0, offsetY = 0;
  float scaleX = 1, scaleY = 1;
  std::int32_t lineX = 1, lineY = 1;
  float zoomX = 2, zoomY = 2;
  std::int32_t flags = 0;
  std::int32_t pan = 0;
  POINT panStart, panLast;
};

void ViewInit(WindowHandle window, VIEW_MAPPING* m, std::int32_t flags);
void ViewUpdateScrollBars(WindowHandle window, VIEW_MAPPING* m, const RECT* rect);
void ViewSetRange(WindowHandle window, VIEW_MAPPING* m, float x1, float y1, float x2, float y2);
void ViewSetRangeInt(WindowHandle window, VIEW_MAPPING* m, int x1, int y1, int x2, int y2);
bool ViewWorldToScreen(const VIEW_MAPPING* m, const FPOINT& world, FPOINT* screen);
bool ViewScreenToWorld(const VIEW_MAPPING* m, const FPOINT& screen, FPOINT* world);
bool ViewWorldToScreenInt(const VIEW_MAPPING* m, const POINT& world, POINT* screen);
bool ViewScreenToWorldInt(const VIEW_MAPPING* m, const POINT& screen, POINT* world);
// The request in the low word of the code, a thumb position in the high word;
// answers the distance scrolled in pixels.
int ViewHScroll(WindowHandle window, VIEW_MAPPING* m, std::uint32_t code, const RECT* rect);
int ViewVScroll(WindowHandle window, VIEW_MAPPING* m, std::uint32_t code, const RECT* rect);
void ViewZoomAt(WindowHandle window, VIEW_MAPPING* m, float scaleX, float scaleY, const POINT* point);
void ViewZoomIn(WindowHandle window, VIEW_MAPPING* m, const POINT* point);
void ViewZoomOut(WindowHandle window, VIEW_MAPPING* m, const POINT* point);
// False for a rectangle narrower or lower than 1e-5.
bool ViewFitRange(WindowHandle window, VIEW_MAPPING* m, float x1, float y1, float x2, float y2);
bool ViewFitRangeUniform(WindowHandle window, VIEW_MAPPING* m, float x1, float y1, float x2, float y2);
bool ViewZoomToScreenRect(WindowHandle window, VIEW_MAPPING* m, const RECT& screen);
bool ViewFitRangeToRect(WindowHandle window, VIEW_MAPPING* m, const RECT& screen);
void ViewScrollIntoView(WindowHandle window, VIEW_MAPPING* m, const RECT& world);
void ViewScrollIntoViewF(WindowHandle window, VIEW_MAPPING* m, float x1, float y1, float x2, float y2);
void ViewBeginPan(WindowHandle window, VIEW_MAPPING* m, const POINT& point);
int ViewPan(WindowHandle window, VIEW_MAPPING* m, const POINT& point, const RECT* rect);
bool ViewEndPan(WindowHandle window, VIEW_MAPPING* m);
void ViewCancelPan(VIEW_MAPPING* m);

}  // namespace wcc
