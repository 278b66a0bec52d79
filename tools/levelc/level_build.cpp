/*
 * Builds a level's meshes, render presets, minimap and race from its parsed source, then writes
 * them, with sections built elsewhere, as files and a text manifest. The build functions fill
 * results that writeLevel takes. A section is known by its one-based place in the manifest, so the
 * deps, ref and root numbers hold only while each manifest line and the running count advance
 * together. Reads and writes share one RunFiles; writeLevel commits it, while the script and
 * loading screen writers only add to it.
 */
#include "tools/levelc/level_build.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>

#include "game/environment/environment_importer.h"
#include "game/gs/game_stat_importer.h"
#include "game/hud/minimap_import.h"
#include "game/level/mesh_import.h"
#include "game/occlusion/occlusion_importer.h"
#include "game/occlusion2/importer.h"
#include "game/records/game_world_records.h"
#include "game/vmrk/manager_params.h"
#include "game/vmrk/marker_import.h"
#include "game/vmrk/volume_import.h"
#include "game/rubbish_grass/grass_importer.h"
#include "game/rubbish_grass/rubbish_importer.h"
#include "game/static_shadows/static_shadows_importer.h"
#include "game/water/water_importer.h"
#include "gfx/tex/texture_item_importer.h"
#include "tools/levelc/mesh_geometry.h"
#include "tools/levelc/prop_sections.h"
#include "tools/levelc/render_settings_source.h"
#include "tools/meshc/obj_mesh.h"
#include "tools/physdata/obj_points.h"
#include "tools/scene/scene_writer.h"
#include "tools/texconv/texconv.h"

namespace levelc {

namespace {

// Null indices take in every vertex of the mesh; otherwise only the vertices one material group
// uses are counted.
math::AABB boundsOf(const meshc::ObjMesh& mesh, const std::vector<std::uint32_t>* indices) {
  math::AABB box{};
  float* lo = &box.min.x;
  float* hi = &box.max.x;
  // The box starts inside out so that the first vertex replaces both ends. With no vertices it
  // stays that way, and centreOf then gives the origin, as the two extremes cancel.
  for (int k = 0; k < 3; ++k) lo[k] = std::numeric_limits<float>::max(), hi[k] = -lo[k];
  auto take = [&](const meshc::Vertex& v) {
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], v.position[k]), hi[k] = std::max(hi[k], v.position[k]);
  };
  if (indices)
    for (std::uint32_t i : *indices) take(mesh.vertices[i]);
  else
    for (const meshc::Vertex& v : mesh.vertices) take(v);
  return box;
}

// The result is used as an offset, hence w is 0. A box from 2 to 6 along x has its centre at 4.
math::Vector4 centreOf(const math::AABB& box) {
  return {(box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, (box.min.z + box.max.z) * 0.5f, 0.0f};
}

// The offset goes in the last group of four, and at.w is dropped in favour of 0.
math::Matrix44 translation(const math::Vector4& at) {
  return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {at.x, at.y, at.z, 0}}};
}

// The first layer entry with the material's name wins, so the order of source.layers matters when
// a name is listed twice. A material that is not listed goes to the default layer.
std::uint32_t layerOf(const MeshSource& source, const std::string& material) {
  for (const auto& [layer, name] : source.layers)
    if (name == material) return layer;
  return source.defaultLayer;
}

// A prop's physics lines as one system of the kind's name; a body whose
// shape is "hull" or "mesh" gets that shape of the object of its name. A
// typed kind gives each body its game type.
std::string propPhysicsText(const MeshSource& source) {
  std::string text = "system " + source.name + "\n";
  std::istringstream in(source.propPhysics);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string directive, name, shape;
    // Words the line lacks leave their strings empty, so short and blank lines fail the test below
    // and are copied unchanged.
    words >> directive >> name >> shape;
    // For example, "body crate hull mass=5" becomes "shape crate_hull hull obj=crate" followed by
    // "body crate crate_hull mass=5". The shape line has to come first, since the body line refers
    // to it by name.
    if (directive == "body" && (shape == "hull" || shape == "mesh")) {
      std::string made = name + "_" + shape;
      text += "shape " + made + " " + shape + " obj=" + name + "\n";
      std::string rest;
      // What is left of the line still begins with its own space, so it is joined to the shape's
      // name without another one.
      std::getline(words, rest);
      text += "body " + name + " " + made + rest + "\n";
    } else {
      text += line + "\n";
    }
    // The property line is put straight after its body's line, whether or not that body's shape
    // was rewritten. A negative game type means the kind is untyped and adds nothing.
    if (directive == "body" && source.gameType >= 0)
      text += "property velValueEditor_objectHasValue_ObjectGameType = " + std::to_string(source.gameType) + "\n";
  }
  return text;
}

