// bindgen: writes the C++ of the script bindings from their descriptions.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/bindgen/description.h"
#include "tools/bindgen/generator.h"
#include "tools/host_file/host_file.h"

namespace {

namespace bg = tools::bindgen;

const char kUsage[] =
    "usage: bindgen --out DIR --source DIR [--chunks DIR] [--root FILE] <unit.bind>...\n"
    "  Writes bindings/gen/<unit>.h and .cpp for each unit, and bindings/gen/root.cpp for the root\n"
    "  list, below --out. Adapter headers are named relative to --source, chunks to --chunks.\n";

int usageError(const std::string& what) {
  std::fprintf(stderr, "bindgen: %s\n%s", what.c_str(), kUsage);
  return 2;
}

// Keeps what lies between the last slash and the last dot after it, so "defs/v1.2/math.bind" gives
// "math" and a dot in a folder name does no harm. A name without a dot is kept whole.
std::string stemOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, source, chunks, rootFile;
  std::vector<std::string> unitFiles;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Null here means the word is no option that takes a value: it is then either an unknown
    // option or a unit file.
    std::string* value = arg == "--out" ? &out : arg == "--source" ? &source : arg == "--chunks" ? &chunks
                                                                   : arg == "--root"   ? &rootFile
                                                                                       : nullptr;
    if (!value) {
      if (arg.rfind("--", 0) == 0) return usageError("unknown option " + arg);
      unitFiles.push_back(arg);
      continue;
    }
    // The next word is taken as the value whatever it looks like, even with leading dashes. An
    // option given again overwrites its earlier value.
    if (i + 1 >= argc) return usageError(arg + " needs a value");
    *value = argv[++i];
  }
  if (out.empty() || source.empty()) return usageError("give --out and --source");
  tools::RunFiles run;
  // Errors in the input or the files end with status 1; mistakes on the command line end with 2
  // through usageError.
  auto failed = [&](const std::string& what) {
    std::fprintf(stderr, "bindgen: %s\n", what.c_str());
    return 1;
  };
  bg::Sources sources;
  std::string text, error;
  for (const std::string& file : unitFiles) {
    if (!run.read(file, &text)) return failed(run.error());
    bg::Unit unit;
    unit.stem = stemOf(file);
    // Outputs are named after the stem, so a unit called "root" would claim the same root.cpp as
    // the root list.
    if (unit.stem == "root") return failed(file + ": \"root\" names the root's own output");
    if (!bg::parseUnit(file, text, &unit, &error)) return failed(error);
    sources.units.push_back(std::move(unit));
  }
  if (!rootFile.empty()) {
    if (!run.read(rootFile, &text)) return failed(run.error());
    bg::Root root;
    if (!bg::parseRoot(rootFile, text, &root, &error)) return failed(error);
    sources.root = std::move(root);
  }
  // Both readers hold references to locals of main, so sources must not be used after main
  // returns.
  sources.readSource = [&](const std::string& path, std::string* bytes) { return run.read(source + "/" + path, bytes); };
  // Without --chunks this refuses at once; otherwise the empty folder would turn "a.lua" into
  // "/a.lua".
  sources.readChunk = [&](const std::string& path, std::string* bytes) {
    return !chunks.empty() && run.read(chunks + "/" + path, bytes);
  };
  std::vector<bg::GeneratedFile> files;
  if (!bg::generate(sources, &files, &error)) return failed(error);
  for (const bg::GeneratedFile& f : files)
    if (!run.add(out + "/" + f.path, f.text)) return failed(run.error());
  // The outputs are handed to run one by one above and committed here in one step, so a parse or
  // generation error returns before commit is reached.
  if (!run.commit()) return failed(run.error());
  return 0;
}
