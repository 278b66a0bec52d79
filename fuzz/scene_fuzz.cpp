// Feeds arbitrary bytes to the scene loader as the primary file "fuzz.sbf" of
// a memory driver, beside a dependency file "dep.dat" of fixed bytes: the
// loader must load or refuse the scene, then unload it, never reading or
// writing outside what it was given and never stepping without end.
#include <cstdint>
#include <string>

#include "datamng/data_management.h"
#include "core/log/log_tracer.h"
#include "fs/async/mount_table.h"
#include "scene/hdl_import.h"
#include "scene/sbf_loader_fast.h"
#include "fs/streams/file_bin_reader.h"
#include "fs/tests/fake_driver.h"

namespace {

constexpr std::uint32_t kNames = 64;
constexpr int kSteps = 64;

class Quiet : public vel::LogTracer {
 public:
  void trace(const vel::LogRecord&) override {}
};

// Reads every byte of its section, so a window outside the file shows.
class Touch : public sbf2::HDL_IMPORT {
 public:
  explicit Touch(const char* type) : HDL_IMPORT(type) {}
  bool OnDataImport(sbf2::SBF_LOADER_FAST*, std::uint32_t, void*, fs::FILE_BIN_READER* reader, std::uint32_t,
                    sbf2::DEBUG_INFO*) override {
    std::uint8_t byte = 0;
    while (reader->Read(&byte, 1) == 1) sum += byte;
    return true;
  }
  std::uint32_t sum = 0;
};

void steps(sbf2::SBF_LOADER_FAST& h) {
  for (int i = 0; i < kSteps; ++i) {
    std::int32_t r = h.ProcessYield(5);
    if (r != 1 && r != 2) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Quiet quiet;
  static const bool ready = (vel::registerLogTracer(&quiet), fs::async::MountTable::create()) &&
                            sbf2::HDL_IMPORT_CLASS::createInstance();
  static Touch mesh("Mesh"), texture("Texture");
  if (!ready || !datamng::initialize("", kNames, datamng::kGameCommonPoolSize)) return 0;
  cstl::RefPtr<FakeDriver> driver(new FakeDriver("memory", nullptr, 8, false));
  driver->files["fuzz.sbf"] = std::string(reinterpret_cast<const char*>(data), size);
  driver->files["dep.dat"] = std::string(256, '\x5a');
  fs::async::MountTable::get()->mount(driver, "/");
  {
    sbf2::SBF_LOADER_FAST handle(0, 0);
    handle.setStrict(size % 2 == 0);
    if (handle.LoadPrimarySBF("fuzz.sbf") == 1) {
      steps(handle);
      handle.UnLoadSBFFile(1);
      steps(handle);
      handle.LoadSBFFile(1);
      steps(handle);
      for (int i = 0; i < 4 && handle.UnloadPrimarySBF() == 1 && handle.loaderState() != 6; ++i) {
      }
      steps(handle);
    }
  }
  datamng::shutdown();
  fs::async::MountTable::get()->unmount("/");
  return 0;
}
