// datapack: packs files into a data file, each as a block of raw bytes named
// by the path given (or by NAME in NAME=FILE).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/datafile/data_file_writer.h"

namespace {

const char kUsage[] =
    "usage: datapack [--kind N] [--align N] <out.dat> [NAME=]FILE...\n"
    "  Packs each FILE as one block of raw bytes named NAME (by default the path as given).\n"
    "  --kind N   the allocator kind of the blocks that follow (default 0)\n"
    "  --align N  their alignment in memory, a power of two up to 4096 (default 16)\n";

bool parseNumber(const char* text, std::uint32_t* out) {
  char* end = nullptr;
  unsigned long v = std::strtoul(text, &end, 0);
  if (!*text || *end || v > 0xFFFFFFFFul) return false;
  *out = static_cast<std::uint32_t>(v);
  return true;
}

bool readHostFile(const std::string& path, std::string* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

}  // namespace

int main(int argc, char** argv) {
  tools::datafile::DataFileWriter writer;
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
        std::fprintf(stderr, "datapack: %s needs a number\n", arg.c_str());
        return 2;
      }
      if (alignment == 0 || (alignment & (alignment - 1)) || alignment > 4096) {
        std::fprintf(stderr, "datapack: alignment %u is not a power of two up to 4096\n", alignment);
        return 2;
      }
      continue;
    }
    if (!out) {
      out = argv[i];
      continue;
    }
    std::size_t eq = arg.find('=');
    std::string name = eq == std::string::npos ? arg : arg.substr(0, eq);
    std::string path = eq == std::string::npos ? arg : arg.substr(eq + 1);
    tools::datafile::Block block;
    std::string bytes;
    if (!readHostFile(path, &bytes)) {
      std::fprintf(stderr, "datapack: cannot read %s\n", path.c_str());
      return 1;
    }
    block.name = name;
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
  if (!writer.writeFile(out)) {
    std::fprintf(stderr, "datapack: %s\n", writer.error().c_str());
    return 1;
  }
  return 0;
}