// With a shader, the items draw from the mesh's geometry file, named
// geometryName where the game finds it.
std::unique_ptr<MeshBuilder> buildMesh(const MeshSource& source, const std::filesystem::path& folder,
                                       tools::RunFiles& run, const std::shared_ptr<meshc::MeshShader>& shader,
                                       const std::string& geometryName, std::string* error) {
  std::vector<meshc::ObjObject> objects;
  if (!meshc::loadObjObjects((folder / source.obj).string(), &objects, error)) return nullptr;
  // The OBJ loader opens the file by itself, not through run.read, so the file has to be recorded
  // as an input here.
  run.addInput((folder / source.obj).string());
  auto mesh = std::make_unique<MeshBuilder>(source.name);
  std::vector<math::Vector4> centres;
  // All nodes are made before any parent line is applied, so a parent line may name objects in any
  // order. They start at the origin and get their real places once the tree is known. centres[i]
  // belongs to objects[i] from here on.
  for (const meshc::ObjObject& o : objects) {
    mesh->addNode(o.name, translation({0, 0, 0, 0}));
    centres.push_back(centreOf(boundsOf(o.mesh, nullptr)));
  }
  for (const auto& [child, parent] : source.parents) {
    gfx::SceneNode* c = mesh->findNode(child);
    gfx::SceneNode* p = mesh->findNode(parent);
    // When both names are unknown the message gives the child; the parent is named only if the
    // child was found.
    if (!c || !p) {
      *error = source.obj + ": no object \"" + (c ? parent : child) + "\" for the parent line";
      return nullptr;
    }
    if (!mesh->setParent(c, p)) {
      *error = source.obj + ": \"" + child + "\" under \"" + parent + "\" would put it under itself";
      return nullptr;
    }
  }
  MeshGeometry geometry;
  // The geometry is built before the items, because each item's draw call below needs its entry in
  // geometry.groups. It gets the same centres as the nodes, so vertices, boxes and nodes agree
  // about the origin.
  if (shader) {
    if (!buildMeshGeometry(objects, centres, geometryName, &geometry, error)) return nullptr;
    mesh->setGeometry(geometryName, geometry);
  }
  // Each node sits at its object's centre; its items' boxes are about it.
  for (std::size_t i = 0; i < objects.size(); ++i) {
    gfx::SceneNode* node = mesh->findNode(objects[i].name);
    math::Vector4 at = centres[i];
    // A node's place is relative to its parent, so the parent's centre is taken off: a child
    // centred at x 5 under a parent at x 3 gets a local x of 2. A node without a parent keeps its
    // own centre. This is right only because every node is a pure translation, with no turn or
    // scale.
    for (std::size_t j = 0; j < objects.size(); ++j) {
      if (node->parent && mesh->findNode(objects[j].name) == node->parent) {
        at = {at.x - centres[j].x, at.y - centres[j].y, at.z - centres[j].z, 0};
        break;
      }
    }
    node->local = translation(at);
    for (std::size_t k = 0; k < objects[i].mesh.groups.size(); ++k) {
      const meshc::MaterialGroup& g = objects[i].mesh.groups[k];
      math::AABB box = boundsOf(objects[i].mesh, &g.indices);
      // The box is moved into the node's space. A group spanning x 4 to 6 in an object centred at
      // 5 gets a box from -1 to 1.
      const math::Vector4& c = centres[i];
      box.min = {box.min.x - c.x, box.min.y - c.y, box.min.z - c.z, 0};
      box.max = {box.max.x - c.x, box.max.y - c.y, box.max.z - c.z, 0};
      gfx::RenderItemData* item = mesh->addItem(node, box);
      // Without a shader the item is still made, with its box and its layer, but is given nothing
      // to draw. The indices i and k must follow the order of objects and their groups, which is
      // how geometry.groups is laid out.
      if (shader && !mesh->draw(item, geometry.groups[i][k], g.diffuse, shader)) {
        *error = source.obj + ": no material of the level's shader can be made";
        return nullptr;
      }
      mesh->addToLayer(layerOf(source, g.material), item, node);
    }
  }
  // A prop's physics is generated from its own lines, so a physics file as well would leave two
  // sources for one blob.
  if (source.prop && !source.physics.empty()) {
    *error = "the prop \"" + source.name + "\" has its physics in its own lines, not a physics file";
    return nullptr;
  }
  // A prop comes in here even with no physics lines, and then gets a system that has only its
  // name. An ordinary mesh without a physics file skips the block and keeps no physics.
  if (!source.physics.empty() || source.prop) {
    std::string text, where = source.prop ? "the prop \"" + source.name + "\"" : source.physics;
    if (source.prop) {
      text = propPhysicsText(source);
    } else if (!run.read((folder / source.physics).string(), &text)) {
      *error = run.error();
      return nullptr;
    }
    // The bodies' shapes come from the objects the render mesh is made of,
    // about the nodes the bodies are bound to.
    physdata::ObjContext objs;
    // Points are taken about the same centre as the object's node and stored under the object's
    // name, which is what an "obj=" in the physics text looks up. Using another origin here would
    // shift the shapes away from what is drawn.
    for (std::size_t i = 0; i < objects.size(); ++i) {
      const float at[3] = {centres[i].x, centres[i].y, centres[i].z};
      objs.objects[objects[i].name] = physdata::objPoints(objects[i].mesh, at);
    }
    physdata::PhysicsSource physics;
    if (!physdata::parsePhysics(text, objs, &physics, error)) {
      *error = where + ": " + *error;
      return nullptr;
    }
    mesh->setPhysics(physdata::writeBlob(physics));
  }
  if (!source.clips.empty()) {
    std::string text;
    animclip::ClipSetSource clips;
    if (!run.read((folder / source.clips).string(), &text)) {
      *error = run.error();
      return nullptr;
    }
    if (!animclip::parseClipSource(text, &clips, error)) {
      *error = source.clips + ": " + *error;
      return nullptr;
    }
    std::unique_ptr<animclip::BuiltClipSet> set = animclip::buildClipSet(clips, error);
    if (!set) {
      *error = source.clips + ": " + *error;
      return nullptr;
    }
    // The set is handed over before the check, since clipProblem is asked of the mesh that holds
    // it. After the move, set is empty and must not be used.
    mesh->setClips(std::move(set));
    if (const char* problem = mesh->clipProblem()) {
      *error = source.clips + ": " + problem;
      return nullptr;
    }
  }
  return mesh;
}

}  // namespace

