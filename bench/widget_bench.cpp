// The widget factory's per-frame reload check of 50 listed UI files, each
// asked for its time stamp through the host drive, beside 50 plain stat(2)
// calls on the same files.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/vels/options.h"
#include "fs/drives/system.h"
#include "fs/tests/temp_dir.h"
#include "gui/widget/widget_factory.h"

namespace {

constexpr int kFiles = 50;

// Writes the UI files and the list that names them, so both benchmarks work on the same kind of
// set: for i = 7, menu7.ui defines the widget Menu7 and the list maps Menu7 to that file's path.
struct ListedFiles {
  ListedFiles() {
    std::string list = "<WidgetProtoList>";
    for (int i = 0; i < kFiles; ++i) {
      std::string name = "menu" + std::to_string(i) + ".ui";
      dir.write(name, "<ui><widget class=\"QMainWindow\" name=\"Menu" + std::to_string(i) +
                          "\"><widget class=\"QWidget\" name=\"Item\"/></widget></ui>");
      paths.push_back(dir / name);
      list += "<WidgetProto name=\"Menu" + std::to_string(i) + "\">" + paths.back() + "</WidgetProto>";
    }
    // Written last, when the list holds the paths of all the files.
    dir.write("list.xml", list + "</WidgetProtoList>");
  }
  TempDir dir;
  std::vector<std::string> paths;
};

void BM_FactoryReloadCheck(benchmark::State& state) {
  ListedFiles files;
  // Registry, file system and factory are set up in this order and taken down in reverse; the list
  // is loaded before timing starts.
  vels::createRegistry();
  fs::System::Create(false);
  const char* roots[] = {files.dir.path().c_str()};
  fs::System::MountDrives(roots);
  widget::gui::WidgetFactory::create();
  // After an error the timed loop runs no iterations, but control still reaches the teardown
  // below.
  if (!widget::gui::WidgetFactory::get()->LoadProtos((files.dir / "list.xml").c_str())) state.SkipWithError("no list");
  for (auto _ : state) widget::gui::WidgetFactory::get()->OnTimer(0.016f);
  state.counters["files"] = kFiles;
  widget::gui::WidgetFactory::destroy();
  fs::System::Destroy();
  vels::destroyRegistry();
}
BENCHMARK(BM_FactoryReloadCheck)->Unit(benchmark::kMicrosecond);

void BM_PlainStat(benchmark::State& state) {
  ListedFiles files;
  // One iteration covers all fifty files, so its time stands beside one timer call of the factory.
  for (auto _ : state)
    for (const std::string& path : files.paths) {
      struct stat info{};
      benchmark::DoNotOptimize(stat(path.c_str(), &info));
      benchmark::DoNotOptimize(info.st_mtim);
    }
  state.counters["files"] = kFiles;
}
BENCHMARK(BM_PlainStat)->Unit(benchmark::kMicrosecond);

}  // namespace
