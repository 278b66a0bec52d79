#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "app/vels/options.h"
#include "game/environment/environment_importer.h"
#include "game/environment/node_fade_registry.h"
#include "game/level/mesh_import.h"
#include "game/physics/level_physics.h"
#include "game/physics/physics_world.h"
#include "game/ports/network.h"
#include "tools/host_file/host_file.h"
#include "tools/levelc/level_build.h"
#include "tools/levelc/prop_sections.h"
#include "tools/scene/tests/scene_fixture.h"

namespace envtest {

// An OBJ object: a box of half size h about its centre.
struct Box {
  std::string name;
  float x, y, z, h = 0.5f;
};

inline std::string obj(const std::vector<Box>& boxes) {
  static const int faces[12][3] = {{1, 3, 4}, {1, 4, 2}, {5, 6, 8}, {5, 8, 7}, {1, 2, 6}, {1, 6, 5},
                                   {3, 7, 8}, {3, 8, 4}, {1, 5, 7}, {1, 7, 3}, {2, 4, 8}, {2, 8, 6}};
  std::string text;
  int base = 0;
  for (const Box& b : boxes) {
    text += "o " + b.name + "\n";
    for (int k = 0; k < 8; ++k) {
      float px = b.x + ((k & 1) ? b.h : -b.h), py = b.y + ((k & 2) ? b.h : -b.h), pz = b.z + ((k & 4) ? b.h : -b.h);
      text += "v " + std::to_string(px) + " " + std::to_string(py) + " " + std::to_string(pz) + "\n";
    }
    text += "usemtl paint\n";
    for (const auto& f : faces)
      text += "f " + std::to_string(base + f[0]) + " " + std::to_string(base + f[1]) + " " +
              std::to_string(base + f[2]) + "\n";
    base += 8;
  }
  return text;
}

struct NoNetwork final : game::ports::Network {
  int sessionMode() const override { return 0; }
};

// The props' importers, the mesh importer and the physics worlds over a
// scene loader; levels are built by levelc from text and OBJ files and
// loaded as a scene of their "Mesh" and "EnvironmentObject" sections.
class EnvironmentSceneTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    mesh.reset();  // the real mesh importer takes "Mesh" sections
    ASSERT_TRUE(vels::createRegistry());
    game::ports::installNetwork(&network_);
    ASSERT_TRUE(game::PhysicsWorld::create(game::PhysicsWorld::kMemoryBlockSize, game::PhysicsWorld::kStackAreaSize));
    game::physics::createLevelWorlds(*game::PhysicsWorld::get(), nullptr);
    ASSERT_TRUE(game::MeshImport::create());
    ASSERT_TRUE(game::NodeFadeRegistry::create());
    ASSERT_TRUE(game::EnvironmentImporter::create());
  }
  void TearDown() override {
    handle.reset();
    game::EnvironmentImporter::destroy();
    game::NodeFadeRegistry::destroy();
    game::MeshImport::destroy();
    if (game::PhysicsWorld* physics = game::PhysicsWorld::get()) game::physics::releaseLevelWorlds(*physics);
    game::PhysicsWorld::destroy();
    game::ports::installNetwork(nullptr);
    vels::destroyRegistry();
    SceneTest::TearDown();
  }

  // The sections of a level text with its files; false with the reason.
  struct Built {
    std::vector<std::unique_ptr<levelc::MeshBuilder>> meshes;
    levelc::LevelSource source;
  };
  bool build(const std::string& text, const std::map<std::string, std::string>& files, Built* out, std::string* error) {
    for (const auto& [name, content] : files) dir.write("src/" + name, content);
    if (!levelc::parseLevel(text, &out->source, error)) return false;
    tools::RunFiles run;
    out->meshes = levelc::buildLevel(out->source, dir.path() + "/src", run, error);
    return !out->meshes.empty();
  }

  // Mesh sections first, then a prop section for each prop kind, waiting
  // for its mesh; version lets a test write another item version.
  void writeScene(std::vector<Built*> levels, const std::string& name, std::uint32_t propVersion = 22) {
    tools::scene::SceneWriter w;
    std::vector<std::uint16_t> roots, meshSections;
    std::vector<std::pair<std::uint16_t, levelc::PropSection>> props;
    for (Built* level : levels) {
      Built& built = *level;
      meshSections.clear();
    for (auto& m : built.meshes) {
      datacompile::ImageBuffer image;
      ASSERT_TRUE(m->write(image));
      auto* bytes = reinterpret_cast<const std::uint8_t*>(image.data());
      meshSections.push_back(w.addSection({"Mesh", game::MeshImport::kVersion, 0, 0, {},
                                           std::vector<std::uint8_t>(bytes, bytes + image.size())}));
      roots.push_back(meshSections.back());
    }
    for (std::size_t i = 0; i < built.meshes.size(); ++i) {
      const levelc::MeshSource& s = built.source.meshes[i];
      if (!s.prop) continue;
      levelc::PropSection prop;
      std::string error;
      levelc::PropParameters parameters = levelc::propParametersOf(s);
      if (!partKeys.empty()) parameters.partKeys = partKeys;
      ASSERT_TRUE(levelc::propSection(built.meshes[i]->physics(), parameters, &prop, &error)) << error;
      if (patch) patch(s.name, prop);
      std::uint16_t at = w.addSection({"EnvironmentObject", propVersion, 0, 0, {meshSections[i]}, prop.bytes});
      roots.push_back(at);
      props.emplace_back(meshSections[i], std::move(prop));
      propSections.push_back(at);
    }
    }
    w.setRootDependencies(roots);
    for (std::size_t k = 0; k < props.size(); ++k) {
      auto& [meshSection, prop] = props[k];
      std::uint32_t reference = unresolved.count(k) ? 0xFFF0u : w.sectionReference(meshSection);
      for (int b = 0; b < 4; ++b) prop.bytes[prop.meshSlotAt + b] = static_cast<std::uint8_t>(reference >> (8 * b));
      w.setSectionBytes(propSections[k], prop.bytes);
    }
    write(w, name);
  }

  // Builds, writes and loads the level; the loader's last result.
  std::int32_t loadLevel(const std::string& text, const std::map<std::string, std::string>& files,
                         std::uint32_t propVersion = 22) {
    Built built;
    std::string error;
    EXPECT_TRUE(build(text, files, &built, &error)) << error;
    writeScene({&built}, "level.sbf", propVersion);
    return load("level.sbf", false);
  }

  game::EnvironmentImporter& importer() { return *game::EnvironmentImporter::get(); }
  game::Environment& environment() { return importer().environment(); }
  // The object made of the named kind, first in the list; null when none.
  game::EnvironmentObject* objectOf(const char* kind) {
    const game::EnvironmentEntry* entry = importer().findByName(kind);
    for (std::uint32_t i = 0; i < environment().count(); ++i)
      if (environment().at(i)->entry() == entry) return environment().at(i);
    return nullptr;
  }

  // Changes a prop's bytes before they are written; indices of props whose
  // mesh reference is to name no section.
  std::function<void(const std::string& kind, levelc::PropSection& prop)> patch;
  std::set<std::size_t> unresolved;
  // The breakable part keys every prop's game data gets.
  std::vector<std::uint32_t> partKeys;
  std::vector<std::uint16_t> propSections;
  NoNetwork network_;
};

}  // namespace envtest