// The last part has to match the file writeLevel puts in its geometry folder: for level "yard" and
// mesh "fence" this gives "scenes/yard/fence.geo", and the file written is geometry/fence.geo.
std::string geometryNameOf(const LevelSource& level, const std::string& mesh) {
  return "scenes/" + level.name + "/" + mesh + ".geo";
}

// The meshes come back in the order of level.meshes. writeLevel relies on that when it pairs the
// two lists by index and numbers the sections. An empty result stands for failure, but a level
// with no meshes gives one too.
std::vector<std::unique_ptr<MeshBuilder>> buildLevel(const LevelSource& level, const std::filesystem::path& folder,
                                                      tools::RunFiles& run, std::string* error) {
  std::vector<std::unique_ptr<MeshBuilder>> meshes;
  // Each shader of the list once, the level's own first.
  std::map<std::string, std::shared_ptr<meshc::MeshShader>> shaders;
  std::string list = level.shader.empty() ? std::string() : (folder / level.shader).string();
  auto shaderOf = [&](const std::string& name) -> std::shared_ptr<meshc::MeshShader> {
    // Meshes that name the same shader share one loaded object. A failed load is not stored, and
    // it ends the build anyway.
    auto found = shaders.find(name);
    if (found != shaders.end()) return found->second;
    auto shader = std::make_shared<meshc::MeshShader>();
    if (!shader->load(list, name, error)) return nullptr;
    shaders[name] = shader;
    return shader;
  };
  // The level's own shader is loaded even when every mesh names another, so a wrong name is
  // reported in any case. The list file is recorded as an input once, however many shaders come
  // from it.
  if (!level.shader.empty()) {
    if (!shaderOf(level.shaderName)) return {};
    run.addInput(list);
  }
  for (const MeshSource& source : level.meshes) {
    std::shared_ptr<meshc::MeshShader> shader;
    if (!level.shader.empty()) {
      // A mesh's own shader name takes precedence over the level's, but both are looked up in the
      // level's list. Without a list no shader is made and the mesh's name has no effect.
      shader = shaderOf(source.shaderName.empty() ? level.shaderName : source.shaderName);
      if (!shader) return {};
    }
    std::unique_ptr<MeshBuilder> mesh =
        buildMesh(source, folder, run, shader, geometryNameOf(level, source.name), error);
    if (!mesh) return {};
    meshes.push_back(std::move(mesh));
  }
  // Constraints wait until all meshes are built, because they tie together nodes that must already
  // exist. Both nodes are looked up in the same mesh.
  for (const ConstraintSource& c : level.constraints) {
    MeshBuilder* mesh = nullptr;
    for (auto& m : meshes)
      if (m->name() == c.mesh) mesh = m.get();
    gfx::SceneNode* driven = mesh->findNode(c.driven);
    gfx::SceneNode* target = mesh->findNode(c.target);
    if (!driven || !target) {
      *error = "line " + std::to_string(c.line) + ": the mesh \"" + c.mesh + "\" has no node \"" +
               (driven ? c.target : c.driven) + "\"";
      return {};
    }
    // Only "point" and "aim" are compared; whatever else the source holds is taken as a stretch.
    ConstraintKind kind = c.kind == "point" ? ConstraintKind::kPoint
                          : c.kind == "aim" ? ConstraintKind::kAim
                                            : ConstraintKind::kStretch;
    mesh->addConstraint(kind, driven, target);
  }
  return meshes;
}

