/*
 * Builds level meshes and occlusion sections for the tests and runs them through the real
 * importers. OBJ text from obj goes through loadMesh, which leaves an imported mesh and the parsed
 * level; an image, baked or made by sceneOf, goes through write or writePrototype into a section,
 * which the import helpers hand over. Images are used where they lie, so the fixture owns every
 * section until it ends and lists what is imported, to release it in TearDown before the importers
 * go.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "datacompile/writer/image_buffer.h"
#include "fs/streams/file_bin_reader.h"
#include "fs/tests/temp_dir.h"
#include "game/environment/environment_importer.h"
#include "game/level/mesh_import.h"
#include "game/occlusion2/importer.h"
#include "scene/hdl_import.h"
#include "tools/host_file/host_file.h"
#include "tools/levelc/level_build.h"
#include "tools/levelc/occlusion_bake.h"
#include "tools/scene/scene_writer.h"

namespace occlusiontest {

// An OBJ object: a box from lo to hi whose faces are split among the
// materials in turn (a face pair each).
struct Box {
  std::string name;
  float lo[3], hi[3];
  // Must not be empty, or the box gets no faces; a seventh material would get none either.
  std::vector<std::string> materials = {"paint"};
};

// The materials file every OBJ of these tests names.
inline constexpr const char* kMaterials = "newmtl paint\nKd 1 1 1\nnewmtl red\nKd 1 0 0\nnewmtl green\nKd 0 1 0\n"
                                          "newmtl blue\nKd 0 0 1\n";

// Bits 0, 1 and 2 of k pick the high x, y and z, and corner k is the box's vertex k + 1: vertex 6
// is k = 5, with high x, low y and high z.
inline std::string obj(const std::vector<Box>& boxes) {
  // Vertex numbers of the low and high z, y and x faces in turn, each wound counter-clockwise seen
  // from outside.
  static const int faces[6][4] = {{1, 3, 4, 2}, {5, 6, 8, 7}, {1, 2, 6, 5}, {3, 7, 8, 4}, {1, 5, 7, 3}, {2, 4, 8, 6}};
  std::string text = "mtllib materials.mtl\n";
  int base = 0;
  for (const Box& b : boxes) {
    text += "o " + b.name + "\n";
    for (int k = 0; k < 8; ++k)
      text += "v " + std::to_string((k & 1) ? b.hi[0] : b.lo[0]) + " " + std::to_string((k & 2) ? b.hi[1] : b.lo[1]) +
              " " + std::to_string((k & 4) ? b.hi[2] : b.lo[2]) + "\n";
    for (std::size_t m = 0; m < b.materials.size(); ++m) {
      text += "usemtl " + b.materials[m] + "\n";
      // Steps by the number of materials: of three, the first takes faces 0 and 3, the second 1
      // and 4, the third 2 and 5. Each face becomes two triangles.
      for (std::size_t f = m; f < 6; f += b.materials.size()) {
        auto at = [&](int i) { return std::to_string(base + faces[f][i]); };
        text += "f " + at(0) + " " + at(1) + " " + at(2) + "\nf " + at(0) + " " + at(2) + " " + at(3) + "\n";
      }
    }
    // OBJ vertex numbers run on through the whole text, so the second box starts at vertex 9.
    base += 8;
  }
  return text;
}

// One section as the scene loader hands it over: relocated in place.
struct LoadedSection {
  // Loaded records lie in these bytes, so the buffer must stay put while the section is imported.
  datacompile::ImageBuffer bytes;
  std::unique_ptr<fs::FILE_BIN_READER> reader;
  // What the importers find a section by when it is released.
  std::uint32_t handle = 0;
};

// The mesh importer, the environment importer and the occlusion importers,
// with level meshes built by levelc and occlusion scenes written by its
// writer, imported as the loader would but without a scene file.
class Occlusion2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
    ASSERT_TRUE(game::MeshImport::create());
    ASSERT_TRUE(game::EnvironmentImporter::create());
    ASSERT_TRUE(game::occlusion2::Importer::create());
    ASSERT_TRUE(game::occlusion2::ObjectPrototypeImporter::create());
  }
  // Scenes and prototypes go before their importers, and the meshes last, because linked records
  // point into them.
  void TearDown() override {
    for (LoadedSection* s : scenes_) importer().releaseScene(nullptr, s->bytes.data(), s->reader.get(), s->handle);
    for (LoadedSection* s : prototypes_)
      importer().releasePrototype(nullptr, s->bytes.data(), s->reader.get(), s->handle);
    game::occlusion2::ObjectPrototypeImporter::destroy();
    game::occlusion2::Importer::destroy();
    game::EnvironmentImporter::destroy();
    for (LoadedSection* s : meshes_)
      game::MeshImport::get()->OnRelease(nullptr, game::MeshImport::kVersion, s->bytes.data(), s->reader.get(),
                                         s->handle);
    game::MeshImport::destroy();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
  }

  // Dereferences unchecked, so a test that destroys the importer must create it again before
  // TearDown.
  game::occlusion2::Importer& importer() { return *game::occlusion2::Importer::get(); }

  void releaseAllScenes() {
    for (LoadedSection* s : scenes_) importer().releaseScene(nullptr, s->bytes.data(), s->reader.get(), s->handle);
    // Keeps TearDown from releasing the same sections again.
    scenes_.clear();
  }

  // Copies the data into a buffer of its own with 16-byte alignment and gives it a fresh handle.
  // The pointer stays good as sections_ grows, since the vector holds owners and not the sections.
  LoadedSection* keep(const void* data, std::size_t size) {
    auto s = std::make_unique<LoadedSection>();
    EXPECT_TRUE(s->bytes.allocate(size, 16));
    std::memcpy(s->bytes.data(), data, size);
    s->reader.reset(fs::FILE_BIN_READER::createOnMemory(s->bytes.data(), s->bytes.size(), false));
    s->handle = nextHandle_++;
    sections_.push_back(std::move(s));
    return sections_.back().get();
  }

  // The scene as its section; the image's records may be changed first.
  LoadedSection* write(const levelc::OcclusionImage& image) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(levelc::occlusionSection(image, &bytes, &error)) << error;
    return keep(bytes.data(), bytes.size());
  }
  bool importScene(LoadedSection* s, std::uint32_t version = game::occlusion2::Importer::kVersion) {
    // The import reads from the start, wherever an earlier attempt left the reader.
    s->reader->Seek(0, fs::FS_SEEK_SET);
    bool taken = importer().OnDataImport(nullptr, version, s->bytes.data(), s->reader.get(), s->handle, nullptr);
    // A refused section stays off the list, so TearDown does not try to release it.
    if (taken) scenes_.push_back(s);
    return taken;
  }
  bool releaseScene(LoadedSection* s) {
    bool released = importer().releaseScene(nullptr, s->bytes.data(), s->reader.get(), s->handle);
    // Taken off the list even when the release failed; a section that was never on it changes
    // nothing.
    std::erase(scenes_, s);
    return released;
  }
  bool importPrototype(LoadedSection* s, std::uint32_t version = game::occlusion2::Importer::kVersion) {
    s->reader->Seek(0, fs::FS_SEEK_SET);
    // Goes through the prototypes' own importer, which must exist, whereas TearDown releases
    // through the main one.
    bool taken = game::occlusion2::ObjectPrototypeImporter::get()->OnDataImport(nullptr, version, s->bytes.data(),
                                                                              s->reader.get(), s->handle, nullptr);
    if (taken) prototypes_.push_back(s);
    return taken;
  }
  bool releasePrototype(LoadedSection* s) {
    bool released =
        game::occlusion2::ObjectPrototypeImporter::get()->release(nullptr, s->bytes.data(), s->reader.get(), s->handle);
    std::erase(prototypes_, s);
    return released;
  }

  // The level's first mesh, built by levelc from the text and its OBJ files
  // and imported; null with a failure when it cannot be.
  game::LevelMesh* loadMesh(const std::string& text, const std::string& objName, const std::string& objText) {
    // Each call gets a new folder, and folder() answers the latest, where a bake finds this mesh's
    // OBJ.
    dir_.emplace_back(std::make_unique<TempDir>());
    tools::RunFiles writeRun;
    EXPECT_TRUE(writeRun.add(*dir_.back() / objName, objText) &&
                writeRun.add(*dir_.back() / "materials.mtl", std::string(kMaterials)) && writeRun.commit());
    std::string error;
    EXPECT_TRUE(levelc::parseLevel(text, &level, &error)) << error;
    tools::RunFiles run;
    auto built = levelc::buildLevel(level, dir_.back()->path(), run, &error);
    EXPECT_FALSE(built.empty()) << error;
    // A failed EXPECT does not stop the function, so this return guards built[0].
    if (built.empty()) return nullptr;
    datacompile::ImageBuffer image;
    EXPECT_TRUE(built[0]->write(image));
    LoadedSection* s = keep(image.data(), image.size());
    EXPECT_TRUE(game::MeshImport::get()->OnDataImport(nullptr, game::MeshImport::kVersion, s->bytes.data(),
                                                      s->reader.get(), s->handle, nullptr));
    meshes_.push_back(s);
    return game::MeshImport::get()->findMesh(built[0]->name().c_str());
  }
  // Needs an earlier loadMesh, since there is no folder before it.
  const std::string& folder() const { return dir_.back()->path(); }

  // The prototype of the image's mesh as its section.
  LoadedSection* writePrototype(const levelc::OcclusionImage& image) {
    // Copies the mesh record but not what it points to, so the image must live until the section
    // is written.
    game::occlusion2::ObjectPrototype prototype{image.scene.mesh};
    datacompile::ImageWriter writer;
    writer.add(&prototype);
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(tools::scene::imageSection(writer, &prototype, &bytes));
    return keep(bytes.data(), bytes.size());
  }

  // Filled by loadMesh and handed on to the bake; a test may change it in between.
  levelc::LevelSource level;

 private:
  // Owns every section made, imported or not.
  std::vector<std::unique_ptr<LoadedSection>> sections_;
  // The sections now imported, owned by sections_.
  std::vector<LoadedSection*> scenes_, prototypes_, meshes_;
  std::vector<std::unique_ptr<TempDir>> dir_;
  std::uint32_t nextHandle_ = 100;
};

// A scene on the mesh with the named nodes and a one-cell grid that hides
// the listed node numbers.
inline void sceneOf(levelc::OcclusionImage* image, const std::string& mesh, const std::vector<std::string>& nodes,
                    const std::vector<std::uint32_t>& hidden = {}) {
  image->meshName = mesh;
  // All nodes share a box from -1 to 1; its half diagonal is 1.73, so a radius of 1.8 encloses it.
  for (const std::string& n : nodes) image->addNode(n, {{-1, -1, -1, 0}, {1, 1, 1, 0}}, {0, 0, 0, 0}, 1.8f);
  image->bitmaps.assign(1, {});
  for (std::uint32_t i : hidden) {
    auto& bits = image->bitmaps[0];
    // Grows just far enough: number 33 needs word 1, so two words, and sets bit 1 there.
    if (bits.size() <= i / 32) bits.resize(i / 32 + 1);
    bits[i / 32] |= 1u << (i % 32);
  }
  image->scene.grid.origin = {0, 0, 0, 0};
  image->scene.grid.cellSize = 1;
  image->scene.grid.sizeX = image->scene.grid.sizeY = image->scene.grid.sizeZ = 1;
  // Comes last, when the nodes, bitmaps and grid are in place.
  image->link();
}

}  // namespace occlusiontest
