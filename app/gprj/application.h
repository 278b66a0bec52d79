#pragma once

#include <cstdint>

#include "app/gprj/application_base.h"
#include "platform/crash/exception_filter.h"

namespace gprj {

class _WND_MESSAGE_TRAP;

// Crash handling chosen on the command line.
enum CrashHandling : std::int32_t { kCrashNone = 0, kCrashSimple = 1, kCrashFull = 2 };

inline constexpr char kMainWindowClass[] = "VEL_GAMES_MAINHWNDCLASS";
inline constexpr int kMainWindowWidth = 640;
inline constexpr int kMainWindowHeight = 480;

// The project layer: the main window with its message trap, and crash handling.
class APPLICATION : public APPLICATION_BASE {
 public:
  APPLICATION();
  ~APPLICATION() override;

  bool InitCpuComponents() override;
  bool InitGameComponents() override;
  void ShutdownCpuComponents() override;
  void ShutdownGameComponents() override;
  void ShowStartupError(const char* text) override;

  bool CreateMainWindow();
  CrashHandling Crash() const { return crash_; }

 protected:
  std::uint16_t iconId_ = 0;
  _WND_MESSAGE_TRAP* trap_ = nullptr;
  CrashHandling crash_ = kCrashNone;
  // The filter the error window replaced, put back at shutdown.
  sys::ExceptionFilter previousFilter_ = nullptr;
};

APPLICATION* currentProject();

inline constexpr char kShownWindowTitle[] = "Brakkon";
inline constexpr char kNoWindowArg[] = "-nowindow";

// Logs a failed start-up step's message beside "%i (Initialization failed)",
// shows both in the error window, then asks the application to quit.
void reportInitError(int code, const char* message = nullptr);
// Titles the main window "Brakkon" and, unless the command line holds
// "-nowindow", shows it; always true.
bool showMainWindow();
void hideMainWindow();

}  // namespace gprj
