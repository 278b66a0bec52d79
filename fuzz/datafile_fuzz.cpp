// Feeds arbitrary bytes to the data-file loader as the file "fuzz.dat" of a
// memory driver, beside a small file it may refer to: the loader must load
// or refuse the file, never read or write outside what it was given.
#include <cstdint>
#include <string>

#include "core/datamng/async_file_loader.h"
#include "core/datamng/data_management.h"
#include "core/log/log_tracer.h"
#include "datafile_types.h"
#include "fs/async/mount_table.h"
#include "fs/tests/fake_driver.h"

namespace {

// Few names, so a full table is met too.
constexpr std::uint32_t kNames = 64;

// Keeps the refusals off standard error.
class Quiet : public vel::LogTracer {
 public:
  void trace(const vel::LogRecord&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Quiet quiet;
  static const bool ready = (vel::registerLogTracer(&quiet), fs::async::MountTable::create());
  if (!ready || !datamng::initialize("", kNames, datamng::kGameCommonPoolSize)) return 0;
  cstl::RefPtr<FakeDriver> driver(new FakeDriver("memory", nullptr, 8, false));
  driver->files["fuzz.dat"] = std::string(reinterpret_cast<const char*>(data), size);
  driver->files["ref.dat"] = "raw bytes of a plain file";
  fs::async::MountTable::get()->mount(driver, "/");
  {
    datamng::AsyncFileLoader loader("fuzz.dat", true, true);
    loader.loadSync();
    datamng::AsyncFileLoader plain("ref.dat", true, true, nullptr, datamng::AsyncFileLoader::Form::kPlainFile);
    plain.loadSync();
  }
  datamng::shutdown();
  fs::async::MountTable::get()->unmount("/");
  return 0;
}
