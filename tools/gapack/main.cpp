// gapack: packs a folder into a game archive.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "tools/archive/archive_writer.h"
#include "tools/archive/encoding_names.h"
#include "tools/archive/folder_packer.h"
#include "tools/host_file/host_file.h"

namespace {

using namespace tools::archive;

constexpr const char* kUsage =
    "usage: gapack [options] <folder> <out.ga>\n"
    "  --block-size N   decoded bytes per block (default 65536)\n"
    "  --unit N         stored blocks are read in multiples of N bytes (default 512)\n"
    "  --decoder NAME   copy, rle, dict-var or dict-fixed\n"
    "  --filter NAME    invert, swap, reverse or xor:HEX; repeat for a chain, applied in order on reading\n"
    "  --match GLOB     the --decoder and --filter options after it apply to the files whose path\n"
    "                   in the archive matches (case ignored, '*' crosses folders); before the\n"
    "                   first --match they apply to every other file. The first match wins; a\n"
    "                   rule starts with the default decoder and no filters.\n";

// A null problem prints the usage alone, as for --help. The result, 2, is the exit code for a bad
// command line; failures in packing or writing exit with 1.
int usage(const char* problem) {
  if (problem) std::fprintf(stderr, "gapack: %s\n", problem);
  std::fputs(kUsage, stderr);
  return 2;
}

// Whether the output would land inside the folder being packed, where the
// next run would pack it again.
bool insideFolder(const std::string& output, const std::string& folder) {
  std::error_code ec;
  std::filesystem::path out(output);
  // The output need not exist yet, and canonical fails on a missing path, so its folder is
  // resolved instead. A bare "out.ga" has no parent and stands for the current folder.
  std::filesystem::path parent = out.parent_path().empty() ? std::filesystem::path(".") : out.parent_path();
  // The closing slash keeps the prefix test to whole folder names: "/data/game2/" doesn't begin
  // with "/data/game/".
  std::string where = std::filesystem::canonical(parent, ec).string() + "/";
  std::string packed = std::filesystem::canonical(folder, ec).string() + "/";
  return !ec && where.compare(0, packed.size(), packed) == 0;
}

bool parseSize(const char* text, std::uint32_t* out) {
  char* end = nullptr;
  unsigned long v = std::strtoul(text, &end, 10);
  // Refuses an empty text, trailing characters ("512k" stops at the k), zero, and values over 32
  // bits. The target is left untouched then.
  if (!*text || *end || v == 0 || v > 0xFFFFFFFFul) return false;
  *out = static_cast<std::uint32_t>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  PackOptions options;
  // Points at the encoding that --decoder and --filter change: the defaults until the first
  // --match, then the newest rule's.
  Encoding* current = &options.defaults;
  const char* positional[2] = {nullptr, nullptr};
  int positionals = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool hasValue = i + 1 < argc;
    // The comma discards usage's 2, so asking for help exits with 0.
    if (arg == "--help" || arg == "-h") return usage(nullptr), 0;
    if (arg == "--block-size" || arg == "--unit") {
      std::uint32_t* target = arg == "--unit" ? &options.writer.blockUnit : &options.writer.blockSize;
      // hasValue is tested before the index moves on, so argv is never read past its last
      // argument.
      if (!hasValue || !parseSize(argv[++i], target)) return usage(("bad value for " + arg).c_str());
    } else if (arg == "--decoder") {
      if (!hasValue || !parseDecoder(argv[++i], &current->decoder)) return usage("unknown decoder");
    } else if (arg == "--filter") {
      FilterSpec f;
      if (!hasValue || !parseFilter(argv[++i], &f)) return usage("unknown filter");
      current->filters.push_back(f);
    } else if (arg == "--match") {
      if (!hasValue) return usage("--match needs a pattern");
      // The rule copies the default decoder as it stands now but none of the default filters.
      options.rules.push_back({argv[++i], Encoding{options.defaults.decoder, {}}});
      // Taken anew for each rule, because push_back may move the earlier rules in memory.
      current = &options.rules.back().encoding;
    } else if (arg.rfind("--", 0) == 0) {
      // Comes after the known options, so only unrecognized ones get here. A word with a single
      // dash, other than -h, is taken as a path.
      return usage(("unknown option " + arg).c_str());
    } else {
      if (positionals == 2) return usage("too many arguments");
      positional[positionals++] = argv[i];
    }
  }
  if (positionals != 2) return usage("a folder and an output file are needed");
  // Checked before any file is read or written.
  if (insideFolder(positional[1], positional[0])) {
    std::fprintf(stderr, "gapack: %s lies inside the folder %s, which it would be packed with\n", positional[1],
                 positional[0]);
    return 1;
  }
  ArchiveWriter writer(options.writer);
  std::string error;
  std::vector<std::string> skipped;
  bool packed = false;
  try {
    packed = packFolder(positional[0], options, &writer, &error, &skipped);
    // Skipped files are listed even when the packing failed.
    for (const std::string& line : skipped) std::fprintf(stderr, "gapack: skipped %s\n", line.c_str());
    std::vector<std::uint8_t> bytes;
    // Each step runs only if the one before succeeded, so no output is written for a failed pack.
    packed = packed && writer.write(&bytes);
    tools::RunFiles run;
    if (packed && (!run.add(positional[1], bytes) || !run.commit())) {
      error = run.error();
      packed = false;
    }
  } catch (const std::bad_alloc&) {
    error = "out of memory";
  }
  if (!packed) {
    // The writer keeps its own message, which is used when no other step left one.
    std::fprintf(stderr, "gapack: %s\n", error.empty() ? writer.error().c_str() : error.c_str());
    return 1;
  }
  std::printf("gapack: %zu files from %s into %s\n", writer.fileCount(), positional[0], positional[1]);
  return 0;
}
