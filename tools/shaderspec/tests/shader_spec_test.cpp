/*
 * Checks the shader specification reader and what is derived from it: parameter layouts, binding
 * tables and the register headers put before the programs. The built-in specification is read from
 * disk and held against a hand-written table of names, stages and registers, in both directions,
 * so neither side can gain or lose an input unnoticed. Other tests parse short documents from
 * strings, to pin single rules and the exact error texts with their line numbers, or build a
 * shader definition by hand. Each test fills its own data, so they can run in any order or alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "gfx/shader/binding_table.h"
#include "tools/shaderspec/shader_blob.h"
#include "tools/shaderspec/shader_spec.h"

namespace tools::shaderspec {
namespace {

// One named input of a program: a constant register range or a sampler.
struct Input {
  // Compared with the name in the specification and also searched for in the program text as a
  // regular expression. It must therefore stay a plain identifier, without characters that have a
  // meaning in a pattern.
  const char* name;
  Stage stage;
  // Chooses which list of the shader is searched: samplers when true, constants when false. A
  // sampler declared as a constant is thus not found, even when name and register agree.
  bool sampler;
  // Registers are numbered separately for each stage, so the same number may appear twice in one
  // shader: Billboard has ViewProjection at vertex register 32 and color at pixel register 32.
  std::uint32_t reg;
  // Registers taken from reg onwards, so a count of 4 at 32 covers 32 to 35. Samplers carry 1
  // here, but the test does not compare the count for them.
  std::uint32_t count;
};

// The expected inputs of one shader. Their order is free, because each is looked up by name, but
// the list must be complete: its length is compared with the shader's constants and samplers
// together.
struct Interface {
  const char* shader;
  std::vector<Input> inputs;
};

// Short names that keep the table below readable; the same V also picks the program file to search
// in the first test.
constexpr Stage V = Stage::Vertex, P = Stage::Pixel;

// Every built-in shader's names, stages and registers as the programs' users know them.
const std::vector<Interface> kInterfaces = {
    {"Billboard", {{"ViewProjection", V, false, 32, 4}, {"baseTexture", P, true, 0, 1}, {"color", P, false, 32, 1}}},
    {"PolyRenderer", {{"Transform", V, false, 32, 4}, {"polyTexture", P, true, 0, 1}}},
    {"LineRenderer", {{"Transform", V, false, 32, 4}}},
    {"ScreenAlignedParticle", {{"Projection", V, false, 36, 4}, {"ParticleTexture", P, true, 0, 1}}},
    {"ShadowDebugRender", {{"shadowMap", P, true, 0, 1}}},
    {"StencilShadowPoint",
     {{"ExtrusionLength", V, false, 45, 1}, {"LightPosition", V, false, 44, 1}, {"ViewProjection", V, false, 40, 4},
      {"World", V, false, 32, 4}, {"WorldInverseTranspose", V, false, 36, 3}}},
    {"StencilShadowDirectional",
     {{"ExtrusionLength", V, false, 48, 1}, {"LightDirection", V, false, 44, 1}, {"ViewProjection", V, false, 40, 4},
      {"World", V, false, 32, 4}, {"WorldInverseTranspose", V, false, 36, 3}}},
    {"StencilShadowFullScreenQuad", {{"Color", P, false, 32, 1}}},
    {"DynObjColor", {{"ViewProjection", V, false, 32, 4}}},
    {"DynObjTex", {{"ViewProjection", V, false, 32, 4}, {"DiffuseTexture", P, true, 0, 1}}},
    {"DynObjTexColor", {{"ViewProjection", V, false, 32, 4}, {"DiffuseTexture", P, true, 0, 1}}},
    {"DynObjColorWorld", {{"WorldViewProjection", V, false, 32, 4}, {"Color", P, false, 36, 1}}},
    {"Blur_1",
     {{"coord0", V, false, 32, 1}, {"coord1", V, false, 33, 1}, {"delta", V, false, 35, 1}, {"dir", V, false, 34, 1},
      {"baseTexture", P, true, 0, 1}, {"factor0", P, false, 32, 1}}},
    {"Blur_2",
     {{"coord0", V, false, 32, 1}, {"coord1", V, false, 33, 1}, {"delta", V, false, 35, 1}, {"dir", V, false, 34, 1},
      {"baseTexture", P, true, 0, 1}, {"factor0", P, false, 32, 1}}},
    {"Blur_3",
     {{"coord0", V, false, 32, 1}, {"coord1", V, false, 33, 1}, {"delta", V, false, 35, 1}, {"dir", V, false, 34, 1},
      {"baseTexture", P, true, 0, 1}, {"factor0", P, false, 32, 1}}},
    {"Blur_4",
     {{"coord0", V, false, 32, 1}, {"coord1", V, false, 33, 1}, {"delta", V, false, 35, 1}, {"dir", V, false, 34, 1},
      {"baseTexture", P, true, 0, 1}, {"factor0", P, false, 32, 1}}},
    {"Blur_5",
     {{"coord0", V, false, 32, 1}, {"coord1", V, false, 33, 1}, {"delta", V, false, 35, 1}, {"dir", V, false, 34, 1},
      {"baseTexture", P, true, 0, 1}, {"factor0", P, false, 32, 1}, {"factor1", P, false, 33, 1}}},
    {"Blur_6",
     {{"coord0", V, false, 32, 1}, {"coord1", V, false, 33, 1}, {"delta", V, false, 35, 1}, {"dir", V, false, 34, 1},
      {"baseTexture", P, true, 0, 1}, {"factor0", P, false, 32, 1}, {"factor1", P, false, 33, 1}}},
    {"DownSample_1x2", {{"baseTexture", P, true, 0, 1}}},
    {"DownSample_1x4", {{"delta", V, false, 32, 1}, {"baseTexture", P, true, 0, 1}}},
    {"DownSample_1x8", {{"delta", V, false, 32, 1}, {"baseTexture", P, true, 0, 1}}},
    {"DownSample_2x1", {{"baseTexture", P, true, 0, 1}}},
    {"DownSample_2x2", {{"baseTexture", P, true, 0, 1}}},
    {"DownSample_2x4", {{"delta", V, false, 32, 1}, {"baseTexture", P, true, 0, 1}}},
    {"DownSample_2x8", {{"delta", V, false, 32, 1}, {"baseTexture", P, true, 0, 1}}},
    {"DownSample_4x1", {{"delta", V, false, 32, 1}, {"baseTexture", P, true, 0, 1}}},
    {"DownSample_4x2", {{"delta", V, false, 32, 1}, {"baseTexture", P, true, 0, 1}}},
    {"DownSample_4x4", {{"delta", V, false, 32, 1}, {"baseTexture", P, true, 0, 1}}},
    {"DownSample_8x1", {{"delta", V, false, 32, 1}, {"baseTexture", P, true, 0, 1}}},
    {"DownSample_8x2", {{"delta", V, false, 32, 1}, {"baseTexture", P, true, 0, 1}}},
    {"DownSample_8x8", {{"delta", V, false, 32, 1}, {"baseTexture", P, true, 0, 1}}},
    {"Bloom", {{"baseTexture", P, true, 0, 1}, {"scale", P, false, 34, 1}, {"threshold", P, false, 32, 1}}},
    {"Glow",
     {{"baseTexture", P, true, 0, 1}, {"glowColor", P, false, 33, 1}, {"scale", P, false, 34, 1},
      {"threshold", P, false, 32, 1}}},
    {"Radial_Blur",
     {{"baseTexture", P, true, 0, 1}, {"factor1A", P, false, 32, 1}, {"factor1B", P, false, 33, 1},
      {"factor2A", P, false, 34, 1}, {"factor2B", P, false, 35, 1}, {"sampleStrength", P, false, 36, 1}}},
    {"Compose", {{"baseTexture", P, true, 0, 1}}},
    {"Blend", {{"baseTexture", P, true, 0, 1}, {"baseTexture2", P, true, 1, 1}}},
    {"RadialBlurFast_Blur",
     {{"baseTexture", P, true, 0, 1}, {"factor1A", P, false, 32, 1}, {"factor1B", P, false, 33, 1},
      {"factor2A", P, false, 34, 1}, {"factor2B", P, false, 35, 1}}},
    {"RadialBlurFast_Compose", {{"baseTexture", P, true, 0, 1}, {"sampleStrength", P, false, 32, 1}}},
    {"Compose_colorize",
     {{"sampleStrength", V, false, 32, 1}, {"additionalModificator", P, false, 35, 1}, {"baseTexture", P, true, 0, 1},
      {"colorModificatorFarPlane", P, false, 34, 1}, {"colorModificatorNearPlane", P, false, 33, 1},
      {"colorRangeMultiplicator", P, false, 36, 1}, {"depthParams", P, false, 37, 1}, {"depthTexture", P, true, 3, 1},
      {"depthUnpackConst", P, false, 38, 1}, {"secondTexture", P, true, 1, 1}, {"thirdTexture", P, true, 2, 1}}},
    {"colorize", {{"baseTexture", P, true, 0, 1}, {"colorModificator", P, false, 32, 1}}},
    {"color_Correction",
     {{"a", P, false, 32, 1}, {"b", P, false, 33, 1}, {"baseTexture", P, true, 0, 1}, {"modificator", P, false, 35, 1},
      {"saturateValue", P, false, 34, 1}}},
    {"desaturate", {{"baseTexture", P, true, 0, 1}, {"value", P, false, 32, 1}}},
    {"fullBlur", {{"delta", V, false, 32, 1}, {"baseTexture", P, true, 0, 1}, {"size", P, false, 33, 1}}},
    {"FastHUDRenderer",
     {{"AddColor", V, false, 37, 1}, {"MulColor", V, false, 36, 1}, {"Transform", V, false, 32, 4},
      {"polyTexture", P, true, 0, 1}}},
    {"Water",
     {{"EyePosition", V, false, 14, 1}, {"ReflectionViewProjection", V, false, 23, 4},
      {"RefractionViewProjection", V, false, 27, 4}, {"Wave1Transform0", V, false, 31, 1},
      {"Wave1Transform1", V, false, 32, 1}, {"Wave2Transform0", V, false, 33, 1}, {"Wave2Transform1", V, false, 34, 1},
      {"World", V, false, 15, 4}, {"WorldInverseTranspose", V, false, 19, 3}, {"WorldViewProjection", V, false, 10, 4},
      {"Color", P, false, 36, 1}, {"CosinePower", P, false, 39, 1}, {"DiffuseInfluence", P, false, 47, 1},
      {"FogColor", P, false, 49, 1}, {"FogDensity", P, false, 48, 1}, {"FogMaxValue", P, false, 50, 1},
      {"FresnelMaxValue", P, false, 46, 1}, {"FresnelMinValue", P, false, 45, 1},
      {"FresnelPowerFactors", P, false, 44, 1}, {"LightDirInWorldSpace", P, false, 37, 1}, {"NormalMap", P, true, 0, 1},
      {"ReflectionAmount", P, false, 40, 1}, {"ReflectionDistortionAmount", P, false, 41, 1},
      {"ReflectionMap", P, true, 1, 1}, {"RefractionAmount", P, false, 42, 1},
      {"RefractionDistortionAmount", P, false, 43, 1}, {"RefractionMap", P, true, 2, 1}, {"Specular", P, false, 38, 1},
      {"SpecularDistortion", P, false, 71, 1}, {"WaveBlendFactor", P, false, 35, 1}}},
    {"WaterShadow",
     {{"NormalizedLightDir", V, false, 19, 1}, {"ViewProjection", V, false, 14, 4}, {"WaterHeight", V, false, 18, 1},
      {"World", V, false, 10, 4}}},
    {"ShoreLine",
     {{"EyePosition", V, false, 14, 1}, {"FoamAmplitude1", V, false, 62, 1}, {"FoamAmplitude2", V, false, 63, 1},
      {"FoamPhaseShift1", V, false, 60, 1}, {"FoamPhaseShift2", V, false, 61, 1}, {"FoamTime1", V, false, 58, 1},
      {"FoamTime2", V, false, 59, 1}, {"ReflectionViewProjection", V, false, 23, 4},
      {"RefractionViewProjection", V, false, 27, 4}, {"Wave1Transform0", V, false, 31, 1},
      {"Wave1Transform1", V, false, 32, 1}, {"Wave2Transform0", V, false, 33, 1}, {"Wave2Transform1", V, false, 34, 1},
      {"WaveAmplitude", V, false, 55, 1}, {"WaveAmplitudeVariation", V, false, 56, 1},
      {"WaveAmplitudeVariationPhaseShift", V, false, 57, 1}, {"WavePhaseShift", V, false, 52, 1},
      {"WaveReturnPower", V, false, 54, 1}, {"WaveSplashPower", V, false, 53, 1}, {"WaveTime", V, false, 51, 1},
      {"World", V, false, 15, 4}, {"WorldInverseTranspose", V, false, 19, 3}, {"WorldViewProjection", V, false, 10, 4},
      {"Color", P, false, 36, 1}, {"CosinePower", P, false, 39, 1}, {"DiffuseInfluence", P, false, 47, 1},
      {"FoamDelta", P, false, 70, 1}, {"FoamDistortionFactor1_1", P, false, 64, 1},
      {"FoamDistortionFactor1_2", P, false, 65, 1}, {"FoamDistortionFactor2_1", P, false, 66, 1},
      {"FoamDistortionFactor2_2", P, false, 67, 1}, {"FoamIntensity1", P, false, 68, 1},
      {"FoamIntensity2", P, false, 69, 1}, {"FoamTexture", P, true, 3, 1}, {"FogColor", P, false, 49, 1},
      {"FogDensity", P, false, 48, 1}, {"FogMaxValue", P, false, 50, 1}, {"FresnelMaxValue", P, false, 46, 1},
      {"FresnelMinValue", P, false, 45, 1}, {"FresnelPowerFactors", P, false, 44, 1},
      {"LightDirInWorldSpace", P, false, 37, 1}, {"NormalMap", P, true, 0, 1}, {"ReflectionAmount", P, false, 40, 1},
      {"ReflectionDistortionAmount", P, false, 41, 1}, {"ReflectionMap", P, true, 1, 1},
      {"RefractionAmount", P, false, 42, 1}, {"RefractionDistortionAmount", P, false, 43, 1},
      {"RefractionMap", P, true, 2, 1}, {"Specular", P, false, 38, 1}, {"SpecularDistortion", P, false, 71, 1},
      {"WaveBlendFactor", P, false, 35, 1}}},
    {"Caustics",
     {{"InvMaxDepth", V, false, 23, 1}, {"ViewProjection", V, false, 10, 4}, {"WaterHeight", V, false, 24, 1},
      {"World", V, false, 14, 4}, {"xAxisWithScale", V, false, 19, 1}, {"yAxisWithScale", V, false, 20, 1},
      {"CausticsColor", P, false, 25, 1}, {"CausticsMap", P, true, 0, 1}}},
    {"ChromaticDarken",
     {{"EyePosition", V, false, 18, 1}, {"InvMaxDepth", V, false, 23, 1}, {"ViewProjection", V, false, 10, 4},
      {"WaterHeight", V, false, 21, 1}, {"World", V, false, 14, 4}, {"InvHalfWayLength", P, false, 22, 1}}},
    {"glassCarShader", {{"WorldViewProjection", V, false, 25, 4}, {"ghostColor", P, false, 9, 1}}},
    {"glassCarSkinnedShader",
     {{"SkinMatrices", V, false, 32, 192}, {"ViewProjection", V, false, 16, 4}, {"ghostColor", P, false, 9, 1}}},
    {"pictogramColor",
     {{"carColorDecal1", P, false, 33, 1}, {"carColorDecal2", P, false, 34, 1}, {"carColorDecal3", P, false, 35, 1},
      {"carColorMain", P, false, 32, 1}, {"carTextureColor", P, true, 0, 1}, {"carUpperColor", P, true, 1, 1}}},
    {"GrassInstanced",
     {{"TuftHeight", V, false, 36, 1}, {"ViewProjection", V, false, 32, 4}, {"DiffuseColor", P, false, 32, 1}}},
    {"RubbishInstanced", {{"ViewProjection", V, false, 32, 4}, {"DiffuseColor", P, false, 32, 1}}},
};

// Linear search by name; the first match wins and an unknown name gives nullptr. The result points
// into spec.shaders, so it holds only as long as that spec lives and its vector is not changed.
const ShaderDef* find(const Spec& spec, const std::string& name) {
  for (const ShaderDef& s : spec.shaders)
    if (s.name == name) return &s;
  return nullptr;
}

// Walks the expected table rather than the specification, so a missing shader or input fails by
// name. The size comparisons then catch what the walk cannot see: extra inputs and extra shaders.
TEST(ShaderSpec, TheBuiltinSpecificationGivesEachShaderItsInterface) {
  Spec spec;
  std::string error;
  // Without a specification everything below would fail for the same reason, so the test stops
  // here and prints the reader's own message.
  ASSERT_TRUE(readSpec(VEL_SHADER_SPEC, &spec, &error)) << error;
  for (const Interface& want : kInterfaces) {
    // Adds the shader's name to each failure in this round; the expectations below would otherwise
    // print only bare values from a loop over many shaders.
    SCOPED_TRACE(want.shader);
    const ShaderDef* def = find(spec, want.shader);
    // An assertion and not an expectation, because def is dereferenced right after it. It ends the
    // whole test, so later shaders are not looked at once one is missing.
    ASSERT_NE(def, nullptr);
    // The program lookup below reads passes[0] only, so a shader with a second pass would go
    // partly unchecked. An empty list would make that index invalid.
    ASSERT_EQ(def->passes.size(), 1u);
    // Together with the search for every listed name this shows that the shader has no further
    // inputs. Billboard, for example, must have two constants and one sampler to match its three
    // entries.
    EXPECT_EQ(def->constants.size() + def->samplers.size(), want.inputs.size());
    for (const Input& in : want.inputs) {
      SCOPED_TRACE(in.name);
      // Stays false when no entry has the name, so a missing input and one at the wrong register
      // fail through the same expectation.
      bool found = false;
      if (in.sampler) {
        // The match is made by name first and the stage and register are judged afterwards. If a
        // name occurred twice, the last entry would decide.
        for (const Sampler& s : def->samplers)
          if (s.name == in.name) found = s.stage == in.stage && s.reg == in.reg;
      } else {
        // Constants are also compared by count, since one that is too short would leave the tail
        // of a matrix or an array unset, even with the right first register.
        for (const Constant& c : def->constants)
          if (c.name == in.name) found = c.stage == in.stage && c.reg == in.reg && c.count == in.count;
      }
      EXPECT_TRUE(found);
      // And the program reads it.
      const std::string& file = in.stage == V ? def->passes[0].vertex : def->passes[0].pixel;
      // Program files are named relative to the specification's folder. A file that cannot be
      // opened gives an empty body, so the search below fails and prints the file name.
      std::ifstream program(spec.folder + "/" + file);
      std::string body((std::istreambuf_iterator<char>(program)), std::istreambuf_iterator<char>());
      // The word boundaries keep a longer name from standing in for a shorter one: in Blend,
      // baseTexture2 alone would not satisfy the search for baseTexture. It is a search of the
      // text, so a mention in a comment counts as well.
      EXPECT_TRUE(std::regex_search(body, std::regex(std::string("\\b") + in.name + "\\b"))) << file;
    }
  }
  // The loop has found each listed shader, and the listed names are distinct, so equal sizes mean
  // that the specification holds no shader without an entry. Adding a shader therefore requires a
  // new entry in kInterfaces.
  EXPECT_EQ(spec.shaders.size(), kInterfaces.size()) << "every shader has its interface listed";
}

// The interface table says where a value goes but not who supplies it. This test covers the second
// part, with one shader fed by the camera and one fed per object.
TEST(ShaderSpec, CameraAndObjectValuesAreRecordedByMeaning) {
  Spec spec;
  std::string error;
  ASSERT_TRUE(readSpec(VEL_SHADER_SPEC, &spec, &error)) << error;
  const ShaderDef* billboard = find(spec, "Billboard");
  ASSERT_NE(billboard, nullptr);
  // Constants are picked by position, so this depends on their order in the specification: the
  // view projection first and the material's colour second. Reordering them there breaks the test
  // without changing the shader's behaviour.
  EXPECT_EQ(billboard->constants[0].source, Source::Camera);
  EXPECT_EQ(billboard->constants[0].kind, gfx::binding::kViewProjection);
  EXPECT_EQ(billboard->constants[1].source, Source::Material);
  const ShaderDef* glass = find(spec, "glassCarShader");
  ASSERT_NE(glass, nullptr);
  // Both shaders take a matrix of four registers, yet this one includes the world transform and so
  // has to come from the object and not from the camera.
  EXPECT_EQ(glass->constants[0].source, Source::Object);
  EXPECT_EQ(glass->constants[0].kind, gfx::binding::kWorldViewProjection);
}

// Uses FastHUDRenderer because it mixes single registers, a matrix and a texture, which makes each
// step of the offset arithmetic visible. The layout and the binding table are computed by separate
// calls and must agree on the same offsets.
TEST(ShaderSpec, ParametersFollowThePassStatesAndTexturesTakeASlotEach) {
  Spec spec;
  std::string error;
  ASSERT_TRUE(readSpec(VEL_SHADER_SPEC, &spec, &error)) << error;
  std::uint32_t valueSize = 0;
  std::vector<ParamLayout> params = paramLayout(*find(spec, "FastHUDRenderer"), &valueSize);
  // Three constants and one sampler; the parameters keep the constants in their order and put the
  // texture after them.
  ASSERT_EQ(params.size(), 4u);
  EXPECT_EQ(params[0].name, "AddColor");
  // The first 128 bytes belong to the pass states, so the first parameter starts there and not at
  // 0.
  EXPECT_EQ(params[0].valueOffset, 128u);
  EXPECT_EQ(params[2].name, "Transform");
  // AddColor and MulColor take one register each, 16 bytes, so the matrix starts at 128 + 16 + 16
  // = 160.
  EXPECT_EQ(params[2].valueOffset, 160u);
  // Four registers of four floats: 4 * 16 = 64 bytes.
  EXPECT_EQ(params[2].valueSize, 64u);
  EXPECT_EQ(params[3].name, "polyTexture");
  EXPECT_EQ(params[3].registerClass, 0u);
  // The texture's slot follows the matrix directly: 160 + 64 = 224.
  EXPECT_EQ(params[3].valueOffset, 224u);
  EXPECT_EQ(params[3].valueSize, 16u);
  // The total is the end of the last slot, 224 + 16 = 240, with no padding after it.
  EXPECT_EQ(valueSize, 240u);

  // The table is built from the same definition, without being handed the layout above, so
  // matching offsets below show that both functions follow one rule.
  std::vector<std::uint8_t> table = bindingTable(*find(spec, "FastHUDRenderer"));
  gfx::binding::View view(table.data(), table.size());
  const char* reason = nullptr;
  // The table is checked against the size that paramLayout reported. The test stops on a failure,
  // because the reads below rely on a well-formed table.
  ASSERT_TRUE(view.check(valueSize, &reason)) << reason;
  // AddColor, MulColor and Transform fill registers 32 to 37 without a gap, yet they count as
  // three runs: neighbouring constants are not merged, since each has its own place among the
  // values.
  EXPECT_EQ(view.runCount(gfx::binding::kVertexFloat), 3u);
  EXPECT_EQ(view.runCount(gfx::binding::kPixelTexture), 1u);
  // Index 2 follows the order of declaration, as in params[2]. By register number Transform would
  // come first, since 32 is the lowest of the three.
  gfx::binding::MaterialEntry transform = view.material(gfx::binding::kVertexFloat, 2);
  EXPECT_EQ(transform.reg, 32u);
  EXPECT_EQ(transform.count, 4u);
  // The same 160 as in the layout; if the two differed, the matrix would be read from another
  // parameter's bytes.
  EXPECT_EQ(transform.valueOffset, 160u);
}

// Registers the drawing code fills itself are named for the program but are
// no material parameter, so a material never overwrites them.
TEST(ShaderSpec, RegistersTheDrawingCodeSetsGetNoParameter) {
  // Palette is marked as filled by the drawing code and comes first, while tint is an ordinary
  // constant. Palette names no stage, and the last expectation needs it to land in the vertex
  // stage.
  const char text[] =
      "<shaderspec><shader name=\"S\"><pass vertex=\"a\" pixel=\"b\"/>\n"
      "<constant name=\"Palette\" register=\"32\" count=\"192\" array=\"true\" draw=\"true\"/>\n"
      "<constant name=\"tint\" stage=\"pixel\" register=\"9\"/></shader></shaderspec>";
  Spec spec;
  std::string error;
  // The size leaves out the terminating zero of the array, which is no part of the document.
  ASSERT_TRUE(parseSpec(text, sizeof text - 1, "spec.xml", &spec, &error)) << error;
  const ShaderDef& def = spec.shaders[0];
  // The constant stays in the definition and is only marked, because the header for the program
  // still needs its name and register.
  EXPECT_EQ(def.constants[0].source, Source::Draw);
  std::uint32_t valueSize = 0;
  std::vector<ParamLayout> params = paramLayout(def, &valueSize);
  // Only tint remains, at index 0, although it is declared second: skipped constants leave no
  // empty place in the list.
  ASSERT_EQ(params.size(), 1u);
  EXPECT_EQ(params[0].name, "tint");
  std::vector<std::uint8_t> table = bindingTable(def);
  gfx::binding::View view(table.data(), table.size());
  // Palette is the only vertex constant, so no vertex run may be left. A run here would let a
  // material write over the 192 registers from 32 on.
  EXPECT_EQ(view.runCount(gfx::binding::kVertexFloat), 0u);
  // Nor may it turn up as an object or camera value, which would also have it written from the
  // table.
  EXPECT_EQ(view.objectCount() + view.cameraCount(), 0u);
  // The program still reaches the registers by name. Being an array, Palette becomes a macro with
  // an index, so Palette(3) reads VC[32 + (3)], and the inner parentheses keep a compound index
  // together.
  EXPECT_NE(stageHeader(def, Stage::Vertex).find("#define Palette(i) VC[32 + (i)]\n"), std::string::npos);
}

// The message is what someone editing a specification gets to see, so the wording and the line are
// pinned along with the refusal itself.
TEST(ShaderSpec, MistakesAreReportedWithTheirLine) {
  // message is the beginning of the expected error and not necessarily the whole of it.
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
  // Spec and error are created anew for each case, so no message or shader left by one can affect
  // the next.
  for (const Case& c : cases) {
    Spec spec;
    std::string error;
    EXPECT_FALSE(parseSpec(c.text, std::strlen(c.text), "spec.xml", &spec, &error)) << c.text;
    // rfind with position 0 can match only at the start, which makes this a prefix test. The
    // cut-off document needs that: its expected text ends after the line number, leaving the rest
    // of the wording open.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
  }
}

// The definition is put together in code, without the parser, so a failure here points at
// stageHeader alone.
TEST(ShaderSpec, StageHeadersNameEachInputByItsRegister) {
  ShaderDef def;
  def.name = "H";
  Constant m;
  m.name = "Transform";
  m.reg = 32;
  m.count = 4;
  // Copying m carries over its register and count, so each field that should differ must be set
  // again, as is done here for all but the defaults.
  Constant v = m;
  v.name = "tint";
  v.stage = Stage::Pixel;
  v.reg = 5;
  v.count = 1;
  // Bones keeps register 32 and the vertex stage from m, and so overlaps Transform. That does not
  // matter here, since only the generated text is compared and nothing is drawn.
  Constant a = m;
  a.name = "Bones";
  // Six registers are no four-row matrix, so the name is expected as an indexed macro, while
  // Transform with four becomes rows(VC, 32).
  a.count = 6;
  def.constants = {m, v, a};
  Sampler s;
  s.name = "shadowMap";
  s.reg = 2;
  // A comparing sampler has to be declared with the shadow sampler type of GLSL, sampler2DShadow,
  // and the expectation on the pixel header checks for it.
  s.compare = true;
  def.samplers = {s};
  std::string vertex = stageHeader(def, Stage::Vertex), pixel = stageHeader(def, Stage::Pixel);
  // The closing line break is part of the search, so anything appended to the definition would be
  // noticed as well.
  EXPECT_NE(vertex.find("#define Transform rows(VC, 32)\n"), std::string::npos) << vertex;
  EXPECT_NE(vertex.find("#define Bones(i) VC[32 + (i)]\n"), std::string::npos) << vertex;
  // tint belongs to the pixel stage; naming it in the vertex header would give the vertex program
  // a macro for a register of the other stage.
  EXPECT_EQ(vertex.find("tint"), std::string::npos);
  EXPECT_NE(pixel.find("#define tint PC[5]\n"), std::string::npos) << pixel;
  // The sampler variable is called after its unit, s2 for register 2, and the shader's own name is
  // then defined as an alias for it.
  EXPECT_NE(pixel.find("uniform sampler2DShadow s2;\n#define shadowMap s2\n"), std::string::npos) << pixel;
}

}  // namespace
}  // namespace tools::shaderspec
