// datapack: packs files into a data file, each as a block of raw bytes named
// by the path given (or by NAME in NAME=FILE).
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/datafile/data_file_writer.h"
#include "tools/host_file/host_file.h"

namespace {

const char kUsage[] =
    "usage: datapack [--kind N] [--align N] <out.dat> [NAME=]FILE...\n"
    "  Packs each FILE as one block of raw bytes named NAME (by default the path as given).\n"
    "  --kind N   the allocator kind of the blocks that follow (default 0)\n"
    "  --align N  their alignment in memory, a power of two up to 4096 (default 16)\n";

// Digits only: strtoul alone would take "-1" or " +4" and wrap a minus round.
bool parseNumber(const char* text, std::uint32_t* out) {
  // This test also turns away an empty string, whose first character is the terminator.
  if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
  char* end = nullptr;
  errno = 0;
  // Base 0 takes "0x10" as 16 and "010" as 8. "08" fails below, because parsing stops at the 8.
  unsigned long v = std::strtoul(text, &end, 0);
  // The explicit limit matters where unsigned long has 64 bits and strtoul reports no overflow for
  // 4294967296. On failure *out keeps its old value.
  if (*end || errno == ERANGE || v > 0xFFFFFFFFul) return false;
  *out = static_cast<std::uint32_t>(v);
  return true;
}

}  // namespace

// Arguments are handled from left to right, and the output is written only after every input has
// been read and the writer has built the whole file. Exit code 2 means a bad command line, 1 a
// failure to read, build or write.
int main(int argc, char** argv) {
  tools::datafile::DataFileWriter writer;
  tools::RunFiles run;
  std::uint32_t kind = 0, alignment = 16;
  const char* out = nullptr;
  int blocks = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--kind" || arg == "--align") {
      std::uint32_t* target = arg == "--kind" ? &kind : &alignment;
      if (i + 1 >= argc || !parseNumber(argv[++i], target)) {
        std::fprintf(stderr, "datapack: %s needs a number from 0 to 4294967295%s%s\n", arg.c_str(),
                     i < argc ? ", not " : "", i < argc ? argv[i] : "");
        return 2;
      }
      // Zero needs its own test, since 0 & (0 - 1) is 0 as well. For 24, 24 & 23 is 16, so it is
      // refused; for 16, 16 & 15 is 0. After --kind this check passes, as alignment still holds a
      // value accepted earlier.
      if (alignment == 0 || (alignment & (alignment - 1)) || alignment > 4096) {
        std::fprintf(stderr, "datapack: --align %s is not a power of two up to 4096\n", argv[i]);
        return 2;
      }
      continue;
    }
    if (!out) {
      out = argv[i];
      continue;
    }
    // Only the first '=' splits, so "a=b=c" packs the file "b=c" under the name "a".
    std::size_t eq = arg.find('=');
    std::string name = eq == std::string::npos ? arg : arg.substr(0, eq);
    std::string path = eq == std::string::npos ? arg : arg.substr(eq + 1);
    tools::datafile::Block block;
    std::string bytes;
    if (!run.read(path, &bytes)) {
      std::fprintf(stderr, "datapack: %s\n", run.error().c_str());
      return 1;
    }
    block.name = name;
    // The block takes the values in force now, so a later --kind or --align leaves it unchanged.
    block.kind = kind;
    block.alignment = alignment;
    block.data.assign(bytes.begin(), bytes.end());
    writer.add(std::move(block));
    ++blocks;
  }
  if (!out || blocks == 0) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::vector<std::uint8_t> file;
  if (!writer.write(&file)) {
    std::fprintf(stderr, "datapack: %s\n", writer.error().c_str());
    return 1;
  }
  if (!run.add(out, file) || !run.commit()) {
    std::fprintf(stderr, "datapack: %s\n", run.error().c_str());
    return 1;
  }
  return 0;
}
