// Writes the seed images of the relocator fuzz target into a folder.
#include <cstdio>
#include <string>

#include "datacompile/image/image_relocator.h"
#include "gfx/particle/tests/particle_records.h"
#include "tools/image_writer/image_writer.h"
#include "nav_level.h"
#include "relocator_types.h"

namespace {

// A seed is an image the relocator accepts; the file holds it as written.
bool save(const std::string& folder, const char* name, datacompile::ImageWriter& writer) {
  datacompile::ImageBuffer image, copy;
  if (!writer.write(image) || !writer.write(copy)) return false;
  datacompile::ImageRelocator relocator;
  if (!relocator.relocate(copy.data(), copy.size()) || !relocator.unrelocate(copy.data(), copy.size())) return false;
  std::FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: relocator_seeds <folder>\n");
    return 2;
  }
  std::string folder = argv[1];

  datacompile::ImageWriter empty;

  fuzztypes::Leaf leaves[3] = {{1, 1}, {2, 2}, {3, 3}};
  fuzztypes::Node nodes[2];
  nodes[0].name = "root";
  nodes[0].leaf = &leaves[0];
  nodes[0].leaves = leaves;
  nodes[0].leafCount = 3;
  nodes[1].name = "child";
  fuzztypes::Tree trees[2];
  for (fuzztypes::Node& n : nodes) trees[0].nodes.pushBack(&n);
  trees[0].index.setCapacity(3, mem::getSystemDefaultPool(), MEM_CALLER_ADDRESS());
  trees[0].index.pushBack(&nodes[1]);
  trees[1].parent = &trees[0];
  std::snprintf(trees[1].label, sizeof trees[1].label, "leaf");
  datacompile::ImageWriter full;
  full.add(trees, 2);

  datacompile::ImageWriter loose;
  loose.add(leaves, 3);
  loose.add(&nodes[1]);

  navtest::Level level;
  datacompile::ImageWriter navigation;
  navigation.add(&level.root);
  navigation.add(&level.crate);
  navigation.add(&level.gate);

  parttest::Record record(5);
  record.frames.push_back({8, 0, 8, 8, 1, 1, 1, 1});
  record.params.atlasColumns = 2;
  record.link();
  datacompile::ImageWriter particles;
  particles.add(&record.params);
  particles.add(record.frames.data(), record.frames.size());

  bool ok = save(folder, "empty", empty) && save(folder, "trees", full) && save(folder, "loose", loose) &&
            save(folder, "navigation", navigation) && save(folder, "particles", particles);
  if (!ok) std::fprintf(stderr, "relocator_seeds: cannot write the seeds into %s\n", folder.c_str());
  return ok ? 0 : 1;
}
