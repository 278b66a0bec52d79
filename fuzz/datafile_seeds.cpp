// Writes the seed files of the data-file fuzz target into a folder, made by
// the project's data-file writer.
#include <cstdio>
#include <string>

#include "datafile_types.h"
#include "tools/datafile/data_file_writer.h"

namespace {

// The data holds one 8-byte slot per reference and 8 plain bytes after them. With slots = 3 that
// is 32 bytes, with references at offsets 0, 8 and 16 naming reference, "fuzz.dat" and reference
// again.
tools::datafile::Block referring(const std::string& name, const char* reference, std::uint32_t slots) {
  tools::datafile::Block b;
  b.name = name;
  b.data.assign(8 * slots + 8, 0x5A);
  for (std::uint32_t k = 0; k < slots; ++k) b.references.push_back({8 * k, k % 2 ? "fuzz.dat" : reference});
  return b;
}

bool save(tools::datafile::DataFileWriter& w, const std::string& path) {
  if (w.writeFile(path)) return true;
  std::fprintf(stderr, "datafile_seeds: %s: %s\n", path.c_str(), w.error().c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: datafile_seeds <folder>\n");
    return 2;
  }
  std::string folder = argv[1];
  bool ok = true;
  {
    tools::datafile::DataFileWriter w;
    w.addRaw("fuzz.dat", "the file's own block");
    w.addRaw("other\\block.bin", std::string(100, 'x'), 3);
    // save stands left of ok, so a seed that failed earlier does not keep this one from being
    // written, while the failure still reaches the exit code.
    ok = save(w, folder + "/raw.dat") && ok;
  }
  {
    tools::datafile::DataFileWriter w;
    w.add(referring("fuzz.dat", "ref.dat", 3));
    ok = save(w, folder + "/references.dat") && ok;
  }
  {
    // Neither block has the name "fuzz.dat", under which the fuzz target stores its input.
    tools::datafile::DataFileWriter w;
    w.addRaw("maps\\a.dds", "first");
    w.addRaw("x\\b.dds", "second");
    ok = save(w, folder + "/texture.dat") && ok;
  }
  {
    tools::datafile::DataFileWriter w;
    w.addRaw("level", "one block of another name");
    ok = save(w, folder + "/alias.dat") && ok;
  }
  {
    fuzzdata::Mesh mesh;
    mesh.label = "rock";
    mesh.count = 3;
    tools::datafile::DataFileWriter w;
    // Each reference is tied to the address of a handle inside mesh, so these must be members of
    // the very object passed as the image. The second one names the image's own block.
    ok = w.addImage("fuzz.dat", &mesh, {{&mesh.texture, "ref.dat"}, {&mesh.shader, "fuzz.dat"}}) && ok;
    ok = save(w, folder + "/image.dat") && ok;
  }
  return ok ? 0 : 1;
}
