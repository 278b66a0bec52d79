// meshc [--optimise] [--geometry | --shader LIST:NAME] input.obj output.mesh [name]:
// an OBJ mesh (with its MTL materials) as the data file of its geometry and
// render items, with a material of shader NAME of the shader list LIST per
// material group when a shader is given. The name of the blocks is the
// output's file name without its extension unless given. With --geometry
// the file holds the geometry alone, under its name (the output's file name
// unless given), which is what a handle to the file resolves to.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/datafile/data_file_writer.h"
#include "tools/host_file/host_file.h"
#include "tools/meshc/mesh_shader.h"
#include "tools/meshc/mesh_writer.h"
#include "tools/meshc/obj_mesh.h"

int main(int argc, char** argv) {
  int first = 1;
  bool optimiseMesh = false;
  bool geometryOnly = false;
  std::string shaderArgument;
  for (; first < argc; ++first) {
    if (std::strcmp(argv[first], "--optimise") == 0) {
      optimiseMesh = true;
    } else if (std::strcmp(argv[first], "--geometry") == 0) {
      geometryOnly = true;
    } else if (std::strcmp(argv[first], "--shader") == 0 && first + 1 < argc) {
      shaderArgument = argv[++first];
    } else {
      break;
    }
  }
  const std::size_t colon = shaderArgument.rfind(':');
  if (argc - first < 2 || argc - first > 3 || (!shaderArgument.empty() && colon == std::string::npos) ||
      (geometryOnly && !shaderArgument.empty())) {
    std::fprintf(stderr, "usage: meshc [--optimise] [--geometry | --shader LIST:NAME] input.obj output.mesh [name]\n");
    return 2;
  }
  const std::string input = argv[first], output = argv[first + 1];
  std::string name = argc - first == 3 ? argv[first + 2] : output;
  if (argc - first == 2) {
    std::size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    if (!geometryOnly) name = name.substr(0, name.find_last_of('.'));
  }
  std::string error;
  meshc::ObjMesh mesh;
  if (!meshc::loadObj(input, &mesh, &error)) {
    std::fprintf(stderr, "meshc: %s\n", error.c_str());
    return 1;
  }
  if (optimiseMesh) meshc::optimise(mesh);
  meshc::MeshShader shader;
  if (!shaderArgument.empty() &&
      !shader.load(shaderArgument.substr(0, colon), shaderArgument.substr(colon + 1), &error)) {
    std::fprintf(stderr, "meshc: %s\n", error.c_str());
    return 1;
  }
  tools::datafile::DataFileWriter writer;
  meshc::MeshSummary summary;
  const bool written = geometryOnly ? meshc::writeGeometry(mesh, name, writer, &summary, &error)
                                    : meshc::writeMesh(mesh, name, writer, &summary, &error, shader.shader());
  if (!written) {
    std::fprintf(stderr, "meshc: %s\n", error.c_str());
    return 1;
  }
  std::vector<std::uint8_t> file;
  if (!writer.write(&file)) {
    std::fprintf(stderr, "meshc: %s: %s\n", output.c_str(), writer.error().c_str());
    return 1;
  }
  tools::RunFiles run;
  run.addInput(input);
  if (!shaderArgument.empty()) run.addInput(shaderArgument.substr(0, colon));
  if (!run.add(output, file) || !run.commit()) {
    std::fprintf(stderr, "meshc: %s\n", run.error().c_str());
    return 1;
  }
  std::printf("%s: %u vertices, %u triangles in %u groups, %u-bit indices\n", name.c_str(), summary.vertices,
              summary.triangles, summary.groups, summary.indexSize * 8);
  return 0;
}
