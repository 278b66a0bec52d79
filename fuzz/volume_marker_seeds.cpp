// Writes the seeds of the volume and marker fuzz target: the list and every
// placement of the demo harbour's volumes and markers as levelc lays them out,
// and of a level holding every shape kind, in the target's input form.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/levelc/level_source.h"
#include "tools/levelc/volume_sections.h"

namespace {

// Writes one input: the kind byte, the list's length in two bytes, the list, then the placement,
// which has no length because it runs to the end of the file.
bool save(const std::string& path, std::uint8_t kind, const std::vector<std::uint8_t>& list,
          const std::vector<std::uint8_t>& placement) {
  // The length field has 16 bits. A list of 0x10000 bytes would be recorded as empty and its bytes
  // taken for the placement.
  if (list.size() > 0xFFFF) return false;
  // Low byte first: a length of 0x1234 is stored as 0x34, 0x12.
  std::vector<std::uint8_t> bytes{kind, static_cast<std::uint8_t>(list.size()),
                                  static_cast<std::uint8_t>(list.size() >> 8)};
  bytes.insert(bytes.end(), list.begin(), list.end());
  bytes.insert(bytes.end(), placement.begin(), placement.end());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Writes one file for each placement, each repeating the complete list, since the target builds
// its scene from a single input. After the first failure ok stays false and no more files are
// written.
bool seeds(const std::string& folder, const std::string& stem, const levelc::LevelSource& level) {
  bool ok = true;
  const std::vector<std::uint8_t> volumes = levelc::volumeListBytes(level.volumes);
  for (std::uint32_t k = 0; k < level.volumes.size(); ++k) {
    const std::string& label = level.volumes[k].label;
    // Kind 0 leaves both option bits clear: the target reads volumes and puts the list's reference
    // into the placement itself. An empty label is passed as null.
    ok = ok && save(folder + "/" + stem + "_volume" + std::to_string(k), 0, volumes,
                    levelc::volumePlacementBytes(k, 0, label.empty() ? nullptr : label.c_str()));
  }
  const std::vector<std::uint8_t> markers = levelc::markerListBytes(level.markers);
  // Kind 1 picks the markers, with the reference still filled in by the target. Odd indices get a
  // label and even ones none, so two markers are enough to cover both forms.
  for (std::uint32_t k = 0; k < level.markers.size(); ++k)
    ok = ok && save(folder + "/" + stem + "_marker" + std::to_string(k), 1, markers,
                    levelc::markerPlacementBytes(k, 0, k % 2 ? "label" : nullptr));
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: volume_marker_seeds <folder>\n");
    return 2;
  }
  std::string error;
  std::ifstream text(HARBOUR_TEXT, std::ios::binary);
  levelc::LevelSource harbour, shapes;
  // The second level is parsed only if the first one succeeded. It has a box, a prism, a cylinder
  // and a sphere, with a label on the box alone, and one marker.
  bool ok = levelc::parseLevel({std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>()}, &harbour,
                               &error) &&
            levelc::parseLevel("level shapes\nvolume b box -1 0 -2 1 4 2 label gate\n"
                               "volume p prism 0 5 0 0 4 0 4 4 2 6 0 4\nvolume c cylinder 1 -1 2 0.5 3\n"
                               "volume s sphere 1 2 3 4\nmarker m 2 1 2 3 45 10 5\n",
                               &shapes, &error);
  ok = ok && seeds(argv[1], "harbour", harbour) && seeds(argv[1], "shapes", shapes);
  if (!ok) std::fprintf(stderr, "volume_marker_seeds: cannot write the seeds into %s: %s\n", argv[1], error.c_str());
  return ok ? 0 : 1;
}
