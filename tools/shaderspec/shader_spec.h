#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The shader list (shaderspec.xml): per shader its passes (a vertex and a pixel GLSL
// file each) and every constant and sampler with its stage, register and
// count, and what fills it: a material parameter set by name, or a camera or
// object value by its meaning.
//
//   <shaderspec>
//     <shader name="DynObjTex">
//       <pass vertex="dynobj_tex.vs.glsl" pixel="dynobj_tex.ps.glsl"/>
//       <constant name="ViewProjection" stage="vertex" register="32" count="4" camera="ViewProjection"/>
//       <sampler name="DiffuseTexture" stage="pixel" register="0"/>
//     </shader>
//   </shaderspec>
//
// A constant's type is "float" (the default), "int" or "bool"; array="true"
// makes one of several registers an array instead of a matrix; draw="true"
// marks registers that the drawing code sets itself (a bone palette): the
// programs read them, no material carries them. A sampler may
// be compare="true" (a depth comparison) and camera="ShadowMap".
namespace tools::shaderspec {

enum class Stage { Vertex, Pixel };
enum class Source { Material, Camera, Object, Draw };
enum class ValueType { Float, Int, Bool };

struct Constant {
  std::string name;
  Stage stage = Stage::Vertex;
  std::uint32_t reg = 0;
  std::uint32_t count = 1;
  ValueType type = ValueType::Float;
  bool array = false;
  Source source = Source::Material;
  std::uint8_t kind = 0;  // the camera or object kind, the pixel stage's camera kinds included
};

struct Sampler {
  std::string name;
  Stage stage = Stage::Pixel;
  std::uint32_t reg = 0;
  bool compare = false;
  Source source = Source::Material;  // or Camera: the shadow map
};

struct Pass {
  std::string vertex;  // file names beside the list
  std::string pixel;
};

struct ShaderDef {
  std::string name;
  std::vector<Pass> passes;
  std::vector<Constant> constants;
  std::vector<Sampler> samplers;
};

struct Spec {
  std::string folder;  // where the program files lie
  std::vector<ShaderDef> shaders;
};

// Reads and checks a shader list: names present and unique, registers
// inside the register files, at most eight passes. False with a message
// ("file:line: ...") when it cannot be used.
bool readSpec(const std::string& path, Spec* out, std::string* error);
bool parseSpec(const char* text, std::size_t size, const std::string& name, Spec* out, std::string* error);

}  // namespace tools::shaderspec
