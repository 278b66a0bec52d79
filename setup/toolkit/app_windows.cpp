/*
 * Holds the application-wide window state in one struct and registers the two custom window
 * classes. InitWindowsSystem takes title and folder from the current application, if there is one;
 * the getters work before it too, with empty or zero values.
 */
#include "setup/toolkit/app_windows.h"

#include <string>

#include "app/vel/application.h"
#include "setup/toolkit/color_rect.h"
#include "setup/toolkit/static_ex.h"

namespace wcc {
namespace {

struct AppWindows {
  std::string title;
  std::string programFolder;
  bool hasProgramFolder = false;
  WindowHandle mainWindow = 0;
  int waitDepth = 0;
};

AppWindows& app() {
  static AppWindows a;
  return a;
}

}  // namespace

bool InitWindowsSystem() {
  if (vel::APPLICATION_BASE* base = vel::currentApplicationBase()) {
    app().title = base->Name();
    app().hasProgramFolder = base->ProgramFolder() != nullptr;
    app().programFolder = app().hasProgramFolder ? base->ProgramFolder() : "";
  }
  // Both are tried before the results are joined, so one failure does not skip the other class.
  bool group = RegisterStaticExClass();
  bool swatch = RegisterColorRectClass();
  return group && swatch;
}

void ShutdownWindowsSystem() {
  UnregisterStaticExClass();
  UnregisterColorRectClass();
}

const char* AppTitle() { return app().title.c_str(); }
void SetAppTitle(const char* title) { app().title = title ? title : ""; }
const char* AppProgramFolder() { return app().hasProgramFolder ? app().programFolder.c_str() : nullptr; }
// A window that is gone reads as 0, though the stored handle stays.
WindowHandle AppMainWindow() { return platform::ui::exists(app().mainWindow) ? app().mainWindow : 0; }
void SetAppMainWindow(WindowHandle window) { app().mainWindow = window; }
platform::ui::FontRole AppUiFont() { return platform::ui::FontRole::Ui; }
platform::ui::FontRole AppSmallCaptionFont() { return platform::ui::FontRole::SmallCaption; }

void AppBeginWaitCursor() {
  // Calls nest: only the outermost pair touches the cursor.
  if (app().waitDepth++ == 0) platform::ui::setWaitCursor(true);
}

void AppEndWaitCursor() {
  // A surplus end is ignored, so the depth cannot go below zero.
  if (app().waitDepth == 0) return;
  if (--app().waitDepth == 0) platform::ui::setWaitCursor(false);
}

}  // namespace wcc
