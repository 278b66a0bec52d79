/*
 * Checks how shader blobs are registered or refused and which device calls a shader makes, using a
 * recording device whose call log and constant registers can be read back. The fixture builds
 * blobs from spec definitions, keeps them alive and registers them with a ShaderManager; the tests
 * then send camera, object or material values and compare what the device recorded. Registration
 * itself makes programs and so leaves calls in the log, which is why tests clear the log just
 * before the step they measure. The refusal tests overwrite chosen words of a good blob, and the
 * last test splits driver log lines without any device.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <memory>
#include <string>
#include <vector>

#include "core/tests/log_capture.h"
#include "datacompile/image/image_relocator.h"
#include "datacompile/type/compiled_type.h"
#include "datacompile/type/layout.h"
#include "gfx/material/material.h"
#include "gfx/material/material_system.h"
#include "gfx/scene/camera.h"
#include "gfx/scene/scene_node.h"
#include "gfx/shader/binding_table.h"
#include "gfx/shader/hw_shader.h"
#include "gfx/shader/shader_log.h"
#include "gfx/shader/shader_manager.h"
#include "gfx/state/render_state.h"
#include "gfx/tests/recording_render_device.h"
#include "gfx/tests/shader_blob_fixture.h"
#include "math/types/matrix44.h"

namespace gfx {
namespace {

namespace gpu = platform::gpu;
namespace spec = tools::shaderspec;
using spec::Source;
using spec::Stage;
using testing::ShaderBlobs;

// Both bodies write a constant, because the tests read recorded calls and registers and never look
// at a pixel.
constexpr const char* kVertex = "void main() { velOutputPosition(vec4(0.0)); }\n";
constexpr const char* kPixel = "void main() { velOutput(vec4(1.0)); }\n";

// Copies index for index without transposing. Row i of the row-vector matrix becomes column i in
// glm, so a translation in row 3 lands in g[3], where glm expects it. Products therefore change
// order: the row-vector product a * b is written b * a in glm.
glm::mat4 toGlm(const math::Matrix44& m) {
  glm::mat4 g;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) g[i][j] = m.m[i][j];
  return g;
}

// The registers a row-vector matrix is sent as: its rows, which are glm's columns.
std::vector<float> registersOf(const glm::mat4& g, std::uint32_t count = 4) {
  // count is in registers of four floats, so the default of 4 gives the 16 values of a whole
  // matrix.
  std::vector<float> out;
  for (std::uint32_t i = 0; i < count; ++i)
    for (int j = 0; j < 4; ++j) out.push_back(g[static_cast<int>(i)][j]);
  return out;
}

// Forces the fourth lane to 0, 0, 0, 1. A node or camera matrix may hold leftovers there, and the
// expected values must be those of a plain affine matrix.
glm::mat4 affine(glm::mat4 g) {
  for (int i = 0; i < 4; ++i) g[i][3] = i == 3 ? 1.0f : 0.0f;
  return g;
}

// Owns the manager and the bytes of the blobs given to it. Derived fixtures call SetUp() here
// first, then add their own scene.
class HWShaderTest : public testing::RecordingRenderDeviceTest {
 protected:
  // The base fixture goes first because RenderState::create() takes the device that
  // RenderDevice::get() then provides. The two programs are stored under the names that the shader
  // definitions in the tests refer to.
  void SetUp() override {
    RecordingRenderDeviceTest::SetUp();
    ASSERT_TRUE(RenderState::create(system::RenderDevice::get()->device));
    ASSERT_TRUE(MaterialSystem::create());
    manager = std::make_unique<ShaderManager>();
    blobs.program("a.vs.glsl", kVertex);
    blobs.program("a.ps.glsl", kPixel);
  }
  // Undoes SetUp() in reverse. The manager goes first because its destruction releases programs
  // through the device, which has to exist still. A test may already have reset it; a second reset
  // does nothing.
  void TearDown() override {
    manager.reset();
    MaterialSystem::destroy();
    RenderState::destroy();
    RecordingRenderDeviceTest::TearDown();
  }

  // Registers a blob kept alive by the test; the shader, or null.
  HWShader* add(const char* name, std::vector<std::uint8_t> blob) {
    // Registration rewrites a blob in place, so the parameter is a copy and a caller can pass the
    // same bytes many times. The heap vector keeps the bytes at one address while stored grows. A
    // refused blob stays here as well, so a test can inspect it through stored.back().
    stored.push_back(std::make_unique<std::vector<std::uint8_t>>(std::move(blob)));
    std::vector<std::uint8_t>& b = *stored.back();
    if (!manager->registerShaderSpec(name, b.data(), b.size())) return nullptr;
    // The lookup goes by name and yields the first match, so for a name already taken this returns
    // the older shader, not the one just registered.
    return static_cast<HWShader*>(manager->findShader(name));
  }
  HWShader* add(const spec::ShaderDef& def) { return add(def.name.c_str(), blobs.build(def)); }

  // Where the first pass's binding table lies in a stored blob.
  std::size_t tableOffset(std::vector<std::uint8_t> blob) {
    // Relocates a private copy, as the caller still needs the stored form. The distance from the
    // start of the buffer is the same in both. 0 means the blob was refused, which callers rule
    // out before using the offset.
    datacompile::ImageRelocator r;
    auto* shader = r.relocateBlob<HWShader>(blob.data(), blob.size());
    if (!shader) return 0;
    return static_cast<std::size_t>(shader->passData(0).bindings - blob.data());
  }

  // first and count are in registers of four floats: first 4 with count 1 reads floats 16 to 19.
  // The braces pick the vector's iterator-range constructor, since pointers do not convert to
  // float.
  std::vector<float> vertexRegisters(std::uint32_t first, std::uint32_t count) {
    const float* f = fake().vertexConstantsF() + first * 4;
    return {f, f + count * 4};
  }
  // The pixel stage has a register file of its own, so the same number names a different register
  // here than in vertexRegisters().
  std::vector<float> pixelRegisters(std::uint32_t first, std::uint32_t count) {
    const float* f = fake().pixelConstantsF() + first * 4;
    return {f, f + count * 4};
  }
  // Compares the whole recorded text, arguments included; a prefix does not match. The cast is
  // there because the fixture's fake() is not callable on a const object.
  bool logged(const std::string& call) const {
    const auto& calls = const_cast<HWShaderTest*>(this)->fake().calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }

  ShaderBlobs blobs;
  std::unique_ptr<ShaderManager> manager;
  // Members are destroyed in reverse order, so these bytes go before manager would. TearDown()
  // resets the manager earlier, while its blobs still exist.
  std::vector<std::unique_ptr<std::vector<std::uint8_t>>> stored;
};

// The sizes are worked out for the 32-bit layout, not with sizeof, so the expected numbers do not
// depend on the pointer width of the machine running the test.
TEST(HWShaderLayout, RecordsKeepTheir32BitSizes) {
  datacompile::Layout l = datacompile::layout32();
  EXPECT_EQ(datacompile::layoutOf<HWShader>(l).size, 336u);
  EXPECT_EQ(datacompile::layoutOf<HWShaderPassData>(l).size, 40u);
  EXPECT_EQ(datacompile::layoutOf<HWShaderImpl>(l).size, 8u);
  EXPECT_EQ(datacompile::layoutOf<HwShaderDebugInfo>(l).size, 20u);
  EXPECT_EQ(datacompile::layoutOf<HwShaderDependancy>(l).size, 12u);
  EXPECT_EQ(datacompile::layoutOf<Shader::ParamInfo>(l).size, 12u);
}

TEST_F(HWShaderTest, NamesAreFoundExactlyInRegistrationOrder) {
  HWShader* first = add(ShaderBlobs::shader("Blur_1", "a.vs.glsl", "a.ps.glsl"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(manager->findShader("blur_1"), nullptr);
  EXPECT_EQ(manager->findShader("Blur_1"), first);
  EXPECT_STREQ(first->getName(), "Blur_1");
  EXPECT_EQ(first->getTypeName(), datacompile::recordOf<HWShader>());
  EXPECT_TRUE(first->hasPrograms(0));
  EXPECT_FALSE(first->hasPrograms(1)) << "an absent pass";

  // The second registration succeeds and raises the count to 2, but add() looks the name up again
  // and gets the first shader back.
  HWShader* second = add("Blur_1", blobs.build(ShaderBlobs::shader("Blur_1", "a.vs.glsl", "a.ps.glsl")));
  EXPECT_EQ(second, first) << "a duplicate is appended and the first stays found";
  EXPECT_EQ(manager->count(), 2u);
  EXPECT_EQ(manager->findShader("Blur_2"), nullptr);
}

TEST_F(HWShaderTest, NamesOf64CharactersAndMoreAreRefused) {
  testing_output::LogCapture log("gfx");
  // The limit applies to the registered name, not to the name inside the blob, which is just "n".
  // 63 characters still fit; one more is refused and leaves the count at 1.
  std::string name(ShaderManager::kNameSize - 1, 'n');
  EXPECT_NE(add(name.c_str(), blobs.build(ShaderBlobs::shader("n", "a.vs.glsl", "a.ps.glsl"))), nullptr);
  name += 'n';
  EXPECT_EQ(add(name.c_str(), blobs.build(ShaderBlobs::shader("n", "a.vs.glsl", "a.ps.glsl"))), nullptr);
  EXPECT_EQ(manager->count(), 1u);
  EXPECT_NE(log.text().find("longer than 63 characters"), std::string::npos) << log.text();
}

TEST_F(HWShaderTest, The257thShaderIsRefusedBeforeItIsRelocated) {
  testing_output::LogCapture log("gfx");
  std::vector<std::uint8_t> blob = blobs.build(ShaderBlobs::shader("S", "a.vs.glsl", "a.ps.glsl"));
  // Fills the table with S0 to S255, so the next name, S256, is the 257th.
  for (std::uint32_t i = 0; i < ShaderManager::kMaxShaders; ++i)
    ASSERT_NE(add(("S" + std::to_string(i)).c_str(), blob), nullptr);
  fake().clearCalls();
  // Goes to the manager directly instead of through add(), which would hand over its own copy;
  // here the bytes that were passed can be compared afterwards.
  std::vector<std::uint8_t> last = blob;
  EXPECT_FALSE(manager->registerShaderSpec("S256", last.data(), last.size()));
  EXPECT_EQ(last, blob) << "the refused blob stays in its stored form";
  EXPECT_TRUE(fake().calls().empty()) << "no programs made for it";
  EXPECT_EQ(manager->count(), ShaderManager::kMaxShaders);
  EXPECT_EQ(manager->findShader("S256"), nullptr);
  EXPECT_NE(log.text().find("the table holds 256 shaders"), std::string::npos);
}

TEST_F(HWShaderTest, ShutdownReleasesThePrograms) {
  std::vector<std::uint8_t> blob = blobs.build(ShaderBlobs::shader("S", "a.vs.glsl", "a.ps.glsl"));
  ASSERT_NE(add("S", blob), nullptr);
  fake().clearCalls();
  // Destroying the manager has to release both programs of the pass: 1 is the vertex program and 2
  // the pixel program, numbered in the order they were made.
  manager.reset();
  EXPECT_TRUE(logged("releaseShader(1)"));
  EXPECT_TRUE(logged("releaseShader(2)"));
  EXPECT_FALSE(ShaderManager().registerShaderSpec("none", nullptr, 0)) << "a missing blob registers nothing";
}

TEST_F(HWShaderTest, BlobsThatAreNotShaderImagesOrWhoseTablesDoNotFitAreRefused) {
  testing_output::LogCapture log("gfx");
  spec::ShaderDef def = ShaderBlobs::shader("T", "a.vs.glsl", "a.ps.glsl");
  // One material constant gives the table a single binding, so the offsets in the cases below are
  // fixed.
  def.constants.push_back(ShaderBlobs::constant("tint", Stage::Pixel, 3, 1));
  std::vector<std::uint8_t> good = blobs.build(def);
  std::size_t table = tableOffset(good);
  ASSERT_GT(table, 0u);

  // One 16-bit word to overwrite in an otherwise good table, so that each case breaks a single
  // rule.
  struct Case {
    const char* what;
    std::size_t at;     // within the table
    std::uint16_t word;
  };
  const Case cases[] = {
      {"object list past the table", 0, 0x7FF0},
      {"camera list past the table", 4, 0x7FF0},
      {"a run ending past the table", 24, 0x7FF0},
      {"runs out of order", 10, 2},
      {"a register past the pixel file", 26, static_cast<std::uint16_t>(223 | 2 << 9)},
      {"a value past the block", 26 + 2, 0x4000},
  };
  for (const Case& c : cases) {
    // Starts from the good blob again, so damage does not add up from case to case.
    std::vector<std::uint8_t> bad = good;
    // The single material binding is the table's only entry, at the end of the header.
    bad[table + c.at] = static_cast<std::uint8_t>(c.word);
    // Words are stored low byte first: 0x7FF0 becomes F0, then 7F.
    bad[table + c.at + 1] = static_cast<std::uint8_t>(c.word >> 8);
    fake().clearCalls();
    EXPECT_EQ(add("T", bad), nullptr) << c.what;
    // The table has to be checked before any program is made; otherwise a refused shader would
    // leave programs behind on the device.
    EXPECT_FALSE(logged("createVertexShader()")) << c.what << ": no programs for it";
  }
  std::vector<std::uint8_t> truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  EXPECT_EQ(add("T", truncated), nullptr);
  // A root that is no shader: refused before anything of the blob changes.
  std::vector<std::uint8_t> rootless = good;
  // The last four bytes of a blob hold the offset of its root object. Pointing them at the binding
  // table gives a root that exists but has the wrong type. Only the low 16 bits of the offset are
  // filled in, which is enough for a blob this small.
  const std::uint8_t offset[4] = {static_cast<std::uint8_t>(table), static_cast<std::uint8_t>(table >> 8), 0, 0};
  std::memcpy(rootless.data() + rootless.size() - 4, offset, 4);
  std::vector<std::uint8_t> before = rootless;
  EXPECT_EQ(add("T", rootless), nullptr);
  // stored.back() is the copy that add() passed on; equal bytes show that relocation had not begun
  // when the blob was refused.
  EXPECT_EQ(*stored.back(), before);
  EXPECT_EQ(manager->count(), 0u);
  EXPECT_NE(log.text().find("outside"), std::string::npos) << log.text();
  EXPECT_NE(add(def), nullptr) << "the good blob still registers";
}

// A shader whose tables list every camera kind, the shadow map and every object kind.
spec::ShaderDef everyConstant() {
  spec::ShaderDef def = ShaderBlobs::shader("Every", "a.vs.glsl", "a.ps.glsl");
  // The seven kinds get four registers apiece so that they cannot overlap: camera kinds start at 4
  // * kind in both stages, object kinds at 100 + 4 * kind. Kind 2, for example, starts at 8 and at
  // 108.
  for (std::uint8_t kind = 0; kind <= 6; ++kind) {
    // The eye position and the time are single vectors and take one register; the other camera
    // kinds are matrices and take four.
    std::uint32_t count = kind == binding::kEyePosition || kind == binding::kTime ? 1 : 4;
    def.constants.push_back(ShaderBlobs::constant("c" + std::to_string(kind), Stage::Vertex, 4u * kind, count,
                                                  Source::Camera, kind));
    // The pixel stage's camera kinds are the vertex ones plus 8, so kinds 8 to 14 carry the same
    // values as 0 to 6.
    def.constants.push_back(ShaderBlobs::constant("p" + std::to_string(kind), Stage::Pixel, 4u * kind, count,
                                                  Source::Camera, static_cast<std::uint8_t>(kind + 8)));
    // Among the object kinds only the eye in object space is a vector.
    count = kind == binding::kEyeInObject ? 1 : 4;
    def.constants.push_back(ShaderBlobs::constant("o" + std::to_string(kind), Stage::Vertex, 100 + 4u * kind, count,
                                                  Source::Object, kind));
  }
  def.samplers.push_back(ShaderBlobs::sampler("shadow", Stage::Pixel, 5, Source::Camera));
  return def;
}

// Sets up a camera off every axis and a node that rotates, scales unevenly and moves, so that a
// swapped, transposed or wrongly multiplied matrix gives different numbers.
class HWShaderConstantsTest : public HWShaderTest {
 protected:
  void SetUp() override {
    HWShaderTest::SetUp();
    camera.setPosition({3.0f, 4.0f, -5.0f, 1.0f});
    camera.lookAt({0.5f, 1.0f, 2.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f});
    camera.setFov(1.1f);
    camera.updateProjection();
    // Maps clip space to texture space for row vectors: x' = 0.5x + 0.5 and y' = -0.5y + 0.5, so x
    // from -1 to 1 becomes 0 to 1, and y = 1 becomes 0. Depth is shifted by 0.1.
    math::Matrix44 shadow = {{{0.5f, 0, 0, 0}, {0, -0.5f, 0, 0}, {0, 0, 1, 0}, {0.5f, 0.5f, 0.1f, 1}}};
    MaterialSystem::get()->setShadowMatrix(shadow);
    MaterialSystem::get()->advanceTime(2.5f);
    // A rotation, a scale and a translation; the fourth lane holds what a scene node leaves there.
    node.world = {{{0.0f, 2.0f, 0.0f, 7.0f}, {-1.0f, 0.0f, 0.0f, 7.0f}, {0.0f, 0.0f, 3.0f, 7.0f}, {1, 2, 3, 7}}};
  }

  Camera camera;
  SceneNode node;
};

TEST_F(HWShaderConstantsTest, CameraKindsSendTheCamerasValuesToTheirStage) {
  HWShader* shader = add(everyConstant());
  ASSERT_NE(shader, nullptr);
  fake().clearCalls();
  shader->setCameraConstants(camera, 0);

  // The position in this list is the camera kind. The two view matrices go out with a clean fourth
  // lane, while the projections and the shadow matrix keep theirs as it is. The time fills x and
  // leaves the other lanes 0.
  std::vector<std::vector<float>> expected = {
      registersOf(toGlm(camera.projection)),
      registersOf(toGlm(camera.viewProjection)),
      registersOf(affine(toGlm(camera.cameraToWorld))),
      registersOf(affine(toGlm(camera.view))),
      {camera.position.x, camera.position.y, camera.position.z, camera.position.w},
      {2.5f, 0, 0, 0},
      registersOf(toGlm(MaterialSystem::get()->getShadowMatrix())),
  };
  for (std::uint32_t kind = 0; kind <= 6; ++kind) {
    std::uint32_t count = static_cast<std::uint32_t>(expected[kind].size() / 4);
    // Compared exactly, since these values are passed on rather than computed anew.
    EXPECT_EQ(vertexRegisters(4 * kind, count), expected[kind]) << "kind " << kind;
    EXPECT_EQ(pixelRegisters(4 * kind, count), expected[kind]) << "kind " << kind + 8;
  }
}

TEST_F(HWShaderConstantsTest, TheShadowMapBindsWithItsSamplerWord) {
  spec::ShaderDef def = ShaderBlobs::shader("Shadow", "a.vs.glsl", "a.ps.glsl");
  def.samplers.push_back(ShaderBlobs::sampler("shadowMap", Stage::Pixel, 3, Source::Camera));
  HWShader* shader = add(def);
  ASSERT_NE(shader, nullptr);
  // Puts a different sampler word in place first, so that the border and filter states checked
  // below come from binding the shadow map.
  RenderState::get()->setSampler(3, RenderState::kDefaultSampler);
  fake().clearCalls();
  shader->setCameraConstants(camera, 0);
  EXPECT_EQ(fake().samplerState(3, gpu::SAMP_ADDRESSU), static_cast<std::uint32_t>(gpu::TADDRESS_BORDER));
  EXPECT_EQ(fake().samplerState(3, gpu::SAMP_ADDRESSV), static_cast<std::uint32_t>(gpu::TADDRESS_BORDER));
  EXPECT_EQ(fake().samplerState(3, gpu::SAMP_MINFILTER), static_cast<std::uint32_t>(gpu::TEXF_LINEAR));
  EXPECT_EQ(fake().samplerState(3, gpu::SAMP_MAGFILTER), static_cast<std::uint32_t>(gpu::TEXF_LINEAR));
  EXPECT_EQ(fake().samplerState(3, gpu::SAMP_MIPFILTER), static_cast<std::uint32_t>(gpu::TEXF_POINT));
  EXPECT_TRUE(logged("setTexture(3, 0)")) << "the global shadow map, none here";
}

TEST_F(HWShaderConstantsTest, ACountOfSixSendsFourRegisters) {
  spec::ShaderDef def = ShaderBlobs::shader("Six", "a.vs.glsl", "a.ps.glsl");
  // Built with a valid count of 4; the stored byte is then changed by hand, as the test needs a
  // count that a matrix cannot fill.
  def.constants.push_back(ShaderBlobs::constant("ViewProjection", Stage::Vertex, 10, 4, Source::Camera, 1));
  std::vector<std::uint8_t> blob = blobs.build(def);
  std::size_t table = tableOffset(blob);
  ASSERT_GT(table, 0u);
  // The word at table + 4 is the camera list's offset from the start of the table, low byte first.
  // The shift binds tighter than the or, so the two bytes join as intended.
  std::size_t entry = table + (blob[table + 4] | blob[table + 5] << 8);
  // The entry begins with its kind, 1 as declared above, which proves the offset was read
  // correctly before the count byte after it is changed.
  ASSERT_EQ(blob[entry], 1u);
  blob[entry + 1] = 6;
  HWShader* shader = add("Six", blob);
  ASSERT_NE(shader, nullptr);
  fake().clearCalls();
  shader->setCameraConstants(camera, 0);
  // A matrix holds 16 floats, and six registers would read 24. The call must still start at
  // register 10 and end with a count of 4.
  ASSERT_EQ(fake().calls().size(), 1u);
  EXPECT_EQ(fake().calls()[0].rfind("setVertexShaderConstantF(10, ", 0), 0u);
  EXPECT_EQ(fake().calls()[0].substr(fake().calls()[0].size() - 4), ", 4)");
}

TEST_F(HWShaderConstantsTest, ObjectKindsCombineTheWorldWithTheCamera) {
  HWShader* shader = add(everyConstant());
  ASSERT_NE(shader, nullptr);
  shader->setObjectConstants(node, camera, 0);

  // Replaces the 7s in the node's fourth lane before anything is derived from the matrix; the
  // inverse and the products would otherwise be wrong.
  glm::mat4 w = affine(toGlm(node.world));
  glm::mat4 inverse = glm::inverse(w);
  glm::mat4 shadow = toGlm(MaterialSystem::get()->getShadowMatrix());
  // Takes the camera position as a point, with w = 1, into the node's space.
  glm::vec4 eye = inverse * glm::vec4(camera.position.x, camera.position.y, camera.position.z, 1.0f);
  // The normal matrix: the inverse with its 3 by 3 part transposed.
  glm::mat4 normal = inverse;
  // Reads from inverse while writing to normal; transposing within one matrix would overwrite
  // values still to be read. The translation in normal[3] stays that of the inverse.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) normal[i][j] = inverse[j][i];
  // Again indexed by kind. World comes first in the row-vector product, so it stands on the right
  // in glm.
  std::vector<std::vector<float>> expected = {
      registersOf(w),
      registersOf(affine(inverse)),
      registersOf(toGlm(camera.viewProjection) * w),
      {eye.x, eye.y, eye.z, eye.w},
      registersOf(affine(toGlm(camera.view) * w)),
      registersOf(affine(normal)),
      registersOf(shadow * w),
  };
  for (std::uint32_t kind = 0; kind <= 6; ++kind) {
    std::uint32_t count = static_cast<std::uint32_t>(expected[kind].size() / 4);
    std::vector<float> actual = vertexRegisters(100 + 4 * kind, count);
    ASSERT_EQ(actual.size(), expected[kind].size());
    // A tolerance is needed because the renderer and glm may compute the inverse and the products
    // in different steps and round differently.
    for (std::size_t i = 0; i < actual.size(); ++i)
      EXPECT_NEAR(actual[i], expected[kind][i], 1e-4f) << "kind " << kind << " value " << i;
  }
}

// Fixes the order within a pass: vertex constants, pixel constants, vertex textures, pixel
// textures with their sampler words, programs, then render states.
TEST_F(HWShaderTest, MaterialsApplyTheirRunsTheProgramsThenTheChangedStates) {
  spec::ShaderDef def = ShaderBlobs::shader("M", "a.vs.glsl", "a.ps.glsl");
  def.constants.push_back(ShaderBlobs::constant("scale", Stage::Vertex, 40, 1));
  def.constants.push_back(ShaderBlobs::constant("tint", Stage::Pixel, 7, 1));
  def.samplers.push_back(ShaderBlobs::sampler("baseTexture", Stage::Pixel, 2));
  def.samplers.push_back(ShaderBlobs::sampler("heightMap", Stage::Vertex, 1));
  HWShader* shader = add(def);
  ASSERT_NE(shader, nullptr);
  std::unique_ptr<Material> m(shader->createMaterial());
  ASSERT_NE(m, nullptr);
  const float scale[4] = {2, 3, 4, 5}, tint[4] = {0.5f, 0.25f, 0.125f, 1};
  ASSERT_TRUE(m->setFloatArray(m->getParamIndex("scale"), scale, 4));
  // Parameter names match whatever their case, unlike shader names, so "TINT" finds tint.
  ASSERT_TRUE(m->setFloatArray(m->getParamIndex("TINT"), tint, 4));
  ASSERT_TRUE(m->setSamplerState(m->getParamIndex("baseTexture"), 0x485201));

  // Makes the current cull mode differ from the material's; with equal modes no CULLMODE call
  // would be sent and the order could not be checked.
  RenderState::get()->setCullMode(CULL_NONE);
  fake().clearCalls();
  shader->applyMaterial(*m, 0);
  const std::vector<std::string>& calls = fake().calls();
  // Index of the first call that begins with prefix, or -1 when there is none. rfind with position
  // 0 can match only at the start of the string.
  auto at = [&calls](const std::string& prefix) {
    for (std::size_t i = 0; i < calls.size(); ++i)
      if (calls[i].rfind(prefix, 0) == 0) return static_cast<std::ptrdiff_t>(i);
    return std::ptrdiff_t{-1};
  };
  std::ptrdiff_t vertexF = at("setVertexShaderConstantF(40, {2 3 4 5}, 1)");
  std::ptrdiff_t pixelF = at("setPixelShaderConstantF(7, {0.5 0.25 0.125 1}, 1)");
  // Vertex sampler 1 is recorded as 258: vertex textures are numbered from 257 up, apart from the
  // pixel samplers, where 2 stays 2.
  std::ptrdiff_t vertexTexture = at("setTexture(258, 0)");
  std::ptrdiff_t pixelTexture = at("setTexture(2, 0)");
  std::ptrdiff_t pixelSampler = at("setSamplerState(2, ADDRESSU");
  std::ptrdiff_t program = at("setVertexShader(1)");
  std::ptrdiff_t cull = at("setRenderState(CULLMODE");
  std::ptrdiff_t alpha = at("setRenderState(ALPHATESTENABLE");
  std::ptrdiff_t blend = at("setRenderState(SRCBLEND");
  std::ptrdiff_t depth = at("setRenderState(ZFUNC");
  // blend and depth are left out because their states may already hold the material's values, in
  // which case they are not sent.
  for (std::ptrdiff_t i : {vertexF, pixelF, vertexTexture, pixelTexture, pixelSampler, program, cull, alpha})
    EXPECT_GE(i, 0) << ::testing::PrintToString(calls);
  EXPECT_LT(vertexF, pixelF);
  EXPECT_LT(pixelF, vertexTexture);
  EXPECT_LT(vertexTexture, pixelTexture);
  EXPECT_LT(pixelTexture, pixelSampler) << "each texture, then its sampler word";
  EXPECT_LT(pixelSampler, program);
  EXPECT_LT(program, cull);
  EXPECT_LT(cull, alpha);
  // An index of -1 means not sent, so the order is required only of states that were.
  EXPECT_TRUE(blend < 0 || alpha < blend);
  EXPECT_TRUE(depth < 0 || (blend < depth && alpha < depth));
  EXPECT_EQ(RenderState::get()->cullMode(), CULL_CLOCKWISE);

  // Applying the same material again sets the programs once more but sends no render state, as
  // RenderState already holds those values.
  fake().clearCalls();
  shader->applyMaterial(*m, 0);
  EXPECT_LT(at("setRenderState("), 0) << "unchanged states are not sent again";
  EXPECT_GE(at("setVertexShader(1)"), 0);
}

TEST_F(HWShaderTest, ALongArraySplitsIntoBindingsOfAtMost127Registers) {
  spec::ShaderDef def = ShaderBlobs::shader("Skin", "a.vs.glsl", "a.ps.glsl");
  // 192 registers from 32 split into 127 and 65; the second call therefore starts at 32 + 127 =
  // 159.
  def.constants.push_back(ShaderBlobs::constant("SkinMatrices", Stage::Vertex, 32, 192));
  HWShader* shader = add(def);
  ASSERT_NE(shader, nullptr);
  std::unique_ptr<Material> m(shader->createMaterial());
  fake().clearCalls();
  shader->applyMaterial(*m, 0);
  ASSERT_GE(fake().calls().size(), 2u);
  EXPECT_EQ(fake().calls()[0].rfind("setVertexShaderConstantF(32, ", 0), 0u);
  EXPECT_EQ(fake().calls()[1].rfind("setVertexShaderConstantF(159, ", 0), 0u);
  EXPECT_NE(fake().calls()[1].find(", 65)"), std::string::npos);
}

TEST_F(HWShaderTest, APassWhoseProgramsFailIsReportedAndKeptWithoutPrograms) {
  testing_output::LogCapture log("gfx");
  fake().script("createPixelShader", gpu::ERR_INVALIDCALL);
  fake().setShaderLog("0:3(7): error: `vUv' undeclared\n");
  HWShader* shader = add(ShaderBlobs::shader("Broken", "a.vs.glsl", "a.ps.glsl"));
  ASSERT_NE(shader, nullptr) << "the shader stays registered";
  EXPECT_FALSE(shader->hasPrograms(0));
  EXPECT_NE(log.text().find("shaders/a.ps.glsl:3: error: `vUv' undeclared (shader \"Broken\", pass 0)"),
            std::string::npos)
      << log.text();

  // A link error carries no line number, so it is reported under the vertex program's path with
  // the word link.
  fake().script("linkShaders", gpu::ERR_INVALIDCALL);
  fake().setShaderLog("error: vUv is not written by the vertex program\n");
  shader = add(ShaderBlobs::shader("Unlinked", "a.vs.glsl", "a.ps.glsl"));
  ASSERT_NE(shader, nullptr);
  EXPECT_FALSE(shader->hasPrograms(0));
  EXPECT_NE(log.text().find("shaders/a.vs.glsl: link: error: vUv is not written"), std::string::npos) << log.text();
}

TEST(ShaderLog, DriverLinesSplitIntoLineAndMessage) {
  struct Case {
    const char* line;
    bool located;
    std::uint32_t number;
    const char* message;
  };
  // Three located forms: string:line(column), ERROR: string:line: and string(line). The word ERROR
  // is dropped from the message, while a severity after the position stays. In the last case the
  // number before the colon is too large for 32 bits, so the line is refused although a valid 1
  // follows.
  const Case cases[] = {
      {"0:12(5): error: syntax error", true, 12, "error: syntax error"},
      {"1:3(10): warning: unused", true, 3, "warning: unused"},
      {"ERROR: 0:7: 'x' : undeclared identifier", true, 7, "'x' : undeclared identifier"},
      {"0(44) : error C0000: syntax error", true, 44, "error C0000: syntax error"},
      {"error: linking failed", false, 0, ""},
      {"", false, 0, ""},
      {"0:", false, 0, ""},
      {"99999999999999:1(1): overflow", false, 0, ""},
  };
  for (const Case& c : cases) {
    std::uint32_t number = 0;
    std::string message;
    EXPECT_EQ(splitDriverLine(c.line, &number, &message), c.located) << c.line;
    // Nothing is required of the outputs when no position was found.
    if (!c.located) continue;
    EXPECT_EQ(number, c.number) << c.line;
    EXPECT_EQ(message, c.message) << c.line;
  }
}

}  // namespace
}  // namespace gfx
