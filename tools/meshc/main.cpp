// meshc [--optimise] input.obj output.mesh [name]: an OBJ mesh (with its MTL
// materials) as the data file of its geometry and render items. The name of
// the blocks is the output's file name without its extension unless given.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/datafile/data_file_writer.h"
#include "tools/meshc/mesh_writer.h"
#include "tools/meshc/obj_mesh.h"

int main(int argc, char** argv) {
  int first = 1;
  bool optimiseMesh = argc > 1 && std::strcmp(argv[1], "--optimise") == 0;
  if (optimiseMesh) ++first;
  if (argc - first < 2 || argc - first > 3) {
    std::fprintf(stderr, "usage: meshc [--optimise] input.obj output.mesh [name]\n");
    return 2;
  }
  const std::string input = argv[first], output = argv[first + 1];
  std::string name = argc - first == 3 ? argv[first + 2] : output;
  if (argc - first == 2) {
    std::size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    name = name.substr(0, name.find_last_of('.'));
  }
  std::string error;
  meshc::ObjMesh mesh;
  if (!meshc::loadObj(input, &mesh, &error)) {
    std::fprintf(stderr, "meshc: %s\n", error.c_str());
    return 1;
  }
  if (optimiseMesh) meshc::optimise(mesh);
  tools::datafile::DataFileWriter writer;
  meshc::MeshSummary summary;
  if (!meshc::writeMesh(mesh, name, writer, &summary, &error)) {
    std::fprintf(stderr, "meshc: %s\n", error.c_str());
    return 1;
  }
  if (!writer.writeFile(output)) {
    std::fprintf(stderr, "meshc: %s: %s\n", output.c_str(), writer.error().c_str());
    return 1;
  }
  std::printf("%s: %u vertices, %u triangles in %u groups, %u-bit indices\n", name.c_str(), summary.vertices,
              summary.triangles, summary.groups, summary.indexSize * 8);
  return 0;
}
