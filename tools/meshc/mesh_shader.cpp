/*
 * Builds one named shader of a list into a blob that the object owns and relocates it there, so
 * the pointer handed out reaches into those bytes and is good only while the object lives.
 */
#include "tools/meshc/mesh_shader.h"

#include "datacompile/image/image_relocator.h"
#include "datacompile/type/compiled_type.h"
#include "gfx/shader/hw_shader.h"
#include "tools/shaderspec/shader_blob.h"
#include "tools/shaderspec/shader_spec.h"

namespace meshc {

// The body runs before blob_ is freed, so the relocation is undone while the bytes still exist.
MeshShader::~MeshShader() {
  if (!shader_) return;
  datacompile::ImageRelocator undo;
  undo.unrelocate(blob_.data(), blob_.size() - 4);
}

bool MeshShader::load(const std::string& listPath, const std::string& name, std::string* error) {
  tools::shaderspec::Spec spec;
  if (!tools::shaderspec::readSpec(listPath, &spec, error)) return false;
  for (const tools::shaderspec::ShaderDef& def : spec.shaders) {
    if (def.name != name) continue;
    if (!tools::shaderspec::buildBlob(spec, def, {}, &blob_, error)) return false;
    datacompile::ImageRelocator r;
    shader_ = r.relocateBlob<gfx::HWShader>(blob_.data(), blob_.size());
    if (!shader_) *error = listPath + ": the blob of \"" + name + "\" is refused";
    return shader_ != nullptr;
  }
  *error = listPath + ": no shader \"" + name + "\"";
  return false;
}

}  // namespace meshc
