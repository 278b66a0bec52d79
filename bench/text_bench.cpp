// Lines per second of the preprocessing reader over a setup-like file with
// macros and includes, beside GNU cpp on the same files (spawned; the start of
// a cpp process on an empty file is measured apart), at 10,000 lines and at
// 200,000, where cpp's start no longer weighs.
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
constexpr int kManyLines = 200000;

// The files in a fresh temporary folder, made once.
struct SetupFiles {
  SetupFiles() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veltextbench-XXXXXX").string();
    folder = mkdtemp(pattern.data()) ? pattern : std::string();
    std::filesystem::create_directories(folder + "/inc");
    std::ofstream(folder + "/inc/units.h") << "#define METRE 1\n#define SCALE(x) ((x) * 2)\n"
                                              "#define VEC(a, b, c) a, b, c\n";
    std::ofstream(folder + "/inc/car.h") << "#ifndef CAR_H\n#define CAR_H\n#define WHEELS 4\n#endif\n";
    write(folder + "/car.gsf", kLines);
    write(folder + "/many.gsf", kManyLines);
    std::ofstream(folder + "/empty.gsf");
  }
  // The main file of about the given number of lines.
  static void write(const std::string& file, int count) {
    std::ofstream main(file);
    main << "#include \"units.h\"\n#include <car.h>\n";
    int lines = 2;
    for (int i = 0; lines < count; ++i) {
      main << "#ifdef WHEELS\n"
           << "Mass" << i << " = SCALE(" << i << ") + METRE\n"
           << "Pos" << i << " = VEC(1, (2 + WHEELS), " << i << ")\n"
           << "#else\nNone\n#endif\n"
           << "Name" << i << " = \"wheel " << i << "\" // comment\n";
      lines += 7;
    }
  }
  std::string path(std::int64_t lines) const { return folder + (lines == kManyLines ? "/many.gsf" : "/car.gsf"); }
  ~SetupFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string folder;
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
  const std::string path = f.path(state.range(0));
  int delivered = 0;
  for (auto _ : state) {
    fs::FILE_TEXT_READER_C* reader = fs::System::OpenTextReaderC(path.c_str(), nullptr);
    reader->AddIncludeDir(include.c_str());
    delivered = 0;
    while (reader->ReadLine(true)) ++delivered;
    benchmark::DoNotOptimize(delivered);
    reader->Close();
  }
  fs::System::Destroy();
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["delivered"] = delivered;
}
BENCHMARK(BM_PreprocessingReader)->Arg(kLines)->Arg(kManyLines)->Unit(benchmark::kMillisecond)->UseRealTime();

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
  const std::string path = f.path(state.range(0));
  for (auto _ : state) runCpp(path, f.folder + "/inc");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GnuCpp)->Arg(kLines)->Arg(kManyLines)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GnuCppStart(benchmark::State& state) {
  const SetupFiles& f = files();
  for (auto _ : state) runCpp(f.folder + "/empty.gsf", f.folder + "/inc");
}
BENCHMARK(BM_GnuCppStart)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
