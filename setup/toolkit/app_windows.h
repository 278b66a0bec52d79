#pragma once

#include "setup/toolkit/types.h"

// The application's side of the tool windows: its title (the caption of every
// message box), its program folder, the main window that owns dialogs, its two
// fonts and the wait cursor. The game's executable never starts these.
namespace wcc {

// Takes the title and the program folder from the application object when
// there is one, and registers the toolkit's window classes.
bool InitWindowsSystem();
void ShutdownWindowsSystem();

const char* AppTitle();
void SetAppTitle(const char* title);
// Null when the application has none.
const char* AppProgramFolder();
WindowHandle AppMainWindow();
void SetAppMainWindow(WindowHandle window);
// Made from the desktop's fonts: the controls' font and the small-caption one.
platform::ui::FontRole AppUiFont();
platform::ui::FontRole AppSmallCaptionFont();

// Shows the wait cursor while a long operation runs.
void AppBeginWaitCursor();
void AppEndWaitCursor();

}  // namespace wcc
