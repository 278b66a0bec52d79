#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/shader/binding_table.h"
#include "tools/shaderspec/shader_blob.h"
#include "tools/shaderspec/shader_spec.h"

namespace tools::shaderspec {
namespace {

// One named input of a program: a constant register range or a sampler.
struct Input {
  const char* name;
  Stage stage;
  bool sampler;
  std::uint32_t reg;
  std::uint32_t count;
};

struct Interface {
  const char* shader;
  std::vector<Input> inputs;
};

constexpr Stage V = Stage::Vertex, P = Stage::Pixel;

// The built-in shaders' names, stages and registers as the programs' users know them.
const std::vector<Interface> kInterfaces = {
    {"Billboard", {{"ViewProjection", V, false, 32, 4}, {"baseTexture", P, true, 0, 1}, {"color", P, false, 32, 1}}},
    {"PolyRenderer", {{"Transform", V, false, 32, 4}, {"polyTexture", P, true, 0, 1}}},
    {"LineRenderer", {{"Transform", V, false, 32, 4}}},
    {"StencilShadowFullScreenQuad", {{"Color", P, false, 32, 1}}},
    {"DynObjColor", {{"ViewProjection", V, false, 32, 4}}},
    {"DynObjTex", {{"ViewProjection", V, false, 32, 4}, {"DiffuseTexture", P, true, 0, 1}}},
    {"DynObjTexColor", {{"ViewProjection", V, false, 32, 4}, {"DiffuseTexture", P, true, 0, 1}}},
    {"DynObjColorWorld", {{"WorldViewProjection", V, false, 32, 4}, {"Color", P, false, 36, 1}}},
    {"FastHUDRenderer",
     {{"AddColor", V, false, 37, 1},
      {"MulColor", V, false, 36, 1},
      {"Transform", V, false, 32, 4},
      {"polyTexture", P, true, 0, 1}}},
    {"glassCarShader", {{"WorldViewProjection", V, false, 25, 4}, {"ghostColor", P, false, 9, 1}}},
};

const ShaderDef* find(const Spec& spec, const std::string& name) {
  for (const ShaderDef& s : spec.shaders)
    if (s.name == name) return &s;
  return nullptr;
}

TEST(ShaderSpec, TheBuiltinSpecificationGivesEachShaderItsInterface) {
  Spec spec;
  std::string error;
  ASSERT_TRUE(readSpec(VEL_SHADER_SPEC, &spec, &error)) << error;
  for (const Interface& want : kInterfaces) {
    SCOPED_TRACE(want.shader);
    const ShaderDef* def = find(spec, want.shader);
    ASSERT_NE(def, nullptr);
    ASSERT_EQ(def->passes.size(), 1u);
    EXPECT_EQ(def->constants.size() + def->samplers.size(), want.inputs.size());
    for (const Input& in : want.inputs) {
      SCOPED_TRACE(in.name);
      bool found = false;
      if (in.sampler) {
        for (const Sampler& s : def->samplers)
          if (s.name == in.name) found = s.stage == in.stage && s.reg == in.reg;
      } else {
        for (const Constant& c : def->constants)
          if (c.name == in.name) found = c.stage == in.stage && c.reg == in.reg && c.count == in.count;
      }
      EXPECT_TRUE(found);
    }
  }
}

TEST(ShaderSpec, CameraAndObjectValuesAreRecordedByMeaning) {
  Spec spec;
  std::string error;
  ASSERT_TRUE(readSpec(VEL_SHADER_SPEC, &spec, &error)) << error;
  const ShaderDef* billboard = find(spec, "Billboard");
  ASSERT_NE(billboard, nullptr);
  EXPECT_EQ(billboard->constants[0].source, Source::Camera);
  EXPECT_EQ(billboard->constants[0].kind, gfx::binding::kViewProjection);
  EXPECT_EQ(billboard->constants[1].source, Source::Material);
  const ShaderDef* glass = find(spec, "glassCarShader");
  ASSERT_NE(glass, nullptr);
  EXPECT_EQ(glass->constants[0].source, Source::Object);
  EXPECT_EQ(glass->constants[0].kind, gfx::binding::kWorldViewProjection);
}

TEST(ShaderSpec, ParametersFollowThePassStatesAndTexturesTakeASlotEach) {
  Spec spec;
  std::string error;
  ASSERT_TRUE(readSpec(VEL_SHADER_SPEC, &spec, &error)) << error;
  std::uint32_t valueSize = 0;
  std::vector<ParamLayout> params = paramLayout(*find(spec, "FastHUDRenderer"), &valueSize);
  ASSERT_EQ(params.size(), 4u);
  EXPECT_EQ(params[0].name, "AddColor");
  EXPECT_EQ(params[0].valueOffset, 128u);
  EXPECT_EQ(params[2].name, "Transform");
  EXPECT_EQ(params[2].valueOffset, 160u);
  EXPECT_EQ(params[2].valueSize, 64u);
  EXPECT_EQ(params[3].name, "polyTexture");
  EXPECT_EQ(params[3].registerClass, 0u);
  EXPECT_EQ(params[3].valueOffset, 224u);
  EXPECT_EQ(params[3].valueSize, 16u);
  EXPECT_EQ(valueSize, 240u);

  std::vector<std::uint8_t> table = bindingTable(*find(spec, "FastHUDRenderer"));
  gfx::binding::View view(table.data(), table.size());
  const char* reason = nullptr;
  ASSERT_TRUE(view.check(valueSize, &reason)) << reason;
  EXPECT_EQ(view.runCount(gfx::binding::kVertexFloat), 3u);
  EXPECT_EQ(view.runCount(gfx::binding::kPixelTexture), 1u);
  gfx::binding::MaterialEntry transform = view.material(gfx::binding::kVertexFloat, 2);
  EXPECT_EQ(transform.reg, 32u);
  EXPECT_EQ(transform.count, 4u);
  EXPECT_EQ(transform.valueOffset, 160u);
}

// Registers the drawing code fills itself are named for the program but are
// no material parameter, so a material never overwrites them.
TEST(ShaderSpec, RegistersTheDrawingCodeSetsGetNoParameter) {
  const char text[] =
      "<shaderspec><shader name=\"S\"><pass vertex=\"a\" pixel=\"b\"/>\n"
      "<constant name=\"Palette\" register=\"32\" count=\"192\" array=\"true\" draw=\"true\"/>\n"
      "<constant name=\"tint\" stage=\"pixel\" register=\"9\"/></shader></shaderspec>";
  Spec spec;
  std::string error;
  ASSERT_TRUE(parseSpec(text, sizeof text - 1, "spec.xml", &spec, &error)) << error;
  const ShaderDef& def = spec.shaders[0];
  EXPECT_EQ(def.constants[0].source, Source::Draw);
  std::uint32_t valueSize = 0;
  std::vector<ParamLayout> params = paramLayout(def, &valueSize);
  ASSERT_EQ(params.size(), 1u);
  EXPECT_EQ(params[0].name, "tint");
  std::vector<std::uint8_t> table = bindingTable(def);
  gfx::binding::View view(table.data(), table.size());
  EXPECT_EQ(view.runCount(gfx::binding::kVertexFloat), 0u);
  EXPECT_EQ(view.objectCount() + view.cameraCount(), 0u);
  EXPECT_NE(stageHeader(def, Stage::Vertex).find("#define Palette(i) VC[32 + (i)]\n"), std::string::npos);
}

TEST(ShaderSpec, MistakesAreReportedWithTheirLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"<shaderspec>\n<shader name=\"A\">\n<pass vertex=\"a\" pixel=\"b\"/>\n<constant name=\"x\" register=\"300\"/>\n"
       "</shader></shaderspec>",
       "spec.xml:4: \"register\" must be a number from 0 to 255"},
      {"<shaderspec>\n<shader name=\"A\">\n</shader></shaderspec>", "spec.xml:2: shader \"A\" has no pass"},
      {"<shaderspec>\n<shader name=\"A\"><pass vertex=\"a\" pixel=\"b\"/></shader>\n"
       "<shader name=\"A\"><pass vertex=\"a\" pixel=\"b\"/></shader></shaderspec>",
       "spec.xml:3: shader \"A\" is declared twice"},
      {"<shaderspec><shader name=\"A\"><pass vertex=\"../a\" pixel=\"b\"/></shader></shaderspec>",
       "spec.xml:1: program files lie beside the specification"},
      {"<shaderspec><shader name=\"A\"><pass vertex=\"a\" pixel=\"b\"/>\n<constant name=\"x\" camera=\"Sky\"/>"
       "</shader></shaderspec>",
       "spec.xml:2: no value is called \"Sky\""},
      {"<shaderspec><shader name=\"A\"><pass vertex=\"a\" pixel=\"b\"/>\n"
       "<constant name=\"x\" object=\"World\" stage=\"pixel\"/></shader></shaderspec>",
       "spec.xml:2: object values go to the vertex stage"},
      {"<shaderspec><shader name=\"A\"><pass vertex=\"a\" pixel=\"b\"/>\n"
       "<sampler name=\"s\" register=\"1\"/><sampler name=\"t\" register=\"1\"/></shader></shaderspec>",
       "spec.xml:2: two samplers on one unit"},
      {"<shaderspec><shader name=\"A\"><pass vertex=\"a\" pixel=\"b\"/>\n<constant name=\"m\" register=\"254\" "
       "count=\"4\"/></shader></shaderspec>",
       "spec.xml:2: \"m\" runs past the register file"},
      {"<shaderspec><shader name=\"A\"><pass vertex=\"a\" pixel=\"b\"/>\n"
       "<constant name=\"x\" camera=\"View\" draw=\"true\"/></shader></shaderspec>",
       "spec.xml:2: a constant is filled by the camera, the object or the drawing code, only one of them"},
      {"<shaderspec>\n<shader name=\"A\"", "spec.xml:2: "},
      {"<other/>", "spec.xml:1: no <shaderspec> element"},
  };
  for (const Case& c : cases) {
    Spec spec;
    std::string error;
    EXPECT_FALSE(parseSpec(c.text, std::strlen(c.text), "spec.xml", &spec, &error)) << c.text;
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
  }
}

