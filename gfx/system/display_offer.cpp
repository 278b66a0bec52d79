#include "gfx/system/display_offer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/vel/application.h"
#include "app/vels/options.h"
#include "core/vel/output.h"
#include "gfx/system/display_options.h"
#include "platform/window/quit_request.h"
#include "platform/window/window.h"

extern char** environ;

namespace gfx::system {

namespace {

// More than fifteen options ever take.
constexpr std::size_t kMaxAnswer = 4096;
// How often the wait for the program looks for a quit the game was asked for.
constexpr int kQuitCheckMs = 100;

bool knownOption(std::string_view name) {
  for (const char* known : displayOptionNames())
    if (name == known) return true;
  return false;
}

// Writes the answered options: known names with whole integer values only.
void applyAnswer(const std::string& answer) {
  registerDisplayOptions();
  std::size_t at = 0;
  while (at < answer.size()) {
    std::size_t end = answer.find('\n', at);
    if (end == std::string::npos) end = answer.size();
    std::string_view line(answer.data() + at, end - at);
    at = end + 1;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string name(line.substr(0, eq));
    std::string_view text = line.substr(eq + 1);
    std::int32_t value = 0;
    auto [past, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (!knownOption(name) || ec != std::errc() || past != text.data() + text.size()) continue;
    vels::writeIntOption(kDisplayOptionGroup, name.c_str(), value);
  }
}

}  // namespace

bool displayOptionSet(const char* name) {
  std::int32_t value = 0;
  return !vels::getIntOption(kDisplayOptionGroup, name, &value) || value != 0;
}

bool displayDialogWanted() { return !displayOptionSet("ShowShift") || platform::window::isShiftKeyDown(); }

bool runDisplayProgram(const char* program, const RenderSystemParams& params) {
  std::vector<std::string> args{program};
  for (const char* name : displayOptionNames()) {
    std::int32_t value = 0;
    if (!vels::getIntOption(kDisplayOptionGroup, name, &value)) continue;
    args.push_back("-option");
    args.push_back(std::string(name) + "=" + std::to_string(value));
  }
  for (std::uint32_t i = 0; i < params.displayModeCount; ++i) {
    args.push_back("-mode");
    args.push_back(std::to_string(params.displayModes[i].width) + "x" + std::to_string(params.displayModes[i].height));
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The program's input is a pipe the game holds open: it closes when the
  // game ends, however it ends, and the program then ends its dialog.
  int out[2], in[2];
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  if (pipe2(in, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(in[0]);
  if (rc != 0) {
    close(out[0]);
    close(in[1]);
    vel::kernelLog().Print(vel::MSG_WARNING, "The resolution dialog cannot start: ", program, ": ", std::strerror(rc));
    return false;
  }
  std::string answer;
  char buffer[512];
  bool interrupted = false;
  for (;;) {
    pollfd wait{out[0], POLLIN, 0};
    int ready = poll(&wait, 1, kQuitCheckMs);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) {
      // Ctrl+C or SIGTERM while the dialog is up ends the dialog, and the quit
      // stays queued for the game's own loop.
      if (!platform::window::quitRequested()) continue;
      interrupted = true;
      kill(pid, SIGTERM);
      break;
    }
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Past the limit the rest is read and dropped, so the program never blocks on a full pipe.
    if (answer.size() < kMaxAnswer) answer.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  close(in[1]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (interrupted) {
    vel::kernelLog().Print(vel::MSG_INFO, "The resolution dialog ends: the game was asked to quit");
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  if (answer.size() > kMaxAnswer) answer.resize(kMaxAnswer);
  applyAnswer(answer);
  return true;
}

void offerDisplayDialog(const RenderSystemParams& params) {
  // Off-screen and dummy video drivers have no display to show it on.
  const char* driver = platform::window::videoDriverName();
  if (!driver || !std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) return;
  DisplaySettings stored{};
  stored.kind = kFullSettings;
  if (!displayDialogWanted() && readDisplayOptions(&stored)) return;
  const vel::APPLICATION_BASE* app = vel::currentApplicationBase();
  if (!app || !app->ProgramFolder()) return;
  std::string program = std::string(app->ProgramFolder()) + "/" + kDisplayProgram;
  if (access(program.c_str(), X_OK) != 0) {
    vel::kernelLog().Print(vel::MSG_INFO, "No resolution dialog: ", program.c_str(), " is missing");
    return;
  }
  runDisplayProgram(program.c_str(), params);
}

}  // namespace gfx::system