// The output is cleared first, so a level that names no settings file succeeds with no presets,
// and writeLevel then writes no section for them.
bool buildRenderSettings(const LevelSource& level, const std::filesystem::path& folder, tools::RunFiles& run,
                         std::vector<game::RenderSettingsEIData>* out, std::string* error) {
  out->clear();
  if (level.renderSettings.empty()) return true;
  std::string text;
  if (!run.read((folder / level.renderSettings).string(), &text)) {
    *error = run.error();
    return false;
  }
  if (!parseRenderSettings(text, out, error)) {
    *error = level.renderSettings + ": " + *error;
    return false;
  }
  return true;
}

bool buildMinimap(const LevelSource& level, const std::filesystem::path& folder, tools::RunFiles& run,
                  BuiltMinimap* out, std::string* error) {
  *out = BuiltMinimap{};
  const MinimapSource& source = level.minimap;
  // A line of 0 means the level has no minimap. The section then stays empty, which is how
  // writeLevel knows to skip it.
  if (!source.line) return true;
  for (int i = 0; i < 4; ++i) {
    const std::string& picture = source.pictures[i];
    std::string stem = std::filesystem::path(picture).stem().string();
    std::uint32_t t = 0;
    while (t < out->textures.size() && out->textures[t].stem != stem) ++t;
    // The index is stored before the texture exists: for a new stem t equals the current size,
    // which is the place push_back fills below. Pictures with stems a, b, a, a give two textures
    // and the indices 0, 1, 0, 0.
    out->texture[i] = t;
    if (t < out->textures.size()) continue;
    std::string path = (folder / picture).string();
    tools::texconv::Picture pixels;
    tools::texconv::Converted converted;
    BuiltMinimap::Texture texture{stem, {}, {}};
    // The name given to the converter ends in the stem, and writeLevel stores the pixel file under
    // that same stem in its pixels folder.
    std::string name = "scenes/" + level.name + "/" + stem;
    if (!tools::texconv::loadPicture(path, &pixels, error) ||
        !tools::texconv::convert({pixels}, tools::texconv::Options{}, &converted, error) ||
        !tools::texconv::writeSection(converted, name, &texture.section, error) ||
        !tools::texconv::writePixelFile(converted, name, &texture.pixels, error)) {
      *error = picture + ": " + *error;
      return false;
    }
    run.addInput(path);
    out->textures.push_back(std::move(texture));
  }
  hud::MinimapData record;
  // The order of these pointers is the order of source.values, so a change to one has to be made
  // to the other.
  float* values[10] = {&record.Width,       &record.Height,       &record.CenterX,      &record.CenterY,
                       &record.MarkerSizeX, &record.MarkerSizeY,  &record.localCenterX, &record.localCenterY,
                       &record.localSizeX,  &record.localSizeY};
  for (int i = 0; i < 10; ++i) *values[i] = source.values[i];
  datacompile::ImageWriter writer;
  writer.add(&record);
  if (!tools::scene::imageSection(writer, &record, &out->section) || out->section.size() < 4) {
    *error = "the minimap cannot be written as an image";
    return false;
  }
  // The stream form's first word is the record's offset in the section.
  std::uint32_t root = 0;
  // The bytes are joined lowest first, whatever the host's byte order: 10 01 00 00 in hexadecimal
  // gives 0x110, or 272.
  for (int k = 0; k < 4; ++k) root |= std::uint32_t{out->section[k]} << (8 * k);
  // A slot's place in the section is the record's offset plus the field's offset inside the
  // record. With the record at 16 and a slot 40 bytes into it, slotAt is 56. These become the
  // "ref=" positions in the manifest.
  for (int i = 0; i < 4; ++i)
    out->slotAt[i] = root + static_cast<std::uint32_t>(reinterpret_cast<const char*>(&record.textures[i]) -
                                                       reinterpret_cast<const char*>(&record));
  return true;
}

