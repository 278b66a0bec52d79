// Writes the seed images of the relocator fuzz target into a folder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "datacompile/image/image_relocator.h"
#include "gfx/particle/tests/particle_records.h"
#include "tools/image_writer/image_writer.h"
#include "tools/image_writer/nav_writer.h"
#include "game/effects/sparks_settings.h"
#include "game/effects/trail_data.h"
#include "game/environment/environment_records.h"
#include "game/gs/game_stat_data.h"
#include "game/hud/minimap_import.h"
#include "game/water/water_data.h"
#include "gfx/geo/geometry_buffer.h"
#include "gfx/geo/instance_proto.h"
#include "gfx/geo/render_morphed_geometry.h"
#include "gfx/geo/render_skinned_geometry.h"
#include "gfx/geo/render_static_geometry.h"
#include "gfx/scene/scene_node.h"
#include "gui/widget/widget_file.h"
#include "gui/widget/widget_proto.h"
#include "nav_level.h"
#include "relocator_types.h"
#include "vehicle/car_path/ai_controller_data.h"
#include "vehicle/records/vehicle_records.h"
#include "tools/levelc/decal_sections.h"
#include "tools/levelc/level_build.h"
#include "tools/levelc/occlusion_bake.h"
#include "tools/levelc/occlusion_spheres.h"
#include "tools/levelc/static_shadows_bake.h"

namespace {

// A seed is an image the relocator accepts; the file holds it as written.
bool save(const std::string& folder, const char* name, datacompile::ImageWriter& writer) {
  // The same roots are written twice because relocation changes an image in place: the copy goes
  // through the check while the first image stays untouched for the file.
  datacompile::ImageBuffer image, copy;
  if (!writer.write(image) || !writer.write(copy)) return false;
  datacompile::ImageRelocator relocator;
  // Nothing is opened until the copy has passed both directions, so an image the relocator refuses
  // leaves no file behind. The unrelocate step matters too, since the fuzz target runs it after
  // each successful relocation.
  if (!relocator.relocate(copy.data(), copy.size()) || !relocator.unrelocate(copy.data(), copy.size())) return false;
  std::FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
  // The close stands first in the condition so that it runs even after a short write. Its result
  // counts because buffered bytes may reach the disk only here.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

// Builds small object graphs in memory, hands their roots to one image writer per seed and lets
// save() turn each writer into a file. The records are locals that stay in scope until their save
// has run, as the images are produced only there. Returns 2 for a wrong argument count, 1 when a
// step fails and 0 when every seed was written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: relocator_seeds <folder>\n");
    return 2;
  }
  std::string folder = argv[1];

  // Nothing is ever added to this writer, so its seed covers the image without roots.
  datacompile::ImageWriter empty;

  fuzztypes::Leaf leaves[3] = {{1, 1}, {2, 2}, {3, 3}};
  fuzztypes::Node nodes[2];
  nodes[0].name = "root";
  // The single pointer and the counted array both lead to leaves[0], so the graph has two
  // references to one address, one of them to the start of a three-element run.
  nodes[0].leaf = &leaves[0];
  nodes[0].leaves = leaves;
  nodes[0].leafCount = 3;
  nodes[1].name = "child";
  fuzztypes::Tree trees[2];
  // Linking puts nodes[1] after nodes[0], which gives Node::pass a neighbour to read in each
  // direction.
  for (fuzztypes::Node& n : nodes) trees[0].nodes.pushBack(&n);
  // Capacity 3 with one element pushed leaves two slots beyond the count. Tree::pass walks the
  // whole capacity and tests each slot for null, so the seed exercises that path.
  trees[0].index.setCapacity(3, mem::getSystemDefaultPool(), MEM_CALLER_ADDRESS());
  trees[0].index.pushBack(&nodes[1]);
  // This pointer leads from the second element of the root array back to the first, so it refers
  // to a block that is itself a root.
  trees[1].parent = &trees[0];
  std::snprintf(trees[1].label, sizeof trees[1].label, "leaf");
  datacompile::ImageWriter full;
  full.add(trees, 2);

  datacompile::ImageWriter loose;
  // Here leaves and a node are roots in their own right, with no tree added. nodes[1] is still
  // linked into the list of trees[0] at this point.
  loose.add(leaves, 3);
  loose.add(&nodes[1]);

