// animclip: writes a clip set image (blob form) from its text source.
#include <cstdio>
#include <string>

#include "datacompile/writer/image_buffer.h"
#include "tools/animclip/clip_set_builder.h"
#include "tools/animclip/clip_source.h"
#include "tools/host_file/host_file.h"

namespace {

const char kUsage[] =
    "usage: animclip <source.txt> <out.clips>\n"
    "  The source names the bones and channels, then each clip: duration, rate, keys,\n"
    "  raw or quantised, its tracks, channels, root keys and events (see\n"
    "  tools/animclip/clip_source.h).\n";

}  // namespace

// Exits with 0 when done or when help was asked for, 2 for a wrong number of arguments, and 1 when
// reading, parsing, building or writing fails. Each step stops the run at its first failure.
int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "animclip: give one source and one output\n%s", kUsage);
    return 2;
  }
  // Used for both the input and the output, so its error() serves both ends of the run.
  tools::RunFiles run;
  std::string text;
  if (!run.read(argv[1], &text)) {
    std::fprintf(stderr, "animclip: %s\n", run.error().c_str());
    return 1;
  }
  animclip::ClipSetSource source;
  std::string error;
  if (!animclip::parseClipSource(text, &source, &error)) {
    std::fprintf(stderr, "animclip: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::unique_ptr<animclip::BuiltClipSet> set = animclip::buildClipSet(source, &error);
  if (!set) {
    std::fprintf(stderr, "animclip: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  datacompile::ImageBuffer image;
  if (!set->writeBlob(image)) {
    std::fprintf(stderr, "animclip: the image could not be written\n");
    return 1;
  }
  // The output is handed over only here, once the whole image exists, so a bad source never gets
  // as far as the output file. commit() runs only if add() succeeded.
  if (!run.add(argv[2], image.data(), image.size()) || !run.commit()) {
    std::fprintf(stderr, "animclip: %s\n", run.error().c_str());
    return 1;
  }
  return 0;
}
