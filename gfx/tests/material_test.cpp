/*
 * Checks materials in memory: the defaults of a new one, lookup by name, equality, copying,
 * cloning and where each setter stores its value. Most tests read the value block directly,
 * through wordAt or a copy from blockOf, because a getter alone would not show a write to the
 * wrong place. Setters are also given bad indices and data that is too long, and must leave the
 * bytes outside their slot alone. The last test covers MaterialSystem, which needs no material.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "datamng/tests/datamng_fixture.h"
#include "datacompile/image/create_context.h"
#include "datacompile/type/compiled_type.h"
#include "gfx/material/material.h"
#include "gfx/material/material_system.h"
#include "gfx/tests/material_fixture.h"
#include "math/types/color.h"
#include "math/types/matrix44.h"
#include "math/types/vector3.h"
#include "math/types/vector4.h"

DATACOMPILE_REGISTER(gfx::testing::TestShader);

namespace gfx {
namespace {

using testing::TestParams;
using testing::TestShader;
using testing::wordAt;

// Returns a copy, so a block saved before a write can be compared with the one after it.
std::vector<std::uint8_t> blockOf(const Material& m) {
  return std::vector<std::uint8_t>(m.getValues(), m.getValues() + m.getValueSize());
}

class MaterialTest : public testing::MaterialFixture {
 protected:
  // Uses the same shader as the fixture's material, without which isEqual could not hold.
  std::unique_ptr<Material> another() { return std::unique_ptr<Material>(shader.createMaterial()); }
};

TEST_F(MaterialTest, ANewMaterialHoldsTheDefaultSamplersAndPassStates) {
  const Material& m = *material;
  EXPECT_EQ(m.getShader(), &shader);
  EXPECT_EQ(m.getValueSize(), TestParams::kValueSize);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(m.getValues()) % 16, 0u);
  ASSERT_EQ(m.getTextureCount(), 2u);
  EXPECT_TRUE(m.getTextureHandle(0)->isEmpty());
  // Eight passes of 16 bytes fill the first 128 bytes, the last from 112 to 127; the parameter
  // slots start right after them.
  for (std::uint32_t pass = 0; pass < 8; ++pass) {
    EXPECT_EQ(wordAt(m, pass * 16), 1u);
    EXPECT_EQ(wordAt(m, pass * 16 + 4), 0x103u);
    EXPECT_EQ(wordAt(m, pass * 16 + 8), 0xC40620u);
    EXPECT_EQ(wordAt(m, pass * 16 + 12), 0x900u);
  }
  // Both texture slots start with no texture in the first word and the default sampler in the
  // second.
  for (std::uint32_t slot : {128u, 304u}) {
    EXPECT_EQ(wordAt(m, slot), 0u) << slot;
    EXPECT_EQ(wordAt(m, slot + 4), 0x9201u) << slot;
  }
  // Between the two texture slots, from 128 + 16 = 144 up to 304, the other parameters start as
  // zero.
  for (std::uint32_t at = 144; at < 304; at += 4) EXPECT_EQ(wordAt(m, at), 0u) << at;
  EXPECT_EQ(m.getTexture(TestParams::kBase), nullptr);
}

TEST_F(MaterialTest, ParametersAreFoundWhateverTheCase) {
  EXPECT_EQ(shader.findParam("BASETEXTURE"), TestParams::kBase);
  EXPECT_EQ(material->getParamIndex("detailtexture"), TestParams::kDetail);
  EXPECT_TRUE(material->hasParam("Tint"));
  // One letter short of a real name: a prefix must not match. A null name and a shader without
  // parameters also give -1 instead of failing.
  EXPECT_EQ(shader.findParam("baseTextur"), -1);
  EXPECT_EQ(shader.findParam(nullptr), -1);
  TestShader empty(nullptr, 0, 128);
  EXPECT_EQ(empty.findParam("baseTexture"), -1);
  EXPECT_STREQ(shader.getName(), "");
  EXPECT_EQ(shader.getTypeName(), datacompile::recordOf<Shader>());
}

TEST_F(MaterialTest, MaterialsAreEqualOnlyWithTheSameTexturesAndBytes) {
  std::unique_ptr<Material> other = another();
  EXPECT_TRUE(material->isEqual(*other));
  material->setTexture(TestParams::kBase, red);
  other->setTexture(TestParams::kBase, red);
  EXPECT_TRUE(material->isEqual(*other));

  other->setTexture(TestParams::kBase, blue);
  other->setTexture(TestParams::kDetail, nullptr);
  // Overwrites the whole block, device texture words included, so the handles are the only
  // difference left: blue here and red in the other. Comparing bytes alone would call the two
  // equal.
  std::memcpy(const_cast<std::uint8_t*>(other->getValues()), material->getValues(), TestParams::kValueSize);
  EXPECT_FALSE(material->isEqual(*other)) << "equal values, another texture";

  // With red back the handles agree again, so the word written next is the only difference.
  other->setTexture(TestParams::kBase, red);
  const std::uint32_t one = 1;
  other->setWords(TestParams::kScale, &one, 1);
  EXPECT_FALSE(shader.materialsEqual(*material, *other)) << "one value byte differs";

  // The twin is built from the same table, so its materials have identical contents.
  // materialsEqual looks at contents only, while isEqual also wants the same shader object.
  TestShader twin(table.params, TestParams::kCount, TestParams::kValueSize);
  std::unique_ptr<Material> stranger(twin.createMaterial());
  std::unique_ptr<Material> plain = another();
  EXPECT_TRUE(shader.materialsEqual(*plain, *stranger));
  EXPECT_FALSE(plain->isEqual(*stranger)) << "another shader with an identical block";
}

TEST_F(MaterialTest, CopyFromTakesHandlesAndValues) {
  material->setTexture(TestParams::kDetail, blue);
  material->setColor(TestParams::kTint, math::Color{0.25f, 0.5f, 0.75f, 1.0f});
  std::unique_ptr<Material> other = another();
  other->copyFrom(*material);
  EXPECT_EQ(other->getTexture(TestParams::kDetail), blue);
  EXPECT_EQ(blockOf(*other), blockOf(*material));
  EXPECT_TRUE(other->isEqual(*material));
}

TEST_F(MaterialTest, AffineMatricesGetAClearedFourthColumn) {
  math::Matrix44 m[2];
  // No element is zero or one, so anything left over in the fourth column shows. In the second
  // matrix, element 3 goes in as 100 + 3 + 7 = 110 and must come out as 0, and element 15 goes in
  // as 122 and must come out as 1.
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 16; ++i) m[k].m[i / 4][i % 4] = static_cast<float>(k * 100 + i + 7);
  ASSERT_TRUE(material->setAffineMatrixArray(TestParams::kBones, m, 2));
  float stored[32];
  // The bones start at byte 160, and two matrices of 64 bytes end at 288, where the scale begins.
  std::memcpy(stored, material->getValues() + 160, sizeof stored);
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 16; ++i) {
      float expected = i == 15 ? 1.0f : (i % 4 == 3 ? 0.0f : static_cast<float>(k * 100 + i + 7));
      EXPECT_EQ(stored[k * 16 + i], expected) << k << "," << i;
    }
  }
}

TEST_F(MaterialTest, SettersStoreWhereTheirParametersLie) {
  ASSERT_TRUE(material->setFloatByName("scale", 2.5f));
  EXPECT_EQ(material->getFloat(TestParams::kScale), 2.5f);
  float second;
  std::memcpy(&second, material->getValues() + 288 + 4, sizeof second);
  EXPECT_EQ(second, 2.5f) << "a float goes to the slot's second word";
  // The fourth component, 9, is there to be left out; if it were copied, tint[3] would not stay 0.
  ASSERT_TRUE(material->setVector3(TestParams::kTint, math::Vector3{1, 2, 3, 9}));
  float tint[4];
  ASSERT_TRUE(material->getFloatArray(TestParams::kTint, tint, 4));
  EXPECT_EQ(tint[2], 3.0f);
  EXPECT_EQ(tint[3], 0.0f) << "three components only";
  ASSERT_TRUE(material->setVector4ByName("TINT", math::Vector4{5, 6, 7, 8}));
  ASSERT_TRUE(material->getFloatArray(TestParams::kTint, tint, 4));
  EXPECT_EQ(tint[3], 8.0f);
  // A bool goes to the first word of the slot, at 288, while a float goes to the second, at 292.
  ASSERT_TRUE(material->setBool(TestParams::kScale, true));
  EXPECT_EQ(wordAt(*material, 288), 1u);
  // As a float, 0x80000000 is minus zero and compares equal to zero, so getBool must look at the
  // bits to call it true.
  const std::uint32_t words[2] = {0, 0x80000000u};
  material->setWords(TestParams::kScale, words + 1, 1);
  EXPECT_TRUE(material->getBool(TestParams::kScale));
  material->setWords(TestParams::kScale, words, 1);
  EXPECT_FALSE(material->getBool(TestParams::kScale));
  ASSERT_TRUE(material->setSamplerState(TestParams::kBase, 0x485201));
  EXPECT_EQ(material->getSamplerState(TestParams::kBase), 0x485201u);
  EXPECT_EQ(wordAt(*material, 128 + 4), 0x485201u);
}

TEST_F(MaterialTest, BadIndicesAndLongCopiesStayInsideTheSlot) {
  // The sources are larger than the slots they are aimed at: 200 floats are 800 bytes against the
  // tint's 16, and four matrices are twice what the bones hold.
  std::vector<float> floats(200, 3.0f);
  std::vector<math::Matrix44> matrices(4);
  for (math::Matrix44& m : matrices) std::memset(m.m, 0x41, sizeof m.m);
  const std::uint32_t words[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  Material& m = *material;
  // Each setter is wrapped to take just an index, so the same two loops can run over all of them.
  struct Case {
    const char* name;
    std::function<bool(std::int32_t)> set;
  };
  const Case cases[] = {
      {"setFloat", [&](std::int32_t i) { return m.setFloat(i, 1.0f); }},
      {"setFloatArray", [&](std::int32_t i) { return m.setFloatArray(i, floats.data(), 200); }},
      {"setVector3", [&](std::int32_t i) { return m.setVector3(i, math::Vector3{1, 1, 1, 1}); }},
      {"setVector4", [&](std::int32_t i) { return m.setVector4(i, math::Vector4{1, 1, 1, 1}); }},
      {"setColor", [&](std::int32_t i) { return m.setColor(i, math::Color{1, 1, 1, 1}); }},
      {"setMatrixArray", [&](std::int32_t i) { return m.setMatrixArray(i, matrices.data(), 4); }},
      {"setAffineMatrixArray", [&](std::int32_t i) { return m.setAffineMatrixArray(i, matrices.data(), 4); }},
      {"setWords", [&](std::int32_t i) { return m.setWords(i, words, 9); }},
      {"setBool", [&](std::int32_t i) { return m.setBool(i, true); }},
      {"setSamplerState", [&](std::int32_t i) { return m.setSamplerState(i, 7); }},
      {"setTexture", [&](std::int32_t i) { return m.setTexture(i, red); }},
      {"setTextureRef", [&](std::int32_t i) { return m.setTextureRef(i, *m.getTextureHandle(0)); }},
  };
  const std::vector<std::uint8_t> before = blockOf(m);
  for (const Case& c : cases) {
    // One below the range, the first index past it and one far beyond. Each must return false and
    // leave the block as it was.
    for (std::int32_t bad : {-1, static_cast<std::int32_t>(TestParams::kCount), 1 << 20}) {
      EXPECT_FALSE(c.set(bad)) << c.name << " " << bad;
      EXPECT_EQ(blockOf(m), before) << c.name << " " << bad;
    }
  }
  // Long copies into the tint (16 bytes) and the bones (two matrices) end at their slots.
  for (const Case& c : cases) {
    for (std::int32_t index : {TestParams::kTint, TestParams::kBones}) {
      const std::uint32_t offset = table.params[index].valueOffset, size = table.params[index].valueSize;
      // The result is not checked, since a setter may refuse a slot of the wrong kind, as
      // setTextureRef does for the tint. What counts is that the bytes outside the slot stay the
      // same.
      c.set(index);
      std::vector<std::uint8_t> after = blockOf(m);
      for (std::uint32_t at = 0; at < after.size(); ++at) {
        if (at >= offset && at < offset + size) continue;
        ASSERT_EQ(after[at], before[at]) << c.name << " wrote byte " << at;
      }
      // Puts the block back, so the next setter is compared with the same starting bytes.
      std::memcpy(const_cast<std::uint8_t*>(m.getValues()), before.data(), before.size());
    }
  }
  float out[8] = {};
  // Asks for eight floats where the tint has four, so out[4] keeps the zero it was given.
  ASSERT_TRUE(m.getFloatArray(TestParams::kTint, out, 8));
  EXPECT_EQ(out[4], 0.0f) << "a long read ends at the slot as well";
}

TEST_F(MaterialTest, SlotsOutsideTheBlockAreNeverWritten) {
  // The first slot ends exactly at the block's end, 112 + 16 = 128, and must be accepted. The
  // second starts there and lies wholly outside, so creating the material must not write its
  // default sampler either.
  Shader::ParamInfo params[] = {{"near", 1, 0, 112, 16, 0}, {"tex", Shader::kTextureClass, 0, 128, 16, 0}};
  TestShader small(params, 2, 128);
  std::unique_ptr<Material> m(small.createMaterial());
  ASSERT_NE(m, nullptr);
  const std::vector<std::uint8_t> before = blockOf(*m);
  EXPECT_TRUE(m->setFloat(0, 1.0f)) << "inside";
  EXPECT_FALSE(m->setTexture(1, red)) << "the slot lies past the block";
  EXPECT_EQ(m->getTexture(1), nullptr);
  EXPECT_NE(blockOf(*m), before);
}

TEST_F(MaterialTest, ADestroyedTextureBindsNothing) {
  ASSERT_TRUE(material->setTexture(TestParams::kBase, red));
  EXPECT_EQ(wordAt(*material, 128), red->deviceTexture.value);
  material->apply();
  EXPECT_EQ(fake().texture(0), red->deviceTexture);
  // Copied now, because the texture object is gone by the time the message below is printed.
  std::uint32_t stale = red->deviceTexture.value;
  ASSERT_TRUE(textures.destroyTexture(red));
  // Keeps TearDown from passing the destroyed texture to destroyTexture again.
  red = nullptr;
  // The material was not told of the destruction, so apply has to notice by itself that the
  // texture is gone and leave the unit empty.
  material->apply();
  EXPECT_FALSE(fake().texture(0)) << "the stale handle " << stale << " names nothing";
}

TEST_F(MaterialTest, ATextureRefCarriesItsHandle) {
  datamng::ExtPointerData handle;
  handle.setStatic(blue);
  // Takes the texture from a handle instead of a pointer and must also resolve the device word,
  // not just copy the handle.
  ASSERT_TRUE(material->setTextureRef(TestParams::kDetail, handle));
  EXPECT_EQ(material->getTexture(TestParams::kDetail), blue);
  EXPECT_EQ(wordAt(*material, 304), blue->deviceTexture.value);
  EXPECT_EQ(wordAt(*material, 308), 0x9201u) << "the sampler word stays";
  EXPECT_FALSE(material->setTextureRef(TestParams::kTint, handle)) << "not a texture";
}

TEST_F(MaterialTest, ASharingContextClonesNothing) {
  datacompile::CreateContext sharing(mem::getSystemDefaultPool(), datacompile::CreateContext::kShare);
  EXPECT_EQ(Material::clone(material.get(), &sharing), material.get());
  // The shared clone is the original itself, which the fixture's unique_ptr owns, so destroying it
  // through a sharing context must not free it.
  Material::destroy(material.get(), &sharing);
  EXPECT_EQ(material->getShader(), &shader) << "still there";
}

TEST_F(MaterialTest, ACloneIsIndependentAndRegistered) {
  material->setTexture(TestParams::kBase, red);
  material->setFloat(TestParams::kScale, 4.0f);
  auto* pool = new datamngtest::CountingPool;
  datacompile::CreateContext context{mem::PoolRef(pool)};
  Material* copy = Material::clone(material.get(), &context);
  EXPECT_EQ(pool->live, 1) << "the copy lives in the context's pool";
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, material.get());
  // The context remembers which copy stands for which original.
  EXPECT_EQ(context.findInstance(material.get()), copy);
  EXPECT_TRUE(copy->isEqual(*material));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(copy->getValues()) % 16, 0u);
  // Writing 5 to the copy must leave the original at 4, which shows that the two do not share a
  // value block.
  copy->setFloat(TestParams::kScale, 5.0f);
  EXPECT_EQ(material->getFloat(TestParams::kScale), 4.0f);
  EXPECT_EQ(copy->getTexture(TestParams::kBase), red);
  // Given the context the copy was made with, so the memory returns to the same pool and its count
  // drops to zero.
  Material::destroy(copy, &context);
  EXPECT_EQ(pool->live, 0);
  EXPECT_EQ(pool->frees, 1);

  // Without a context the clone still works, and destroy is given null to match.
  Material* alone = Material::clone(material.get(), nullptr);
  ASSERT_NE(alone, nullptr);
  EXPECT_EQ(datacompile::CreateContext::instanceCount(), 0u) << "the temporary context ended";
  Material::destroy(alone, nullptr);
}

TEST(MaterialSystemTest, HoldsTheGlobalValues) {
  ASSERT_TRUE(MaterialSystem::create());
  MaterialSystem& s = *MaterialSystem::get();
  EXPECT_EQ(s.getTime(), 0.0f);
  EXPECT_FALSE(s.getShadowMap());
  // Both steps and their sum, 0.75, are exact in binary, so the exact comparison holds.
  s.advanceTime(0.25f);
  s.advanceTime(0.5f);
  EXPECT_EQ(s.getTime(), 0.75f);
  math::Matrix44 m{};
  m.m[3][1] = 9.0f;
  s.setShadowMatrix(m);
  EXPECT_EQ(s.getShadowMatrix().m[3][1], 9.0f);
  tex::win32::Texture texture(1, 1, "shadow", platform::gpu::FMT_A8R8G8B8, false, 1);
  // The value is set by hand, so the test needs no device: the system only has to hand back the
  // handle of the texture it was given.
  texture.deviceTexture.value = 0x10005;
  s.setShadowMap(&texture);
  EXPECT_EQ(s.getShadowMap().value, 0x10005u);
  s.setShadowMap(nullptr);
  EXPECT_FALSE(s.getShadowMap());
  MaterialSystem::destroy();
}

}  // namespace
}  // namespace gfx
