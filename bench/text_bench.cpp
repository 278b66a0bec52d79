// Lines per second of the preprocessing reader over a setup-like file with
// macros and includes, beside GNU cpp on the same files (spawned; the start of
// a cpp process on an empty file is measured apart).
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fs/drives/system.h"
#include "fs/text/file_text_reader_c.h"

extern char** environ;

namespace {

constexpr int kLines = 10000;

// The files in a fresh temporary folder, made once.
struct SetupFiles {
  SetupFiles() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veltextbench-XXXXXX").string();
    folder = mkdtemp(pattern.data()) ? pattern : std::string();
    std::filesystem::create_directories(folder + "/inc");
    std::ofstream(folder + "/inc/units.h") << "#define METRE 1\n#define SCALE(x) ((x) * 2)\n"
                                              "#define VEC(a, b, c) a, b, c\n";
    std::ofstream(folder + "/inc/car.h") << "#ifndef CAR_H\n#define CAR_H\n#define WHEELS 4\n#endif\n";
    std::ofstream main(folder + "/car.gsf");
    main << "#include \"units.h\"\n#include <car.h>\n";
    int lines = 2;
    for (int i = 0; lines < kLines; ++i) {
      main << "#ifdef WHEELS\n"
           << "Mass" << i << " = SCALE(" << i << ") + METRE\n"
           << "Pos" << i << " = VEC(1, (2 + WHEELS), " << i << ")\n"
           << "#else\nNone\n#endif\n"
           << "Name" << i << " = \"wheel " << i << "\" // comment\n";
      lines += 7;
    }
    main.close();
    std::ofstream(folder + "/empty.gsf");
    path = folder + "/car.gsf";
  }
  ~SetupFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string folder;
  std::string path;
};

SetupFiles& files() {
  static SetupFiles made;
  return made;
}

void BM_PreprocessingReader(benchmark::State& state) {
  const SetupFiles& f = files();
  fs::System::Create(false);
  const char* roots[] = {f.folder.c_str()};
  fs::System::MountDrives(roots);
  std::string include = f.folder + "/inc";
  int delivered = 0;
  for (auto _ : state) {
    fs::FILE_TEXT_READER_C* reader = fs::System::OpenTextReaderC(f.path.c_str(), nullptr);
    reader->AddIncludeDir(include.c_str());
    delivered = 0;
    while (reader->ReadLine(true)) ++delivered;
    benchmark::DoNotOptimize(delivered);
    reader->Close();
  }
  fs::System::Destroy();
  state.SetItemsProcessed(state.iterations() * kLines);
  state.counters["delivered"] = delivered;
}
BENCHMARK(BM_PreprocessingReader)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs cpp on one file to /dev/null and waits for it.
void runCpp(const std::string& file, const std::string& include) {
  std::vector<std::string> args = {"cpp", "-P", "-undef", "-nostdinc", "-I", include, file, "-o", "/dev/null"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "cpp", nullptr, nullptr, argv.data(), environ) != 0) return;
  int status = 0;
  waitpid(pid, &status, 0);
}

void BM_GnuCpp(benchmark::State& state) {
  const SetupFiles& f = files();
  for (auto _ : state) runCpp(f.path, f.folder + "/inc");
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_GnuCpp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GnuCppStart(benchmark::State& state) {
  const SetupFiles& f = files();
  for (auto _ : state) runCpp(f.folder + "/empty.gsf", f.folder + "/inc");
}
BENCHMARK(BM_GnuCppStart)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