  navtest::Level level;
  datacompile::ImageWriter navigation;
  navigation.add(&level.root);
  navigation.add(&level.crate);
  navigation.add(&level.gate);

  // A mesh of every geometry kind over one geometry buffer.
  gfx::geo::GeometryBuffer geometry;
  // The sizes follow from the meshes below: 4 vertices of 24 bytes make 96, and 6 indices of 2
  // bytes make 12, starting at 96 where the vertices end. Change the counts or the stride and
  // these must change with them, since the load passes check ranges against the buffer.
  geometry.vertices = {0, 96, 0};
  geometry.indices16 = {96, 12, 0};
  // One handle serves the static, skinned, morphed and prototype records. It is reached through
  // their pointers and is not added as a root.
  datamng::ExtPointerData geometryHandle;
  gfx::geo::VertexLayout layout(nullptr, 0, 24);
  gfx::win32::RenderStaticGeometry statics[2];
  for (auto& e : statics) {
    e.geometry = &geometryHandle;
    e.vertexCount = 4;
    e.stride = 24;
    e.indexCount = 6;
    e.triangleCount = 2;
    e.layout = &layout;
  }
  gfx::SceneNode boneNodes[2];
  gfx::SceneNode* bones[2] = {&boneNodes[0], &boneNodes[1]};
  math::Matrix44 inverse[2] = {};
  std::uint32_t boneIndices[2] = {0, 1};
  // The first packet uses both bone indices, while the second points into the middle of the same
  // array and takes one, which is bone 1. Each index has to stay below the bone count of 2.
  gfx::RenderSkinnedGeometry::Packet packets[2] = {{&statics[0], boneIndices, 2}, {&statics[1], boneIndices + 1, 1}};
  gfx::RenderSkinnedGeometry skinned;
  skinned.packetCount = 2;
  skinned.packets = packets;
  // Both counts describe two-element arrays: bones has one node per bone and inverse one matrix
  // per bone.
  skinned.boneCount = skinned.matrixCount = 2;
  skinned.bones = bones;
  skinned.inverseBind = inverse;
  // Eight rows are two shapes of four vector streams, and each row has four vectors to match the
  // vertex count of 4 in the morphed mesh.
  gfx::BlendShapeVector vectors[8][4] = {};
  gfx::BlendShapeData shapes[2] = {{vectors[0], vectors[1], vectors[2], vectors[3], 4},
                                   {vectors[4], vectors[5], vectors[6], vectors[7], 4}};
  float weights[1] = {0.5f};
  gfx::win32::RenderMorphedGeometry morphed;
  morphed.geometry = &geometryHandle;
  morphed.vertexCount = 4;
  morphed.staticStride = 24;
  morphed.triangleCount = 2;
  morphed.weights = weights;
  // One target goes with one weight: shapes[0] is the base and shapes[1] the only target, so
  // weights needs a single element.
  morphed.targetCount = 1;
  morphed.baseShape = &shapes[0];
  morphed.targets = &shapes[1];
  gfx::InstanceProto proto;
  proto.geometry = &geometryHandle;
  proto.vertexCount = 4;
  proto.indexCount = 6;
  datacompile::ImageWriter meshes;
  meshes.add(&geometry);
  // The skinned packets point at these two meshes as well, so they are both roots and the targets
  // of pointers from another root.
  meshes.add(statics, 2);
  meshes.add(&skinned);
  meshes.add(&morphed);
  meshes.add(&proto);

  parttest::Record record(5);
  record.frames.push_back({8, 0, 8, 8, 1, 1, 1, 1});
  record.params.atlasColumns = 2;
  // Linking comes after the frame is pushed, because growing the vector can move its storage and
  // leave an earlier address stale.
  record.link();
  datacompile::ImageWriter particles;
  particles.add(&record.params);
  particles.add(record.frames.data(), record.frames.size());

  hud::MinimapData minimap;
  minimap.Width = minimap.Height = 0.25f;
  minimap.CenterX = minimap.CenterY = 0.8f;
  minimap.MarkerSizeX = minimap.MarkerSizeY = 0.02f;
  minimap.localSizeX = minimap.localSizeY = 1.0f;
  datacompile::ImageWriter minimapImage;
  minimapImage.add(&minimap);

