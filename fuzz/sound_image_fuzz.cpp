// Feeds arbitrary bytes to the sound project and sound bank loaders as the
// file "fuzz.img" of a memory driver: each must refuse it or take an image
// whose tables and references its lookups can trust, and unload it again.
#include <cstdint>
#include <string>

#include "core/log/log_tracer.h"
#include "core/mem/allocation.h"
#include "fs/async/mount_table.h"
#include "fs/tests/fake_driver.h"
#include "sound/engine/project.h"
#include "sound/engine/sound_bank.h"

namespace {

class Quiet : public vel::LogTracer {
 public:
  void trace(const vel::LogRecord&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Quiet quiet;
  static const bool ready = (vel::registerLogTracer(&quiet), fs::async::MountTable::create());
  if (!ready) return 0;
  cstl::RefPtr<FakeDriver> driver(new FakeDriver("memory", nullptr, 4, false));
  driver->files["fuzz.img"] = std::string(reinterpret_cast<const char*>(data), size);
  fs::async::MountTable::get()->mount(driver, "/");
  mem::PoolRef pool = mem::getSystemDefaultPool();
  if (sound::engine::Project* project = sound::engine::loadProject("/fuzz.img", pool)) project->unload(pool);
  if (sound::engine::SoundBank* bank = sound::engine::loadSoundBank("/fuzz.img", pool)) bank->unload(pool);
  fs::async::MountTable::get()->unmount("/");
  return 0;
}
