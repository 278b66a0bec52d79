#pragma once

#include <cstdint>

#include "app/vel/command_line.h"
#include "platform/window/messages.h"

namespace vel {

class AssertDialog;

inline constexpr int kNameCapacity = 128;

// The bottom layer of the application: its names, the process command line,
// the quit flag and the program folder.
class APPLICATION_BASE {
 public:
  APPLICATION_BASE();
  APPLICATION_BASE(const APPLICATION_BASE&) = delete;
  APPLICATION_BASE& operator=(const APPLICATION_BASE&) = delete;
  virtual ~APPLICATION_BASE();

  virtual void ReportFatalError(const char* text);
  [[noreturn]] virtual void Exit(int code);
  virtual void OnQuit() {}

  void SetQuit() {
    quit_ = true;
    OnQuit();
  }
  bool QuitRequested() const { return quit_; }

  const char* Name() const { return name_; }
  const char* BuildStamp() const { return buildStamp_; }
  const char* CompanyName() const { return companyName_; }
  const char* ProgramFolder() const { return programFolder_; }
  COMMAND_LINE* CommandLine() const { return commandLine_; }

 protected:
  char name_[kNameCapacity] = {};
  char buildStamp_[kNameCapacity] = {};
  bool setupDone_ = false;
  COMMAND_LINE* commandLine_ = nullptr;
  char companyName_[kNameCapacity] = "Zendrik Studio";
  bool quit_ = false;
  char* programFolder_ = nullptr;
};

// The host-system layer: the options registry, the command-line object, the
// main window's handle and the fatal-error report.
class APPLICATION : public APPLICATION_BASE {
 public:
  APPLICATION();
  ~APPLICATION() override;

  void ReportFatalError(const char* text) override;
  // Flushes what is buffered and ends the process at once.
  [[noreturn]] void Exit(int code) override;

  // The layer's start and end; each runs once per start.
  void SetupInit(const char* commandLineText);
  void SetupRelease();

  // A failed assertion, answered by the application's assertion dialog (made
  // on first use): true when the caller is to abort.
  bool OnAssert(int level, const char* file, int line, const char* text1, const char* text2);
  void ShowAssertList();

  platform::window::WindowHandle MainWindow() const { return mainWindow_; }
  void SetMainWindow(platform::window::WindowHandle window) { mainWindow_ = window; }

 protected:
  // The folder of the program file, as a block the caller frees; null when unknown.
  char* GetModuleDirectory();

  platform::window::WindowHandle mainWindow_ = 0;

 private:
  AssertDialog* AssertDialogOnFirstUse();

  AssertDialog* assertDialog_ = nullptr;
};

APPLICATION_BASE* currentApplicationBase();
APPLICATION* currentApplication();

}  // namespace vel
