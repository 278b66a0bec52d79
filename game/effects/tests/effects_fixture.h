#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/environment/scene_instance.h"
#include "game/level/mesh_import.h"
#include "gfx/material/material.h"
#include "gfx/scene/render_entity.h"
#include "gfx/tests/test_shader.h"
#include "tools/image_writer/image_writer.h"
#include "tools/levelc/mesh_builder.h"
#include "tools/scene/tests/scene_fixture.h"

namespace effectstest {

inline math::Matrix44 at(float x, float y, float z) {
  return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
}

// Geometry every instance shares, as a level mesh's static geometry is.
struct SharedEntity final : gfx::RenderEntity {
  gfx::RenderEntity* createInstance(const mem::PoolRef&, datacompile::CreateContext*) override { return this; }
};

// The parameters the effects write, after the eight pass-state records.
struct EffectParams {
  static constexpr std::uint32_t kValueSize = 160;
  gfx::Shader::ParamInfo params[2] = {
      {"alphaModificator", 1, 0, 128, 16, 0},
      {"texture_color", 1, 0, 144, 16, 0},
  };
};

// A mesh of a root and a body node, the body's item blended in list 0 and a
// second item on the root in list 1; or, without the body, only the root's
// item, in list 0.
struct EffectMesh {
  std::unique_ptr<levelc::MeshBuilder> builder;
  gfx::SceneNode *root, *body = nullptr;
  gfx::RenderItemData *item = nullptr, *rootItem;

  explicit EffectMesh(const std::string& name, bool withBody = true)
      : builder(std::make_unique<levelc::MeshBuilder>(name)) {
    root = builder->addNode("root", at(0, 0, 0));
    if (!withBody) {
      rootItem = builder->addItem(root, math::AABB{{-1, -1, -1, 0}, {1, 1, 1, 0}});
      builder->addToLayer(0, rootItem, nullptr, gfx::SceneInstance::ItemEntry::kBlendedFlag);
      return;
    }
    body = builder->addNode("body", at(0, 1, 0));
    builder->setParent(body, root);
    item = builder->addItem(body, math::AABB{{-1, -1, -1, 0}, {1, 1, 1, 0}});
    rootItem = builder->addItem(root, math::AABB{{-1, -1, -1, 0}, {1, 1, 1, 0}});
    builder->addToLayer(0, item, body, gfx::SceneInstance::ItemEntry::kBlendedFlag);
    builder->addToLayer(1, rootItem, nullptr, gfx::SceneInstance::ItemEntry::kBlendedFlag);
  }
};

// Scenes of a writer-made level over the real mesh importer, whose loaded
// meshes are given the test's material and geometry.
class EffectsSceneTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    mesh.reset();  // the real mesh importer takes "Mesh" sections
    ASSERT_TRUE(game::MeshImport::create());
    material.reset(shader.createMaterial());
    ASSERT_NE(material, nullptr);
  }
  void TearDown() override {
    handle.reset();
    game::MeshImport::destroy();
    material.reset();
    SceneTest::TearDown();
  }

  // The section of a record as the scene writer's image.
  template <typename T>
  static tools::scene::SceneSection recordSection(const char* type, std::uint32_t version, const T& record) {
    tools::scene::SceneSection s{type, version, 0, 0, {}, {}};
    datacompile::ImageWriter writer;
    writer.add(&record);
    EXPECT_TRUE(tools::scene::imageSection(writer, &record, &s.bytes));
    return s;
  }
  static tools::scene::SceneSection meshSection(EffectMesh& built) {
    datacompile::ImageBuffer image;
    EXPECT_TRUE(built.builder->write(image));
    auto* bytes = reinterpret_cast<const std::uint8_t*>(image.data());
    return {"Mesh", game::MeshImport::kVersion, 0, 0, {}, std::vector<std::uint8_t>(bytes, bytes + image.size())};
  }

  // Loads the sections in order, every one a root dependency; true when the scene is in.
  bool loadScene(std::vector<tools::scene::SceneSection> sections) {
    tools::scene::SceneWriter w;
    std::vector<std::uint16_t> roots;
    for (auto& s : sections) roots.push_back(w.addSection(std::move(s)));
    w.setRootDependencies(roots);
    write(w, "level.sbf");
    return load("level.sbf") == 0 && !::testing::Test::HasFailure();
  }

  // The loaded mesh's items get the test's material and geometry.
  void dress(game::LevelMesh* loaded) {
    ASSERT_NE(loaded, nullptr);
    for (std::uint32_t l = 0; l < 2; ++l)
      for (std::uint32_t i = 0; i < loaded->layers[l].count; ++i) {
        gfx::RenderItemData* item = loaded->layers[l].nodes[i].item;
        ASSERT_NE(item, nullptr);
        item->material = material.get();
        item->entity = &entity;
      }
  }

  EffectParams table;
  gfx::testing::TestShader shader{table.params, 2, EffectParams::kValueSize};
  std::unique_ptr<gfx::Material> material;
  SharedEntity entity;
};

}  // namespace effectstest
