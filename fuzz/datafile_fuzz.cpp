// Feeds arbitrary bytes to the data-file loader as the file "fuzz.dat" of a
// memory driver, beside a small data file it may refer to: the loader must
// load or refuse the file, never read or write outside what it was given.
#include <cstdint>
#include <string>
#include <vector>

#include "datamng/async_file_loader.h"
#include "datamng/data_management.h"
#include "core/log/log_tracer.h"
#include "datafile_types.h"
#include "fs/async/mount_table.h"
#include "fs/tests/fake_driver.h"
#include "tools/datafile/data_file_writer.h"

namespace {

// Few names, so a full table is met too.
constexpr std::uint32_t kNames = 64;

std::string referencedFile() {
  tools::datafile::DataFileWriter w;
  w.addRaw("ref.dat", "raw bytes of the referenced block");
  std::vector<std::uint8_t> bytes;
  w.write(&bytes);
  return std::string(bytes.begin(), bytes.end());
}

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
  static const std::string referenced = referencedFile();
  driver->files["ref.dat"] = referenced;
  driver->files["plain.sbf"] = std::string(reinterpret_cast<const char*>(data), size);
  fs::async::MountTable::get()->mount(driver, "/");
  {
    datamng::AsyncFileLoader loader("fuzz.dat", true, true);
    loader.loadSync();
    datamng::AsyncFileLoader plain("plain.sbf", true, true, nullptr, datamng::AsyncFileLoader::Form::kPlainFile);
    plain.loadSync();
  }
  datamng::shutdown();
  fs::async::MountTable::get()->unmount("/");
  return 0;
}
