#pragma once

#include "setup/toolkit/types.h"

// Dialog units: a quarter of the dialog font's average character width across,
// an eighth of its line height down.
namespace wcc {

// a * b / c rounded half away from zero; -1 when c is 0.
int mulDiv(int a, int b, int c);

struct DIALOG_BASE {
  int width = 0;   // average width of A-Z and a-z, pixels
  int height = 0;  // line height, pixels
};

DIALOG_BASE DialogBase();
// Converts a rectangle in dialog units of that base to pixels.
RECT MapDialogRect(const DIALOG_BASE& base, const RECT& units);
// Pixels to dialog units, rounded the same way.
int PixelsToDialogUnitsX(const DIALOG_BASE& base, int pixels);
int PixelsToDialogUnitsY(const DIALOG_BASE& base, int pixels);

}  // namespace wcc