  game::LevelMeshWrapper wrapper{nullptr};
  std::uint32_t keys[2] = {3, 7};
  float masses[3] = {1.0f, 2.5f, 4.0f};
  // Each count stands just before its array: 2 with keys and 3 with masses. They have to be kept
  // equal to the array lengths, as the writer has only the count to go by.
  game::EnvironmentGameData prop{1, 0, 50.0f, 2, keys, 3, masses, 2};
  datacompile::ImageWriter propImage;
  propImage.add(&wrapper);
  propImage.add(&prop);


  // A car: its two meshes with named nodes, its tuning with two surfaces,
  // its camera and controller data.
  game::NamedSceneNodePtr wheelNodes[4] = {{"wheel_fl", nullptr}, {"wheel_fr", nullptr}, {"wheel_rl", nullptr},
                                           {"wheel_rr", nullptr}};
  game::NamedSceneNodePtr axleNodes[2] = {{"axle_f", nullptr}, {"axle_r", nullptr}};
  game::VehicleMesh near{2, 0, {nullptr}, 2, axleNodes, 4, wheelNodes, 0, nullptr, {"antenna", nullptr}, 0};
  // The far mesh shares the wheel array with the near one, so two records point at one block. It
  // has no axles and no antenna, and its flags say so to match the zero count and null names.
  game::VehicleMesh far{2, 1, {nullptr}, 0, nullptr, 4, wheelNodes, 0, nullptr, {nullptr, nullptr},
                        game::VehicleMesh::kNoAxles | game::VehicleMesh::kNoAntenna};
  game::VehicleLodMeshes lods{{&near, &far}, nullptr};
  auto tuning = std::make_unique<game::VehicleGameData>();
  std::int32_t surfaceTypes[2] = {3, 7};
  float surfaceFriction[2] = {1.2f, 0.6f}, surfaceSpeeds[2] = {1.0f, 0.8f};
  tuning->scale = 1.0f;
  // This one count governs all three surface arrays, so a surface added to one has to be added to
  // the others too.
  tuning->surfaceTypeCount = 2;
  tuning->surfaceTypes = surfaceTypes;
  tuning->surfacesFriction = surfaceFriction;
  tuning->surfacesSpeedFactors = surfaceSpeeds;
  tuning->engineSoundName = "v8";
  auto camera = std::make_unique<game::VehicleDefaultCameraData>();
  camera->type = 0;
  game::VehicleInputControllerData input{};
  datacompile::ImageWriter carImage;
  carImage.add(&lods);
  carImage.add(tuning.get());
  carImage.add(camera.get());
  carImage.add(&input);

  auto race = std::make_unique<gs::GameStatEIData>();
  race->mode = 1;
  race->wrongWayDelay = 2.0f;
  // Each lap volume slot is set to a null pointer with index -1, so none of them refers to a
  // volume.
  for (gs::VolHDL& slot : race->lapVolumes.items) slot = {nullptr, -1};
  // Ten entries lie on a straight line, 10 units apart, with the distance equal to the position:
  // entry 4 is at 40. The wheels are all on the ground at entries 0, 3, 6 and 9, so both values of
  // the flag occur.
  for (std::int32_t i = 0; i < 10; ++i) {
    car_path::ProfileEntryEx e{};
    e.frame.m[3][0] = 10.0f * static_cast<float>(i);
    e.allWheelsOnGround = i % 3 == 0;
    e.index = i;
    e.distance = 10.0f * static_cast<float>(i);
    race->path.entries.pushBack(e);
  }
  datacompile::ImageWriter raceImage;
  raceImage.add(race.get());

