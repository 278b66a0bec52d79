// moviec: compiles a movie description into a `.dswf` data file, or into the
// sections of a level's flash viewer.
//   moviec [--name BLOCK] <description> <output.dswf>
//   moviec --scene <description> <movie.section> <viewer.section>
// The file holds one image block, named BLOCK ("dswf/NAME.dswf" by default,
// NAME the output's file name without its extension). The scene form writes
// the bytes of a "FlashMovie" section (version 1) and of the "FlashViewer"
// section (version 1) that follows it, and prints the byte of the viewer's
// slot that takes the movie section's reference ("ref=AT" for sbfpack). The
// description's lines are listed in tools/moviec/movie_source.h.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fs/drives/system.h"
#include "tools/host_file/host_file.h"
#include "tools/moviec/movie_builder.h"
#include "tools/moviec/movie_source.h"

namespace {

struct Arguments {
  bool scene = false;
  std::string blockName;
  std::string description;
  std::vector<std::string> outputs;
};

bool parse(int argc, char** argv, Arguments* out) {
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "--scene") == 0) {
    out->scene = true;
    first = 2;
  } else if (argc > 2 && std::strcmp(argv[1], "--name") == 0) {
    out->blockName = argv[2];
    first = 3;
  }
  if (argc - first != (out->scene ? 3 : 2)) return false;
  out->description = argv[first];
  out->outputs.assign(argv + first + 1, argv + argc);
  if (!out->scene && out->blockName.empty())
    out->blockName = "dswf/" + std::filesystem::path(out->outputs[0]).stem().string() + ".dswf";
  return true;
}

// The outputs' bytes, in the order of the arguments.
bool compile(const Arguments& args, const moviec::BuiltMovie& movie, std::vector<std::vector<std::uint8_t>>* files,
             std::string* note, std::string* error) {
  if (args.scene) {
    moviec::ViewerSections sections;
    if (!moviec::viewerSections(movie, &sections, error)) return false;
    *note = "ref=" + std::to_string(sections.slotAt) + "\n";
    files->push_back(std::move(sections.movie));
    files->push_back(std::move(sections.viewer));
    return true;
  }
  std::vector<std::uint8_t> bytes;
  if (!moviec::movieFile(movie, args.blockName, &bytes, error)) return false;
  files->push_back(std::move(bytes));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  if (!parse(argc, argv, &args)) {
    std::fprintf(stderr,
                 "usage: moviec [--name BLOCK] <description> <output.dswf>\n"
                 "       moviec --scene <description> <movie.section> <viewer.section>\n");
    return 2;
  }
  const char* roots[] = {"/"};
  if (!fs::System::Create(false)) {
    std::fprintf(stderr, "moviec: the file system cannot start\n");
    return 1;
  }
  fs::System::MountDrives(roots);
  moviec::Problems problems;
  moviec::MovieSource source;
  std::string note;
  bool ok = false;
  {
    moviec::BuiltMovie movie;
    std::vector<std::vector<std::uint8_t>> files;
    std::string error;
    ok = moviec::readMovieSource(args.description, &source, &problems) && moviec::buildMovie(source, &movie, &problems) &&
         compile(args, movie, &files, &note, &error);
    tools::RunFiles run;
    run.addInput(args.description);
    for (std::size_t i = 0; ok && i < files.size(); ++i) ok = run.add(args.outputs[i], files[i]);
    if (ok) ok = run.commit();
    if (!error.empty())
      problems.add(error);
    else if (!ok && !run.error().empty())
      problems.add(run.error());
  }
  fs::System::Destroy();
  if (ok) std::fputs(note.c_str(), stdout);
  return ok ? 0 : 1;
}
