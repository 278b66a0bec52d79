// fontbake [--size PX] [--design-width W] [--spacing N] [--leading N] [--name NAME]
//          [--chars FIRST-LAST,...] <font.ttf> <out.sbf> <texture name> <pixel file>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/fontbake/fontbake.h"
#include "tools/host_file/host_file.h"

namespace {

// Returns the exit code for a bad command line, so main can return the call itself.
int usage() {
  std::fprintf(stderr,
               "usage: fontbake [--size PX] [--design-width W] [--spacing N] [--leading N] [--name NAME]\n"
               "                [--chars FIRST-LAST,...] <font.ttf> <out.sbf> <texture name> <pixel file>\n");
  return 2;
}

// Base 0 accepts decimal, 0x and octal forms. Empty text and trailing characters are refused. An
// overflowing value comes back from strtol as the largest or smallest long, which the bounds used
// here reject. *out changes only on success.
bool number(const char* text, long low, long high, long* out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 0);
  if (!*text || *end || v < low || v > high) return false;
  *out = v;
  return true;
}

// "0x20-0x7E,0x400-0x4FF": ranges of codes.
bool parseRanges(const std::string& text, std::vector<std::uint32_t>* out) {
  // The given ranges replace the default characters and do not add to them.
  out->clear();
  std::size_t at = 0;
  // With <=, a trailing comma leads to one more, empty part, which number refuses; "0x20," is
  // therefore an error.
  while (at <= text.size()) {
    std::size_t comma = text.find(',', at);
    std::string part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    std::size_t dash = part.find('-');
    long first = 0, last = 0;
    if (!number(part.substr(0, dash).c_str(), 0, 0xFFFF, &first)) return false;
    last = first;
    // The first code is the lower bound, so a reversed range such as "0x7E-0x20" fails.
    // Overlapping ranges may pass, since bake removes duplicates.
    if (dash != std::string::npos && !number(part.substr(dash + 1).c_str(), first, 0xFFFF, &last)) return false;
    for (long c = first; c <= last; ++c) out->push_back(static_cast<std::uint32_t>(c));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return !out->empty();
}

}  // namespace

int main(int argc, char** argv) {
  tools::fontbake::Options options;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    long v = 0;
    bool hasValue = i + 1 < argc;
    // An option matches only together with a valid value. A missing or bad value falls through to
    // the "--" branch and ends in the usage text. The --chars branch is empty because parseRanges
    // fills the options inside the condition.
    if (a == "--size" && hasValue && number(argv[i + 1], 1, 512, &v)) {
      options.pixelSize = static_cast<std::uint32_t>(v);
    } else if (a == "--design-width" && hasValue && number(argv[i + 1], -1, 65535, &v)) {
      options.designWidth = static_cast<std::int32_t>(v);
    } else if (a == "--spacing" && hasValue && number(argv[i + 1], -1000, 1000, &v)) {
      options.spacing = static_cast<std::int32_t>(v);
    } else if (a == "--leading" && hasValue && number(argv[i + 1], -1000, 1000, &v)) {
      options.leading = static_cast<std::int32_t>(v);
    } else if (a == "--name" && hasValue) {
      options.name = argv[i + 1];
    } else if (a == "--chars" && hasValue && parseRanges(argv[i + 1], &options.characters)) {
    } else if (a.rfind("--", 0) == 0) {
      return usage();
    } else {
      rest.push_back(a);
      continue;
    }
    // Steps over the value just used; positional arguments skip this through the continue.
    ++i;
  }
  if (rest.size() != 4) return usage();
  options.fontPath = rest[0];
  // Without --name, the font takes the texture's name.
  if (options.name.empty()) options.name = rest[2];
  tools::fontbake::Baked baked;
  tools::fontbake::Output out;
  std::string error;
  if (!tools::fontbake::bake(options, &baked, &error) ||
      !tools::fontbake::writeFont(baked, options, rest[2], &out, &error)) {
    std::fprintf(stderr, "fontbake: %s\n", error.c_str());
    return 1;
  }
  tools::RunFiles run;
  // bake read the font without going through run, so its path is made known here, ahead of the
  // outputs.
  run.addInput(options.fontPath);
  // Both outputs are added before the single commit, so a failed add leaves commit uncalled.
  if (!run.add(rest[1], out.scene) || !run.add(rest[3], out.pixels) || !run.commit()) {
    std::fprintf(stderr, "fontbake: %s\n", run.error().c_str());
    return 1;
  }
  std::printf("fontbake: %zu glyphs, %u kerning pairs, atlas %u x %u", baked.glyphs.size(), baked.kerningPairs,
              baked.atlasWidth, baked.atlasHeight);
  if (baked.clippedGlyphs) std::printf(", %u texels of %u glyphs clipped", baked.clippedTexels, baked.clippedGlyphs);
  std::printf("\n");
  return 0;
}
