// mktbl: writes a language's string table from its UTF-8 text source.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/host_file/host_file.h"
#include "tools/stringtable/string_table_writer.h"

namespace {

namespace st = tools::stringtable;

const char kUsage[] =
    "usage: mktbl [--mode utf16|8bit|8bit-nosub] [--key-start N] [--key-step N] [--name NAME] <source.txt> <out.tbl>\n"
    "  Each source line is KEY<TAB>TEXT or KEY:SUB<TAB>TEXT; KEY is a number, \"key text\" or\n"
    "  u\"source text\"; '#' starts a comment line; \\n, \\t and \\\\ are escapes in TEXT.\n"
    "  --mode       utf16 (version 3.2, the default), 8bit (2.0) or 8bit-nosub (1.0, no SUB)\n"
    "  --key-start  --key-step  the scrambling state and its step (numbers, 0x for hex)\n"
    "  --name       the language's own name (UTF-8); without it a UTF-16 table takes the file's name\n";

// Base 0 lets the text choose its notation: 0x1F gives 31. On failure the target keeps its value.
bool parseNumber(const char* text, std::uint32_t* out) {
  char* end = nullptr;
  unsigned long long v = std::strtoull(text, &end, 0);
  // strtoull accepts a minus sign and negates the result, so the sign is refused separately. The
  // number must use up the whole text and fit 32 bits: 4294967295 passes, 4294967296 does not.
  if (!*text || *text == '-' || *end || v > 0xFFFFFFFFull) return false;
  *out = static_cast<std::uint32_t>(v);
  return true;
}

bool parseMode(const std::string& text, st::Mode* out) {
  if (text == "utf16") *out = st::Mode::kUtf16;
  else if (text == "8bit") *out = st::Mode::k8Bit;
  else if (text == "8bit-nosub") *out = st::Mode::k8BitNoSub;
  else return false;
  return true;
}

// Returns the exit code 2 for a wrong command line; failures in reading, building or writing exit
// with 1.
int usageError(const std::string& what) {
  std::fprintf(stderr, "mktbl: %s\n%s", what.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  st::WriteOptions options;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    bool takesValue = arg == "--mode" || arg == "--key-start" || arg == "--key-step" || arg == "--name";
    if (!takesValue) {
      // Only a double dash marks an option, so an argument such as "-x" is taken as a file name.
      if (arg.rfind("--", 0) == 0) return usageError("unknown option " + arg);
      files.push_back(arg);
      continue;
    }
    if (i + 1 >= argc) return usageError(arg + " needs a value");
    // The next argument is the value whatever it looks like, so "--name --help" sets the name to
    // "--help". When an option is repeated, the last value wins.
    const char* value = argv[++i];
    bool ok = arg == "--mode"        ? parseMode(value, &options.mode)
              : arg == "--key-start" ? parseNumber(value, &options.keyStart)
              : arg == "--key-step"  ? parseNumber(value, &options.keyStep)
                                     : st::utf8ToUtf16(value, &options.name);
    if (!ok) return usageError("bad value for " + arg);
  }
  if (files.size() != 2) return usageError("give one source and one output");
  tools::RunFiles run;
  std::string source;
  if (!run.read(files[0], &source)) {
    std::fprintf(stderr, "mktbl: %s\n", run.error().c_str());
    return 1;
  }
  std::vector<st::SourceEntry> entries;
  std::vector<std::uint8_t> table;
  std::string error;
  // buildTable runs only if parsing succeeded, so error holds the message of the step that failed.
  // The entries are not needed afterwards and are moved.
  if (!st::parseSource(source, &entries, &error) || !st::buildTable(std::move(entries), options, &table, &error)) {
    std::fprintf(stderr, "mktbl: %s: %s\n", files[0].c_str(), error.c_str());
    return 1;
  }
  // The output is added only once the whole table exists in memory, so a faulty source gets as far
  // as neither add nor commit.
  if (!run.add(files[1], table) || !run.commit()) {
    std::fprintf(stderr, "mktbl: %s\n", run.error().c_str());
    return 1;
  }
  return 0;
}
