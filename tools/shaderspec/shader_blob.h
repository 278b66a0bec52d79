#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/shaderspec/shader_spec.h"

// One shader of the list as a blob: a compiled-data image (the
// blob form, the root's offset in the last four bytes) whose root is a
// gfx::HWShader with its parameter table, each pass's binding table, debug
// information and programs. A program is the stage word, then the generated
// header that names each constant and sampler by its register, "#line 1 1",
// the body and a terminating zero.
namespace tools::shaderspec {

// The generated header of one stage of a shader.
std::string stageHeader(const ShaderDef& shader, Stage stage);

// What the shader's users see: each material parameter with its value slot.
struct ParamLayout {
  std::string name;
  std::uint8_t registerClass;  // 0 a texture, else 1 + the binding run
  std::uint8_t textureSlot;
  std::uint16_t valueOffset;
  std::uint16_t valueSize;
  std::uint16_t firstRegister;
};
// The parameters in declaration order and the value-block size.
std::vector<ParamLayout> paramLayout(const ShaderDef& shader, std::uint32_t* valueSize);

// The binding table of a pass (all passes of a shader share one).
std::vector<std::uint8_t> bindingTable(const ShaderDef& shader);

struct BlobOptions {
  // Program paths in the debug information: the folder of the files as the
  // repository names it ("data/shaders").
  std::string debugFolder;
  bool layout32 = false;  // the 32-bit layout instead of the native one
};

// The program text of one stage of pass `pass`, read from the list's folder.
bool stageText(const Spec& spec, const ShaderDef& shader, std::uint32_t pass, Stage stage, std::string* text,
               std::string* error);
bool buildBlob(const Spec& spec, const ShaderDef& shader, const BlobOptions& options, std::vector<std::uint8_t>* blob,
               std::string* error);

}  // namespace tools::shaderspec
