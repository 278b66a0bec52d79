// moviec: compiles a movie description into a `.dswf` data file.
//   moviec [--name BLOCK] <description> <output.dswf>
// The file holds one image block, named BLOCK ("dswf/NAME.dswf" by default,
// NAME the output's file name without its extension). The description's
// lines are listed in tools/moviec/movie_source.h.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fs/drives/system.h"
#include "tools/host_file/host_file.h"
#include "tools/moviec/movie_builder.h"
#include "tools/moviec/movie_source.h"

int main(int argc, char** argv) {
  std::string blockName;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--name") == 0) {
    blockName = argv[2];
    first = 3;
  }
  if (argc - first != 2) {
    std::fprintf(stderr, "usage: moviec [--name BLOCK] <description> <output.dswf>\n");
    return 2;
  }
  std::string output = argv[first + 1];
  if (blockName.empty()) blockName = "dswf/" + std::filesystem::path(output).stem().string() + ".dswf";
  const char* roots[] = {"/"};
  if (!fs::System::Create(false)) {
    std::fprintf(stderr, "moviec: the file system cannot start\n");
    return 1;
  }
  fs::System::MountDrives(roots);
  moviec::Problems problems;
  moviec::MovieSource source;
  bool ok = false;
  {
    moviec::BuiltMovie movie;
    tools::datafile::DataFileWriter out;
    std::string error;
    ok = moviec::readMovieSource(argv[first], &source, &problems) && moviec::buildMovie(source, &movie, &problems);
    tools::datafile::Block block;
    ok = ok && moviec::movieBlock(movie, blockName, &block, &error);
    if (ok) out.add(std::move(block));
    std::vector<std::uint8_t> bytes;
    tools::RunFiles run;
    run.addInput(argv[first]);
    if (ok && !out.write(&bytes)) {
      problems.add(output + ": " + out.error());
      ok = false;
    } else if (ok && (!run.add(output, bytes) || !run.commit())) {
      problems.add(run.error());
      ok = false;
    } else if (!error.empty()) {
      problems.add(error);
    }
  }
  fs::System::Destroy();
  return ok ? 0 : 1;
}