namespace {

// The list section, then a placing section of every item that waits for the
// list and names it at the reference slot; all of them roots.
template <typename List, typename Place, typename Item, typename ListBytes, typename PlaceBytes>
bool writePlacements(const std::vector<Item>& items, const std::string& stem, ListBytes listBytes,
                     PlaceBytes placeBytes, const std::filesystem::path& out, tools::RunFiles& run,
                     std::string* error, std::string* manifest, std::size_t* sections, std::string* roots) {
  // With no items even the list section is left out, and the section count stays as it was.
  if (items.empty()) return true;
  auto add = [&](const std::string& file, const std::vector<std::uint8_t>& bytes) {
    if (run.add((out / file).string(), bytes.data(), bytes.size())) return true;
    *error = run.error();
    return false;
  };
  const std::string listFile = stem + "_list.section";
  if (!add(listFile, listBytes(items))) return false;
  // The count is raised first, so the list takes the next free number. With 5 sections so far and
  // two items, the list is 6 and the placings are 7 and 8, each with deps=6.
  const std::string list = std::to_string(++*sections);
  *manifest += "section " + std::string(List::kTypeName) + " version=" + std::to_string(List::kVersion) +
               " from=" + listFile + "\n";
  *roots += (roots->empty() ? "" : ",") + list;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const std::string file = stem + "_place" + std::to_string(k) + ".section";
    // The index k is handed to the placing's bytes and has to be the item's position in the list
    // section, so both must go through items in the same order.
    if (!add(file, placeBytes(static_cast<std::uint32_t>(k), items[k]))) return false;
    *manifest += "section " + std::string(Place::kTypeName) + " version=" + std::to_string(Place::kVersion) +
                 " deps=" + list + " from=" + file + " ref=" + std::to_string(Place::kListReferenceAt) + ":" + list +
                 "\n";
    *roots += "," + std::to_string(++*sections);
  }
  return true;
}

}  // namespace

bool buildRace(const LevelSource& level, const std::filesystem::path& folder, tools::RunFiles& run,
               BuiltGameStat* out, std::string* error) {
  *out = BuiltGameStat{};
  // Without a race line the result stays reset, and its empty section makes writeLevel skip the
  // race.
  if (!level.race.line) return true;
  std::string text;
  if (!run.read((folder / level.race.path).string(), &text)) {
    *error = run.error();
    return false;
  }
  std::vector<math::Vector4> points;
  // The path's points are parsed first and the game stat is built from them; a failure of either
  // is reported under the path file's name.
  if (!parsePolyline(text, &points, error) || !buildGameStat(points, level.race, out, error)) {
    *error = level.race.path + ": " + *error;
    return false;
  }
  return true;
}