  // A computer driver's data with one profile, and a respawn profile.
  auto driver = std::make_unique<car_path::AIVehicleControllerData>();
  driver->type = 1;
  for (std::int32_t i = 0; i < 6; ++i) {
    car_path::ProfileEntryEx e = car_path::newProfileEntry();
    // Both matrices get the same position, so the entry agrees with itself. The step is 2 units,
    // which puts the last entry, 5, at distance 10.
    e.frame.m[3][2] = e.transform.m[3][2] = 2.0f * static_cast<float>(i);
    e.index = i;
    e.distance = 2.0f * static_cast<float>(i);
    driver->profiles[0].entries.pushBack(e);
  }
  datacompile::ImageWriter driverImage;
  driverImage.add(driver.get());
  datacompile::ImageWriter respawnImage;
  // The same profile is also part of the driver image; here it is a root by itself, which needs
  // the profile type registered separately.
  respawnImage.add(&driver->profiles[0]);


  // The chain stops at the first failure, and the later steps test ok before they save, so one
  // failed seed keeps the following ones from being written.
  bool ok = save(folder, "empty", empty) && save(folder, "trees", full) && save(folder, "loose", loose) &&
            save(folder, "navigation", navigation) && save(folder, "particles", particles) &&
            save(folder, "meshes", meshes) && save(folder, "minimap", minimapImage) && save(folder, "prop", propImage) &&
            save(folder, "race", raceImage) && save(folder, "car", carImage) &&
            save(folder, "driver", driverImage) && save(folder, "respawn", respawnImage);
  // The demo level's meshes as levelc builds them.
  levelc::LevelSource harbour;
  std::string error;
  std::ifstream text(HARBOUR_TEXT, std::ios::binary);
  ok = ok && levelc::parseLevel({std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>()}, &harbour, &error);
  std::vector<std::unique_ptr<levelc::MeshBuilder>> levelMeshes;
  tools::RunFiles levelFiles;
  // File names in the level text are resolved against the folder that holds it, and the same
  // RunFiles object is passed on to the later bakes.
  if (ok) levelMeshes = levelc::buildLevel(harbour, std::filesystem::path(HARBOUR_TEXT).parent_path(), levelFiles, &error);
  // A level that yields no meshes counts as a failure, since the loop below would otherwise write
  // nothing and still report success.
  ok = ok && !levelMeshes.empty();
  for (auto& m : levelMeshes) {
    datacompile::ImageWriter writer;
    m->addTo(writer);
    ok = ok && save(folder, ("level_mesh_" + m->name()).c_str(), writer);
  }
  // The demo level's grass and rubbish as levelc scatters them.
  for (const levelc::DecalSource& block : harbour.decals) {
    levelc::DecalImages images;
    ok = ok && levelc::scatterDecals(block, harbour, std::filesystem::path(HARBOUR_TEXT).parent_path(), levelFiles,
                                     &images, &error);
    // Grass needs two images, one for the prototypes with their grid and one for the parameters.
    // Rubbish goes into the first writer only, and the second is then left unused.
    datacompile::ImageWriter writer, parameters;
    levelc::addDecalPrototypes(images, writer);
    if (images.grass) {
      writer.add(&images.grid);
      parameters.add(&images.parameters);
      ok = ok && save(folder, "grass_grid", writer) && save(folder, "grass_parameters", parameters);
    } else {
      writer.add(&images.rubbish);
      ok = ok && save(folder, "rubbish", writer);
    }
  }
  // The demo level's static shadows as levelc bakes them.
  levelc::ShadowImage shadows;
  ok = ok && levelc::buildShadowImage(harbour, std::filesystem::path(HARBOUR_TEXT).parent_path(), levelFiles, &shadows,
                                      &error);
  if (ok) {
    datacompile::ImageWriter writer;
    writer.add(&shadows.grid);
    ok = save(folder, "static_shadows", writer);
  }
  // The crane's occlusion as levelc bakes it over the demo level, in large cells.
  harbour.occlusion.push_back({"crane", 40, false, {}, 0});
  levelc::OcclusionImage occlusion;
  // The request was appended just above, so the last index selects it however many the level text
  // already holds. Appending it this late keeps it out of the earlier builds.
  ok = ok && levelc::buildOcclusionImage(harbour, harbour.occlusion.size() - 1,
                                         std::filesystem::path(HARBOUR_TEXT).parent_path(), levelFiles, &occlusion,
                                         &error);
  if (ok) {
    datacompile::ImageWriter writer;
    writer.add(&occlusion.scene);
    ok = save(folder, "occlusion", writer);
  }
  // The crane's occlusion spheres as levelc writes them.
  harbour.occlusionSpheres.push_back({"crane", 0});
  levelc::SphereImage spheres;
  // As with the occlusion, the last index picks the request that was just appended.
  ok = ok && levelc::buildSphereImage(harbour, harbour.occlusionSpheres.size() - 1,
                                      std::filesystem::path(HARBOUR_TEXT).parent_path(), levelFiles, &spheres, &error);
  if (ok) {
    datacompile::ImageWriter writer;
    writer.add(&spheres.mesh);
    ok = save(folder, "occlusion_spheres", writer);
  }
  // The demo level's marker type names.
  vmrk::VMRKManagerParams markerTypes;
  ok = ok && levelc::fillMarkerTypes(harbour.markerTypes, &markerTypes);
  if (ok) {
    datacompile::ImageWriter writer;
    writer.add(&markerTypes);
    ok = save(folder, "marker_types", writer);
  }
  // The demo level's water, a texture slot for each of its pictures.
  if (ok) {
    // The record is copied so that the texture pointers set below, which lead to locals of this
    // block, never end up in harbour.
    game::WaterData water = harbour.water.record;
    game::WaterData::Texture foam, normal;
    // There is one slot per caustics picture, and the count stored below is taken from this
    // vector, so the array and its count cannot disagree.
    std::vector<game::WaterData::Texture> frames(harbour.water.caustics.size());
    water.foam = &foam;
    water.normalMap = &normal;
    water.caustics = frames.data();
    water.causticsFrames = static_cast<std::int32_t>(frames.size());
    datacompile::ImageWriter writer;
    writer.add(&water);
    ok = save(folder, "water", writer);
  }
  // The level's spark and trail settings.
  game::sparks::SparksSettings sparks{4, 0.5f, 2, 1.25f, 2, 20, 0.25f, 5, 25, 30, 9};
  trail::TrailData trails{0.1f, 2, 16, 0.6f, 3, 1, 0.5f, 0.25f};
  {
    datacompile::ImageWriter sparkWriter, trailWriter;
    sparkWriter.add(&sparks);
    trailWriter.add(&trails);
    ok = ok && save(folder, "sparks_settings", sparkWriter) && save(folder, "trail_data", trailWriter);
  }
  // A widget tree with a property of each compiled kind, a child and a connection.
  {
    using namespace widget::gui;
    WidgetProto menu;
    WidgetProto::setString(menu.name, "Menu");
    WidgetProto::setString(menu.className, "QMainWindow");
    menu.layout.leftMargin = 10;
    ok = ok && menu.addProperty(new PropertyNumber("zindex", 2)) && menu.addProperty(new PropertyString("event", "go")) &&
         menu.addProperty(new PropertyColor("tint", 0xFF102030u));
    auto* button = new WidgetProto;
    // The names given to the button and the menu are the ones the connection below refers to, so
    // they have to be changed together.
    WidgetProto::setString(button->name, "Go");
    WidgetProto::setString(button->className, "SwfButton");
    WidgetProto::setString(button->flash.sbfFileName, "dswf/menu.dswf");
    ok = ok && menu.addChild(button);
    menu.addConnection(new WidgetConnection("Go", "Menu", 1, 2));
    WidgetRecordTree records;
    // The image is made from the flat records built here, not from the prototype tree, so every
    // property and child has to be in place before this call.
    ok = ok && records.build(menu);
    if (ok) {
      datacompile::ImageWriter widgets;
      widgets.add(records.root());
      // Properties are added through pointers to their concrete classes, so each gets the type the
      // fuzz target registers for it; a new property kind needs its own loop and registration.
      for (const PropertyNumber* p : records.numbers()) widgets.add(p);
      for (const PropertyString* p : records.strings()) widgets.add(p);
      for (const PropertyColor* p : records.colors()) widgets.add(p);
      WidgetFile file;
      file.fileName = const_cast<char*>("ui/menu.ui");
      widgets.add(&file);
      ok = save(folder, "widgets", widgets);
    }
  }
  if (!ok) std::fprintf(stderr, "relocator_seeds: cannot write the seeds into %s\n", folder.c_str());
  return ok ? 0 : 1;
}
