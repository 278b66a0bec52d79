// texconv: turns a picture (or six, for a cube) into a "TexItem" scene and the
// data file of its pixels.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/host_file/host_file.h"
#include "tools/texconv/texconv.h"

namespace {

const char kUsage[] =
    "usage: texconv [--format F] [--no-mips] --name NAME --scene OUT.sbf --data OUT PICTURE [PICTURE x5]\n"
    "  Reads PNG, TGA, BMP or JPG pictures; six pictures make a cube (+X, -X, +Y, -Y, +Z, -Z).\n"
    "  --format F  argb (default), rgb565, dxt1, dxt3 or dxt5\n"
    "  --no-mips   only the first level\n"
    "  --name      the texture's name, which is also the name of its pixel data\n"
    "  --scene     the scene file with the one \"TexItem\" section\n"
    "  --data      the data file holding the pixel data\n";

// Hands back 2 for main to return, which keeps a wrong command line apart from a failed load,
// conversion or write, where main returns 1. The message is printed before the call ends, so
// callers may pass the c_str() of a temporary.
int usage(const char* why) {
  std::fprintf(stderr, "texconv: %s\n%s", why, kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  tools::texconv::Options options;
  std::string name, scenePath, dataPath;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool takesValue = arg == "--format" || arg == "--name" || arg == "--scene" || arg == "--data";
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--no-mips") {
      options.mips = false;
      continue;
    }
    // Checked before the branches below step to argv[++i], so none of them reads past the last
    // argument: with `--name` at the end, i + 1 equals argc and the run stops here. The next
    // argument is taken as the value even when it starts with two dashes.
    if (takesValue && i + 1 >= argc) return usage((arg + " needs a value").c_str());
    if (arg == "--format") {
      if (!tools::texconv::parseFormat(argv[++i], &options.format)) return usage("unknown format");
    } else if (arg == "--name") {
      name = argv[++i];
    } else if (arg == "--scene") {
      scenePath = argv[++i];
    } else if (arg == "--data") {
      dataPath = argv[++i];
    } else if (arg.rfind("--", 0) == 0) {
      return usage(("unknown option " + arg).c_str());
    } else {
      // Command-line order is kept and faces[i] is later loaded from inputs[i], so for a cube the
      // position of an argument decides its face.
      inputs.push_back(arg);
    }
  }
  // An option given with an empty value counts as missing.
  if (name.empty() || scenePath.empty() || dataPath.empty()) return usage("--name, --scene and --data are needed");
  if (inputs.size() != 1 && inputs.size() != 6) return usage("give one picture, or six for a cube");
  std::vector<tools::texconv::Picture> faces(inputs.size());
  std::string error;
  for (std::size_t i = 0; i < inputs.size(); ++i)
    if (!tools::texconv::loadPicture(inputs[i], &faces[i], &error)) {
      std::fprintf(stderr, "texconv: %s\n", error.c_str());
      return 1;
    }
  tools::texconv::Converted texture;
  std::vector<std::uint8_t> scene, data;
  // Both files are built in memory and the chain stops at the first failure, so `error` comes from
  // the step that failed, before either output is handed to `run`.
  if (!tools::texconv::convert(faces, options, &texture, &error) ||
      !tools::texconv::writeScene(texture, name, &scene, &error) ||
      !tools::texconv::writePixelFile(texture, name, &data, &error)) {
    std::fprintf(stderr, "texconv: %s\n", error.c_str());
    return 1;
  }
  tools::RunFiles run;
  for (const std::string& input : inputs) run.addInput(input);
  if (!run.add(scenePath, scene) || !run.add(dataPath, data) || !run.commit()) {
    std::fprintf(stderr, "texconv: %s\n", run.error().c_str());
    return 1;
  }
  return 0;
}