// Each kind of section follows one pattern: add the file, append its manifest line, then count it
// and list it as a root. The order of the blocks fixes the numbers, so a new block must keep its
// lines and the count in step, and must not come between the meshes and the start of the count.
bool writeLevel(const LevelSource& level, std::vector<std::unique_ptr<MeshBuilder>>& meshes,
                const std::filesystem::path& out, tools::RunFiles& run, std::string* error,
                const std::vector<game::RenderSettingsEIData>& presets, const BuiltMinimap& minimap,
                const std::vector<BuiltDecals>& decals, const BuiltGameStat& race,
                const std::vector<std::uint8_t>& shadows, const BuiltWater& water,
                const std::vector<std::vector<std::uint8_t>>& occlusion,
                const std::vector<std::vector<std::uint8_t>>& spheres) {
  // Passing ec keeps create_directories from throwing; its value is not looked at.
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  // Always there, so that the build copies the folder beside the scene alike.
  std::filesystem::create_directories(out / "geometry", ec);
  std::string manifest = "# Made by levelc from the level's text; sbfpack packs it.\n";
  manifest += "texts \"" + level.name + "\" \"" + level.name + "\"\n";
  std::string roots;
  for (std::size_t i = 0; i < meshes.size(); ++i) {
    datacompile::ImageBuffer image;
    if (!meshes[i]->write(image)) {
      *error = "the mesh \"" + meshes[i]->name() + "\" cannot be written as an image";
      return false;
    }
    std::string file = meshes[i]->name() + ".section";
    if (!run.add((out / file).string(), image.data(), image.size())) {
      *error = run.error();
      return false;
    }
    const std::string& geometry = meshes[i]->geometryName();
    if (!geometry.empty()) {
      const std::vector<std::uint8_t>& bytes = meshes[i]->geometryFile();
      if (!run.add((out / "geometry" / (meshes[i]->name() + ".geo")).string(), bytes.data(), bytes.size())) {
        *error = run.error();
        return false;
      }
    }
    // The index test allows for more built meshes than the level's own list holds; the extra ones
    // are never props. A prop's physics goes into its prop section further down, so no .phys file
    // is written for it.
    bool prop = i < level.meshes.size() && level.meshes[i].prop;
    if (!meshes[i]->physics().empty() && !prop &&
        !run.add((out / (meshes[i]->name() + ".phys")).string(), meshes[i]->physics())) {
      *error = run.error();
      return false;
    }
    manifest += "section " + std::string(game::MeshImport::kTypeName) +
                " version=" + std::to_string(game::MeshImport::kVersion) + " from=" + file + "\n";
    // Mesh i is section i + 1, which the prop block below relies on when it names the mesh it
    // waits for.
    roots += (roots.empty() ? "" : ",") + std::to_string(i + 1);
  }
  std::filesystem::create_directories(out / "pixels", ec);
  // The meshes were numbered by their index, so the running count takes over from their total.
  std::size_t sections = meshes.size();
  game::DescrRenderSettingsEIData descriptor;
  for (std::size_t i = 0; i < presets.size(); ++i) {
    std::string file = "rendersettings" + std::to_string(i) + ".section";
    // A described record's section is the record itself, under its version word.
    if (!run.add((out / file).string(), &presets[i], sizeof presets[i])) {
      *error = run.error();
      return false;
    }
    manifest += "section " + std::string(descriptor.name()) + " version=" +
                std::to_string(sei::versionWord(descriptor)) + " from=" + file + "\n";
    roots += (roots.empty() ? "" : ",") + std::to_string(++sections);
  }
  // An NPC record arrives with its type, version word and bytes ready made, so they are passed on
  // without being interpreted.
  for (std::size_t i = 0; i < level.npcs.size(); ++i) {
    const NpcRecord& npc = level.npcs[i];
    std::string file = "npc" + std::to_string(i) + ".section";
    if (!run.add((out / file).string(), npc.bytes.data(), npc.bytes.size())) {
      *error = run.error();
      return false;
    }
    manifest += "section " + npc.type + " version=" + std::to_string(npc.versionWord) + " from=" + file + "\n";
    roots += (roots.empty() ? "" : ",") + std::to_string(++sections);
  }
  if (!minimap.section.empty()) {
    // The textures come before the record that refers to them. With 6 sections so far and two
    // textures, those are 7 and 8, the minimap is 9 with deps=7,8, and a slot with texture index 1
    // refers to 8.
    std::size_t firstTexture = sections + 1;
    for (const BuiltMinimap::Texture& t : minimap.textures) {
      std::string file = "texture_" + t.stem + ".section";
      if (!run.add((out / file).string(), t.section.data(), t.section.size()) ||
          !run.add((out / "pixels" / t.stem).string(), t.pixels.data(), t.pixels.size())) {
        *error = run.error();
        return false;
      }
      manifest += "section TexItem version=" + std::to_string(gfx::tex::TextureItemImporter::kKind) + " from=" + file +
                  "\n";
      // Textures are counted but not added to the roots; they are reached through the deps of the
      // minimap.
      ++sections;
    }
    if (!run.add((out / "minimap.section").string(), minimap.section.data(), minimap.section.size())) {
      *error = run.error();
      return false;
    }
    // The record's slots name the texture sections, which it waits for.
    std::string deps, refs;
    for (std::size_t t = 0; t < minimap.textures.size(); ++t)
      deps += (deps.empty() ? "" : ",") + std::to_string(firstTexture + t);
    // There are four slots even when there are fewer textures, so several refs may name the same
    // section while deps lists it once.
    for (int i = 0; i < 4; ++i)
      refs += " ref=" + std::to_string(minimap.slotAt[i]) + ":" + std::to_string(firstTexture + minimap.texture[i]);
    manifest += "section " + std::string(hud::MinimapImport::kTypeName) +
                " version=" + std::to_string(hud::MinimapImport::kVersion) + " deps=" + deps +
                " from=minimap.section" + refs + "\n";
    roots += (roots.empty() ? "" : ",") + std::to_string(++sections);
  }
  // sbfpack writes each list's reference into its placements; volume k's
  // placing section follows the list's.
  const std::size_t volumeList = sections + 1;
  if (!writePlacements<vmrk::IMPORT_VOLUME_COMMON, vmrk::IMPORT_VOLUME_IMP>(
          level.volumes, "volume", volumeListBytes,
          [](std::uint32_t k, const VolumeItem& v) {
            // An empty label is passed on as null, so that no label is told apart from a given
            // one.
            return volumePlacementBytes(k, 0, v.label.empty() ? nullptr : v.label.c_str());
          },
          out, run, error, &manifest, &sections, &roots) ||
      !writePlacements<vmrk::IMPORT_MARKER_COMMON, vmrk::IMPORT_MARKER_IMP>(
          level.markers, "marker", markerListBytes,
          [](std::uint32_t k, const MarkerItem&) { return markerPlacementBytes(k, 0, nullptr); }, out, run, error,
          &manifest, &sections, &roots))
    return false;
  if (!level.markerTypes.empty()) {
    std::vector<std::uint8_t> bytes;
    if (!markerTypesSection(level.markerTypes, &bytes, error)) return false;
    if (!run.add((out / "markertypes.section").string(), bytes.data(), bytes.size())) {
      *error = run.error();
      return false;
    }
    manifest += "section " + std::string(vmrk::VMRKManagerParamsImporter::kTypeName) +
                " version=" + std::to_string(vmrk::VMRKManagerParamsImporter::kVersion) +
                " from=markertypes.section\n";
    roots += (roots.empty() ? "" : ",") + std::to_string(++sections);
  }
  // The prop kinds wait for their meshes, whose references their wrappers hold.
  for (std::size_t i = 0; i < meshes.size() && i < level.meshes.size(); ++i) {
    const MeshSource& source = level.meshes[i];
    if (!source.prop) continue;
    PropSection prop;
    if (!propSection(meshes[i]->physics(), propParametersOf(source), &prop, error)) {
      *error = "the prop \"" + source.name + "\": " + *error;
      return false;
    }
    std::string file = source.name + ".prop.section";
    if (!run.add((out / file).string(), prop.bytes.data(), prop.bytes.size())) {
      *error = run.error();
      return false;
    }
    // The prop both waits for its mesh and has the mesh's number written at meshSlotAt, so the
    // same number appears in deps and in ref.
    std::string mesh = std::to_string(i + 1);
    manifest += "section " + std::string(game::EnvironmentImporter::kTypeName) +
                " version=" + std::to_string(game::EnvironmentImporter::kVersion) + " deps=" + mesh + " from=" + file +
                " ref=" + std::to_string(prop.meshSlotAt) + ":" + mesh + "\n";
    roots += (roots.empty() ? "" : ",") + std::to_string(++sections);
  }
  for (const BuiltDecals& d : decals) {
    const char* type = d.grass ? game::GrassImporter::kTypeName : game::RubbishImporter::kTypeName;
    std::string file = std::string(d.grass ? "grass" : "rubbish") + ".section";
    // The geometry file is optional: a block that has none still gets its section.
    if (!run.add((out / file).string(), d.section.data(), d.section.size()) ||
        (!d.geometryFile.empty() &&
         !run.add((out / "geometry" / d.geometryFileName).string(), d.geometryFile.data(), d.geometryFile.size()))) {
      *error = run.error();
      return false;
    }
    manifest += "section " + std::string(type) + " version=" +
                std::to_string(d.grass ? game::GrassImporter::kVersion : game::RubbishImporter::kVersion) +
                " from=" + file + "\n";
    roots += (roots.empty() ? "" : ",") + std::to_string(++sections);
  }
  if (!race.section.empty()) {
    // Each lap-volume slot names the placing section of the first volume of
    // its name, which the race waits for.
    std::string deps, refs;
    // The loop ends at the shorter of the two lists, so names beyond the record's slots are
    // ignored and spare slots get no ref.
    for (std::size_t i = 0; i < level.race.lapVolumes.size() && i < race.volumeSlotAt.size(); ++i) {
      const std::string& name = level.race.lapVolumes[i];
      auto volume = std::find_if(level.volumes.begin(), level.volumes.end(),
                                 [&](const VolumeItem& v) { return v.name == name; });
      if (volume == level.volumes.end()) {
        *error = "the lap volume \"" + name + "\" is no volume of the level";
        return false;
      }
      // The placings follow the list in the order of level.volumes, so with the list at 10 the
      // third volume, index 2, is section 13.
      const std::string placing =
          std::to_string(volumeList + 1 + static_cast<std::size_t>(volume - level.volumes.begin()));
      // The commas on both sides make this match whole numbers: 1 is not found in ",12,13,". A
      // volume used for several slots is thus waited for once, while each slot still gets its own
      // ref.
      if (("," + deps + ",").find("," + placing + ",") == std::string::npos)
        deps += (deps.empty() ? "" : ",") + placing;
      refs += " ref=" + std::to_string(race.volumeSlotAt[i]) + ":" + placing;
    }
    if (!run.add((out / "gamestat.section").string(), race.section.data(), race.section.size())) {
      *error = run.error();
      return false;
    }
    manifest += "section " + std::string(gs::GameStatImporter::kTypeName) +
                " version=" + std::to_string(gs::GameStatImporter::kVersion) + (deps.empty() ? "" : " deps=" + deps) +
                " from=gamestat.section" + refs + "\n";
    roots += (roots.empty() ? "" : ",") + std::to_string(++sections);
  }
  if (!shadows.empty()) {
    if (!run.add((out / "staticshadows.section").string(), shadows.data(), shadows.size())) {
      *error = run.error();
      return false;
    }
    manifest += "section " + std::string(game::StaticShadowsImporter::kTypeName) +
                " version=" + std::to_string(game::StaticShadowsImporter::kVersion) + " from=staticshadows.section\n";
    roots += (roots.empty() ? "" : ",") + std::to_string(++sections);
  }
  if (!water.section.empty()) {
    // The numbering works as for the minimap: textures first, counted but not roots, then the
    // water record, which waits for all of them.
    const std::size_t firstTexture = sections + 1;
    for (const BuiltWater::Texture& t : water.textures) {
      std::string file = "texture_" + t.stem + ".section";
      if (!run.add((out / file).string(), t.section.data(), t.section.size()) ||
          !run.add((out / "pixels" / t.stem).string(), t.pixels.data(), t.pixels.size())) {
        *error = run.error();
        return false;
      }
      manifest += "section TexItem version=" + std::to_string(gfx::tex::TextureItemImporter::kKind) + " from=" + file +
                  "\n";
      ++sections;
    }
    if (!run.add((out / "water.section").string(), water.section.data(), water.section.size())) {
      *error = run.error();
      return false;
    }
    // The record's slots name the texture sections, which it waits for.
    std::string deps, refs;
    for (std::size_t t = 0; t < water.textures.size(); ++t)
      deps += (deps.empty() ? "" : ",") + std::to_string(firstTexture + t);
    // s.at is already a position in the section, and s.texture is an index into water.textures, so
    // only the latter is shifted to a section number.
    for (const BuiltWater::Slot& s : water.slots)
      refs += " ref=" + std::to_string(s.at) + ":" + std::to_string(firstTexture + s.texture);
    manifest += "section " + std::string(game::WaterImporter::kTypeName) +
                " version=" + std::to_string(game::WaterImporter::kVersion) + " deps=" + deps +
                " from=water.section" + refs + "\n";
    roots += (roots.empty() ? "" : ",") + std::to_string(++sections);
  }
  for (std::size_t i = 0; i < occlusion.size(); ++i) {
    std::string file = "occlusion" + std::to_string(i) + ".section";
    if (!run.add((out / file).string(), occlusion[i].data(), occlusion[i].size())) {
      *error = run.error();
      return false;
    }
    manifest += "section " + std::string(game::occlusion2::Importer::kTypeName) +
                " version=" + std::to_string(game::occlusion2::Importer::kVersion) + " from=" + file + "\n";
    roots += (roots.empty() ? "" : ",") + std::to_string(++sections);
  }
  // These sections use a different importer from the occlusion ones above, so they need their own
  // file names and type although both loops look alike.
  for (std::size_t i = 0; i < spheres.size(); ++i) {
    std::string file = "spheres" + std::to_string(i) + ".section";
    if (!run.add((out / file).string(), spheres[i].data(), spheres[i].size())) {
      *error = run.error();
      return false;
    }
    manifest += "section " + std::string(game::OcclusionImporter::kTypeName) +
                " version=" + std::to_string(game::OcclusionImporter::kVersion) + " from=" + file + "\n";
    roots += (roots.empty() ? "" : ",") + std::to_string(++sections);
  }
  // A level that made no sections gets no root line at all, instead of one with an empty list.
  if (!roots.empty()) manifest += "root " + roots + "\n";
  // The manifest is added last, when every section has its number. The commit runs only if that
  // add succeeded, and an earlier failure has already returned without committing.
  if (!run.add((out / (level.name + ".txt")).string(), manifest) || !run.commit()) {
    *error = run.error();
    return false;
  }
  return true;
}

