// navbuild: builds a level's navigation data from its text sources and
// writes the "NavMesh" section (version 239) for the level's sbfpack manifest.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tools/host_file/host_file.h"
#include "tools/navbuild/nav_build.h"
#include "tools/navbuild/obj_walkable.h"

namespace {

const char kUsage[] =
    "usage: navbuild [--check] [--threads N] [--obj <walkable.obj>] <source.nav> <out.section>\n"
    "  Builds the navigation and visibility graphs from the walkable polygons and\n"
    "  obstacles of source.nav and writes them as a \"NavMesh\" section.\n"
    "  --obj    also takes the upward faces of walkable.obj as walkable polygons\n"
    "  --check  loads the section back and runs random path queries per class,\n"
    "           failing on any that finds no path\n"
    "  --threads how many threads build the visibility graph (default: one a\n"
    "           processor); the section is the same whatever the count\n";

// Counted per radius class, not per run: with three classes, --check draws up to 600 pairs.
constexpr int kCheckQueries = 200;
constexpr unsigned long kMostThreads = 256;

}  // namespace

// Exits with 0 on success or --help, 1 when a read, build, check or write fails, and 2 on bad
// arguments. The output is added and committed only after the other steps have passed, so a failed
// check writes no section.
int main(int argc, char** argv) {
  bool check = false;
  // hardware_concurrency() may return 0 when the count is unknown; the max keeps at least one
  // thread.
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::string in, out, obj;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--check") {
      check = true;
    } else if (arg == "--threads" && i + 1 < argc) {
      char* end = nullptr;
      unsigned long n = std::strtoul(argv[++i], &end, 10);
      // strtoul leaves end at the first character it cannot use, so "8x" stops on the x and is
      // refused. "-1" wraps to a huge value above the limit, and an empty argument gives 0.
      if (*end != '\0' || n < 1 || n > kMostThreads) {
        std::fputs(kUsage, stderr);
        return 2;
      }
      threads = static_cast<unsigned>(n);
    } else if (arg == "--obj" && i + 1 < argc) {
      obj = argv[++i];
    } else if (in.empty()) {
      in = arg;
    } else if (out.empty()) {
      out = arg;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  // out is filled only after in, so this one test covers both missing paths.
  if (out.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  tools::navbuild::NavSource source;
  tools::RunFiles run;
  std::string text, error;
  // The OBJ must go in before parse() appends to the same source. If it brings 100 points, the
  // first "point" line becomes number 100.
  if (!obj.empty()) {
    if (!run.read(obj, &text)) {
      std::fprintf(stderr, "navbuild: %s\n", run.error().c_str());
      return 1;
    }
    if (!tools::navbuild::readWalkableObj(text, obj, &source, &error)) {
      std::fprintf(stderr, "navbuild: %s\n", error.c_str());
      return 1;
    }
  }
  if (!run.read(in, &text)) {
    std::fprintf(stderr, "navbuild: %s\n", run.error().c_str());
    return 1;
  }
  if (!source.parse(text, in, &error)) {
    std::fprintf(stderr, "navbuild: %s\n", error.c_str());
    return 1;
  }
  // Warnings do not stop the build or change the exit code.
  for (const std::string& warning : source.sharedEdgeWarnings()) std::fprintf(stderr, "navbuild: %s\n", warning.c_str());
  tools::navbuild::NavBuild build;
  datacompile::ImageBuffer section;
  // The chain stops at the first failure: write() needs the graphs from build(), and
  // checkSection() needs the bytes from write().
  if (!build.build(source, &error, threads) || !build.write(&section, &error) ||
      (check && !tools::navbuild::checkSection(section, 63, kCheckQueries, &error))) {
    std::fprintf(stderr, "navbuild: %s: %s\n", in.c_str(), error.c_str());
    return 1;
  }
  if (!run.add(out, section.data(), section.size()) || !run.commit()) {
    std::fprintf(stderr, "navbuild: %s\n", run.error().c_str());
    return 1;
  }
  return 0;
}
