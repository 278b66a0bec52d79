// Feeds arbitrary bytes to the configuration service as a command script of
// the file tree: every line it takes runs as a console command ("Set",
// "SetEx", "Dir" ...), over a fresh options registry and service per input
// and a configuration folder of its own; overlong lines are skipped, never
// cut, and nothing reads past the script.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/game/gprj/config_params.h"
#include "app/ornp/hdl_cmd_manager.h"
#include "app/vel/command_line.h"
#include "app/vels/options.h"
#include "core/log/log_tracer.h"
#include "fs/async/mount_table.h"
#include "fs/drives/system.h"
#include "fs/tests/fake_driver.h"

namespace {

class Quiet : public vel::LogTracer {
 public:
  void trace(const vel::LogRecord&) override {}
};

FakeDriver* gDriver = nullptr;
char gFolder[] = "/tmp/command_script_fuzz.XXXXXX";

void removeFolder() { std::filesystem::remove_all(gFolder); }

bool setUp() {
  // Never destroyed: the shutdown at exit still logs through it.
  static Quiet* quiet = new Quiet;
  vel::registerLogTracer(quiet);
  if (!mkdtemp(gFolder)) return false;
  std::atexit(removeFolder);
  if (!ornp::createCmdManagerCollection() || !fs::System::Create(false)) return false;
  const char* roots[] = {gFolder};
  fs::System::MountDrives(roots);
  gDriver = new FakeDriver("memory", nullptr, 4, false);
  return fs::async::MountTable::get()->mount(cstl::RefPtr<fs::async::Driver>(gDriver), "/");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = setUp();
  if (!ready) return 0;
  gDriver->files["fuzz.orn"] = std::string(reinterpret_cast<const char*>(data), size);
  std::string line = std::string("game -ini ") + gFolder + "/cfg";
  vel::COMMAND_LINE commandLine(line.c_str());
  if (vels::createRegistry() && gprj::CONFIG_PARAMS::create(&commandLine, gFolder))
    gprj::CONFIG_PARAMS::get()->RunScript("/fuzz.orn");
  gprj::CONFIG_PARAMS::destroy();
  vels::destroyRegistry();
  return 0;
}
