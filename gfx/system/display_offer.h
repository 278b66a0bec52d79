#pragma once

#include "gfx/system/render_system.h"

// The game's offer of the resolution dialog. The dialog needs the window
// toolkit, which the game does not link: it runs in a program of its own,
// "brakkon2-display" beside the game's executable, that is handed the "RHW"
// options on its command line and answers the chosen ones on its output.
namespace gfx::system {

inline constexpr char kDisplayProgram[] = "brakkon2-display";

// An "RHW" integer option that is missing counts as set.
bool displayOptionSet(const char* name);
// The Shift rule: the dialog is wanted when "ShowShift" is 0 or Shift is held.
bool displayDialogWanted();

// Runs the program with the options that exist ("-option Name=Value") and the
// extra modes ("-mode WxH"). When it ends with 0, the "RHW" options it
// answers, one "Name=Value" a line, are written; other lines are ignored.
// False when it could not run or did not end with 0.
bool runDisplayProgram(const char* program, const RenderSystemParams& params);

// The chooser the game installs: on a display that can show the dialog, when
// a first run or the Shift rule asks for it. Cancel keeps the options.
void offerDisplayDialog(const RenderSystemParams& params);

}  // namespace gfx::system