TEST(ShaderSpec, StageHeadersNameEachInputByItsRegister) {
  ShaderDef def;
  def.name = "H";
  Constant m;
  m.name = "Transform";
  m.reg = 32;
  m.count = 4;
  Constant v = m;
  v.name = "tint";
  v.stage = Stage::Pixel;
  v.reg = 5;
  v.count = 1;
  Constant a = m;
  a.name = "Bones";
  a.count = 6;
  def.constants = {m, v, a};
  Sampler s;
  s.name = "shadowMap";
  s.reg = 2;
  s.compare = true;
  def.samplers = {s};
  std::string vertex = stageHeader(def, Stage::Vertex), pixel = stageHeader(def, Stage::Pixel);
  EXPECT_NE(vertex.find("#define Transform rows(VC, 32)\n"), std::string::npos) << vertex;
  EXPECT_NE(vertex.find("#define Bones(i) VC[32 + (i)]\n"), std::string::npos) << vertex;
  EXPECT_EQ(vertex.find("tint"), std::string::npos);
  EXPECT_NE(pixel.find("#define tint PC[5]\n"), std::string::npos) << pixel;
  EXPECT_NE(pixel.find("uniform sampler2DShadow s2;\n#define shadowMap s2\n"), std::string::npos) << pixel;
}

}  // namespace
}  // namespace tools::shaderspec
