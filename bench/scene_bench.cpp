// Loads a synthetic scene (10,000 sections of 50 types in 10 files) through a
// local-folder mount with a 150 ms budget a step, beside plain pread of the
// same files' bytes. max_step_ms is the longest ProcessYield of the load.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/ornp/hdl_cmd_manager.h"
#include "datamng/data_management.h"
#include "fs/async/driver_host_path.h"
#include "fs/async/mount_table.h"
#include "scene/hdl_import.h"
#include "scene/sbf_loader_fast.h"
#include "fs/tests/temp_dir.h"
#include "tools/scene/scene_writer.h"

namespace {

// Section numbers are passed as 16-bit values starting at 1, so this has to stay below 65,536.
constexpr int kSections = 10000;
constexpr int kFiles = 10;
// A multiple of kFiles, so each file holds sections of just five types: file 3 has types 3, 13,
// 23, 33 and 43.
constexpr int kTypes = 50;

class Taker : public sbf2::HDL_IMPORT {
 public:
  explicit Taker(const std::string& type) : HDL_IMPORT(type.c_str()) {}
  // Reads the first byte of the section so that its data is really touched, then accepts it.
  bool OnDataImport(sbf2::SBF_LOADER_FAST*, std::uint32_t, void* data, fs::FILE_BIN_READER*, std::uint32_t,
                    sbf2::DEBUG_INFO*) override {
    benchmark::DoNotOptimize(*static_cast<char*>(data));
    return true;
  }
};

struct Scene {
  TempDir dir;
  std::vector<std::string> paths;
  Scene() {
    tools::scene::SceneWriter w;
    // Starts at 1 because file 0 is the primary file, written below as scene.sbf.
    for (int f = 1; f < kFiles; ++f) w.addFile("part" + std::to_string(f) + ".dat");
    std::vector<std::uint16_t> all;
    for (int i = 0; i < kSections; ++i) {
      std::uint8_t file = static_cast<std::uint8_t>(i % kFiles);
      std::vector<std::uint16_t> deps;
      // Makes ten chains of 1,000 sections, one per file. For i = 25, section 26 in file 5 depends
      // on section 16, which came from i = 15; the first ten depend on nothing.
      if (i >= kFiles) deps.push_back(static_cast<std::uint16_t>(i + 1 - kFiles));  // the previous one of its file
      all.push_back(w.addSection(tools::scene::SceneSection{"Type" + std::to_string(i % kTypes), 1, file, 0, deps,
                                                            std::vector<std::uint8_t>(256, static_cast<std::uint8_t>(i))}));
    }
    w.setRootDependencies(all);
    std::vector<std::vector<std::uint8_t>> files;
    w.write(&files);
    for (std::size_t j = 0; j < files.size(); ++j) {
      std::string name = j == 0 ? "scene.sbf" : w.fileName(static_cast<std::uint32_t>(j));
      dir.write(name, std::string(files[j].begin(), files[j].end()));
      paths.push_back(dir / name);
    }
  }
};

// Built on first use and shared by both benchmarks, so they read the same files, and the folder
// lasts until the program exits.
const Scene& scene() {
  static const Scene s;
  return s;
}

void BM_SceneLoad(benchmark::State& state) {
  const Scene& s = scene();
  fs::async::MountTable::create();
  ornp::createCmdManagerCollection();
  sbf2::HDL_IMPORT_CLASS::createInstance();
  std::vector<std::unique_ptr<Taker>> takers;
  // One handler per type, in place before the first load; they are cleared further down before the
  // import class instance goes.
  for (int t = 0; t < kTypes; ++t) takers.push_back(std::make_unique<Taker>("Type" + std::to_string(t)));
  fs::async::MountTable::get()->mount(fs::async::win32::createWin32PathDriver(4, s.dir.path().c_str(), false), "/");
  double longest = 0;
  for (auto _ : state) {
    datamng::initialize("", datamng::kGameTableNodes, datamng::kGameCommonPoolSize);
    {
      // The inner block ends the loader's life before datamng::shutdown runs.
      sbf2::SBF_LOADER_FAST handle(0, 0);
      handle.LoadPrimarySBF("scene.sbf");
      std::int32_t r = 1;
      // Results 1 and 2 mean another step is needed, 0 that the scene is loaded. The cap on steps
      // ends a load that never finishes, which is then reported as an error.
      for (int i = 0; i < 100000 && (r == 1 || r == 2); ++i) {
        auto t0 = std::chrono::steady_clock::now();
        r = handle.ProcessYield(150);
        longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      }
      if (r != 0) state.SkipWithError("the scene did not load");
    }
    datamng::shutdown();
  }
  state.counters["max_step_ms"] = longest;
  takers.clear();
  sbf2::HDL_IMPORT_CLASS::destroyInstance();
  ornp::destroyCmdManagerCollection();
  fs::async::MountTable::destroy();
}
BENCHMARK(BM_SceneLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: every file of the set read whole with pread.
void BM_PreadSameBytes(benchmark::State& state) {
  const Scene& s = scene();
  std::vector<char> buffer;
  for (auto _ : state) {
    for (const std::string& p : s.paths) {
      int fd = open(p.c_str(), O_RDONLY);
      off_t size = lseek(fd, 0, SEEK_END);
      // The buffer lives outside the loop and keeps its capacity, so after the largest file no
      // read has to allocate.
      buffer.resize(static_cast<std::size_t>(size));
      // pread is given offset 0 itself, so the seek to the end that found the size needs no seek
      // back.
      benchmark::DoNotOptimize(pread(fd, buffer.data(), buffer.size(), 0));
      close(fd);
    }
  }
}
BENCHMARK(BM_PreadSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
