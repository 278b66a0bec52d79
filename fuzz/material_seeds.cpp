// Writes the seeds of the material fuzz target: blob images of a material and
// its shader, which the relocator accepts.
#include <cstdio>
#include <memory>
#include <string>

#include "datacompile/image/image_relocator.h"
#include "gfx/material/material.h"
#include "material_types.h"
#include "tools/image_writer/image_writer.h"

namespace {

// The shader makes the material, and both go into one image. The material is passed as the root
// because the fuzz target relocates the blob as a gfx::Material.
bool save(const std::string& path, fuzzdata::MaterialShader& shader) {
  std::unique_ptr<gfx::Material> material(shader.createMaterial());
  if (!material) return false;
  datacompile::ImageWriter writer;
  writer.add(&shader);
  writer.add(material.get());
  datacompile::ImageBuffer image;
  if (!writer.writeBlob(image, material.get())) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: material_seeds <folder>\n");
    return 2;
  }
  std::string folder = argv[1];
  // The fourth and fifth values chain the rows without gaps: 128 + 16 = 144, 144 + 16 = 160, 160 +
  // 128 = 288. The last row ends at 288 + 16 = 304, the number given to full below, so a changed
  // row means changing those after it and that total.
  gfx::Shader::ParamInfo params[] = {
      {"baseTexture", gfx::Shader::kTextureClass, 0, 128, 16, 0},
      {"tint", 1, 0, 144, 16, 0},
      {"bones", 1, 0, 160, 128, 0},
      {"detailTexture", gfx::Shader::kTextureClass, 1, 288, 16, 0},
  };
  fuzzdata::MaterialShader full(params, 4, 304);
  // Without parameters the total stays at 128, where the first row of params starts.
  fuzzdata::MaterialShader bare(nullptr, 0, 128);
  return save(folder + "/four_params", full) && save(folder + "/no_params", bare) ? 0 : 1;
}