bool writeLevelScript(const LevelSource& level, const std::filesystem::path& sourceFolder,
                      const std::filesystem::path& out, tools::RunFiles& run, std::string* error) {
  // Always there, so that the build copies the folder beside the game alike.
  std::filesystem::path scripts = out / "scripts" / "levels" / level.name;
  std::error_code ec;
  std::filesystem::create_directories(scripts, ec);
  if (level.script.empty()) return true;
  std::string text;
  // The script is stored as script.lua whatever its source file is called; the level's name is
  // only in the folder.
  if (!run.read((sourceFolder / level.script).string(), &text) ||
      !run.add((scripts / "script.lua").string(), text.data(), text.size())) {
    *error = run.error();
    return false;
  }
  return true;
}

bool writeLoadingScreen(const LevelSource& level, const std::filesystem::path& out, tools::RunFiles& run,
                        std::string* error) {
  std::filesystem::path common = out / "common";
  std::error_code ec;
  std::filesystem::create_directories(common, ec);
  // The folder is made before this test, so it is there even for a level without a loading screen.
  if (!level.loadingScreen.line) return true;
  // The record starts zeroed, so the part of each name field that the copied text does not fill
  // stays zero.
  game::LoadingScreenEIData record{};
  std::memcpy(record.flashName, level.loadingScreen.flash.data(), level.loadingScreen.flash.size());
  std::memcpy(record.movieName, level.loadingScreen.movie.data(), level.loadingScreen.movie.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
  tools::scene::SceneWriter w;
  // The version word holds the version in its upper 16 bits and the record's size in the lower
  // ones: version 1 with 256 bytes would be 65792. The scene's one section is also its only root
  // dependency.
  w.setRootDependencies({w.addSection(tools::scene::describedRecord(
      game::DescrLoadingScreenEIData().name(), game::DescrLoadingScreenEIData::kVersion << 16 | sizeof record, 0,
      std::vector<std::uint8_t>(bytes, bytes + sizeof record)))});
  std::vector<std::vector<std::uint8_t>> files;
  if (!w.write(&files)) {
    *error = "the loading screen's scene: " + w.error();
    return false;
  }
  if (!run.add((common / "lscreen.sbf").string(), files[0])) {
    *error = run.error();
    return false;
  }
  return true;
}

}  // namespace levelc
