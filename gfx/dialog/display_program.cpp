// "brakkon2-display": the resolution dialog for the game, which links no
// window toolkit. The game hands it the "RHW" options it has
// ("-option Name=Value") and its extra modes ("-mode WxH"); on OK it prints
// every option, one "Name=Value" a line, and ends with 0. Cancel ends with 1,
// and so do SIGINT, SIGTERM and the game ending (its pipe on our input
// closes); 2 when no display can show the dialog or the arguments are wrong.
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "app/vels/options.h"
#include "gfx/device/render_device.h"
#include "gfx/dialog/display_dialog.h"
#include "gfx/system/display_options.h"
#include "platform/gpu/device.h"
#include "platform/ui/interrupt.h"
#include "platform/ui/ui.h"
#include "platform/window/window.h"
#include "setup/toolkit/app_windows.h"

namespace {

using namespace gfx::system;

bool knownOption(std::string_view name) {
  for (const char* known : displayOptionNames())
    if (name == known) return true;
  return false;
}

template <typename T>
bool parseWhole(std::string_view text, T* out) {
  auto [past, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && past == text.data() + text.size();
}

bool takeOption(std::string_view arg) {
  std::size_t eq = arg.find('=');
  if (eq == std::string_view::npos) return false;
  std::string name(arg.substr(0, eq));
  std::int32_t value = 0;
  if (!knownOption(name) || !parseWhole(arg.substr(eq + 1), &value)) return false;
  // Only the options handed over exist: a missing one stays missing.
  vels::addIntOption(kDisplayOptionGroup, name.c_str());
  return vels::writeIntOption(kDisplayOptionGroup, name.c_str(), value) != 0;
}

bool takeMode(std::string_view arg, RenderSystemParams* params) {
  std::size_t x = arg.find('x');
  std::uint32_t width = 0, height = 0;
  if (x == std::string_view::npos || !parseWhole(arg.substr(0, x), &width) || !parseWhole(arg.substr(x + 1), &height))
    return false;
  params->addDisplayMode(width, height);
  return true;
}

int run(int argc, char** argv) {
  // Held back until the dialog's own handlers exist: SDL's would only queue
  // a quit nobody reads.
  sigset_t interrupts;
  sigemptyset(&interrupts);
  sigaddset(&interrupts, SIGINT);
  sigaddset(&interrupts, SIGTERM);
  sigprocmask(SIG_BLOCK, &interrupts, nullptr);
  RenderSystemParams params;
  for (int i = 1; i < argc; ++i) {
    bool ok = i + 1 < argc;
    if (ok && !std::strcmp(argv[i], "-option"))
      ok = takeOption(argv[++i]);
    else if (ok && !std::strcmp(argv[i], "-mode"))
      ok = takeMode(argv[++i], &params);
    else
      ok = false;
    if (!ok) {
      std::fprintf(stderr, "%s: unexpected argument \"%s\"\n", argv[0], argv[i]);
      return 2;
    }
  }
  if (!platform::window::initVideo()) return 2;
  if (!cstl::Singleton<RenderDevice>::create(platform::gpu::createGlSystem())) return 2;
  bool shown = platform::ui::startGtk() && wcc::InitWindowsSystem();
  // The game holds our input open while it runs.
  if (shown) platform::ui::closeOnInterrupt(STDIN_FILENO);
  sigprocmask(SIG_UNBLOCK, &interrupts, nullptr);
  bool chosen = shown && runDisplayDialog(params.displayModes, params.displayModeCount);
  if (chosen) {
    for (const char* name : displayOptionNames()) {
      std::int32_t value = 0;
      if (vels::getIntOption(kDisplayOptionGroup, name, &value)) std::printf("%s=%d\n", name, value);
    }
  }
  if (shown) wcc::ShutdownWindowsSystem();
  RenderDevice::destroy();
  platform::window::shutdownVideo();
  return !shown ? 2 : chosen ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (!vels::createRegistry() || !vels::addOptionGroup(kDisplayOptionGroup)) return 2;
  int rc = run(argc, argv);
  vels::destroyRegistry();
  return rc;
}
