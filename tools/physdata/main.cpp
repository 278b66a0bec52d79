// physdata: the text of bodies, shapes, systems, constraints, phantoms and
// actions as physics data (format at the top of tools/physdata/physics_source.h).
//   physdata <source.txt> <out.phys>   obj lines read OBJ files beside the text
//   physdata --dump <blob>             prints the blob as text
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/host_file/host_file.h"
#include "tools/physdata/obj_points.h"
#include "tools/physdata/physics_source.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: physdata <source.txt> <out.phys> | physdata --dump <blob>\n");
    return 2;
  }
  tools::RunFiles run;
  std::string bytes, error;
  if (!run.read(argv[2 - (std::string(argv[1]) != "--dump")], &bytes)) {
    std::fprintf(stderr, "physdata: %s\n", run.error().c_str());
    return 1;
  }
  physdata::PhysicsSource source;
  if (std::string(argv[1]) == "--dump") {
    if (!physdata::readBlob(bytes.data(), bytes.size(), &source, &error)) {
      std::fprintf(stderr, "physdata: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    std::fputs(physdata::printPhysics(source).c_str(), stdout);
    return 0;
  }
  std::filesystem::path folder = std::filesystem::path(argv[1]).parent_path();
  physdata::ObjContext objs;
  objs.open = [&](const std::string& file, physdata::ObjObjects* out, std::string* why) {
    std::string path = (folder / file).string();
    run.addInput(path);
    return physdata::loadObjPoints(path, out, why);
  };
  if (!physdata::parsePhysics(bytes, objs, &source, &error)) {
    std::fprintf(stderr, "physdata: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::vector<std::uint8_t> blob = physdata::writeBlob(source);
  if (!physdata::readBlob(blob.data(), blob.size(), &source, &error)) {
    std::fprintf(stderr, "physdata: %s: the data written fails its check: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!run.add(argv[2], blob) || !run.commit()) {
    std::fprintf(stderr, "physdata: %s\n", run.error().c_str());
    return 1;
  }
  return 0;
}
