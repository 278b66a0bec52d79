#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/levelc/volume_sections.h"
#include "tools/levelc/decal_source.h"
#include "tools/levelc/marker_types.h"
#include "tools/levelc/npc_source.h"
#include "tools/levelc/race_path.h"
#include "tools/levelc/water_source.h"

// The text of a level, data/levels/NAME/level.txt: one directive a line,
// words split at blanks, '#' starts a comment, numbers in the C locale.
//   level NAME                      the scene, scenes/NAME/NAME.sbf
//   mesh NAME FILE.obj              a "Mesh" section: a node per OBJ object
//                                   (the first the root, placed at the centre of
//                                   its vertices), a render item per material
//   parent CHILD PARENT             of the last mesh: CHILD hangs under PARENT
//   layer N MATERIAL                of the last mesh: that material's items go
//                                   to item list N (0 to 6; 0 when not given)
//   prop KIND FILE.obj [create 0|1] [fade C] [break IMPULSE [keys K ...]
//        [masses M ...]] [type N]
//                                   a mesh as above named KIND and its
//                                   "EnvironmentObject" section: a prop kind,
//                                   made with the level when create is 1 (the
//                                   default), fading by class C (0 to 3, 0 when
//                                   not given). The shape, body and property
//                                   lines after it (among its parent and layer
//                                   lines) are its physics in
//                                   physdata's text, obj= naming the mesh's own
//                                   objects about their nodes; a body whose
//                                   shape is "hull" or "mesh" takes that shape
//                                   of the object of its own name. With break
//                                   the kind's list bodies break above the
//                                   impulse: the listed part keys (0 to 255),
//                                   or each body whole without keys, a part
//                                   getting its mass from masses (their count
//                                   the list's child count); type gives each
//                                   body the game type N (its
//                                   "velValueEditor_objectHasValue_ObjectGameType")
//   shader LIST NAME                every mesh's items draw from its geometry
//                                   file (mesh_geometry.h) in a material of
//                                   the shader NAME of the shader list LIST
//                                   (tools/shaderspec), in its group's
//                                   diffuse colour ("DiffuseColor"); without
//                                   the line the items draw nothing
//   meshshader MESH NAME            after the shader line: the mesh's items
//                                   draw in the shader NAME of the same list
//   clips MESH FILE                 the mesh's clip set, from animclip's text
//   script FILE                     the level's script, beside the game as
//                                   scripts/levels/NAME/script.lua, where the
//                                   level runs it once the scene is in
//   constraint point|aim|stretch MESH DRIVEN TARGET
//   physics MESH FILE               the mesh's physics data, MESH.phys, from
//                                   physdata's text (tools/physdata/
//                                   physics_source.h) whose obj= names the
//                                   mesh's own OBJ objects, their points about
//                                   their nodes
//   loadingscreen FLASH MOVIE       the loading screen's scene beside the
//                                   game, common/lscreen.sbf: one
//                                   "LoadingScreen" record of the two names
//                                   (each at most 255 characters)
//   rendersettings FILE             the lighting presets, one described record
//                                   each (format in render_settings_source.h)
//   minimap W H CX CY MSX MSY LCX LCY LSX LSY MAP M0 M1 M2
//                                   the "Minimap" record's ten floats (in its
//                                   field order) and its four pictures: the map
//                                   and the markers of kinds 0 to 2, each a
//                                   picture file made a "TexItem" section
//   volume NAME KIND NUMBERS [label TEXT]
//   marker NAME TYPEKEY X Y Z YAW PITCH ROLL
//                                   a trigger volume or a marker (placement_source.h):
//                                   one "VolMngCommon" and one "MarkerCommon"
//                                   list for the scene, a placing "VolMng" or
//                                   "Marker" section for every item
//   markertype KEY NAME...          the display name of a marker type key
//   markertexts TEXT TEXT TEXT      (marker_types.h): the scene's
//                                   "VMRKManagerParams" section
//   grass ... end, rubbish ... end  decals scattered over ground triangles
//                                   (block lines in decal_source.h): a "Grass"
//                                   or a "Rubbish" section
//   path FILE [mode M] [wrongway S] [checkpoint K]
//                                   the race's "GameStat" section: the lap's
//                                   path from a polyline of at least 10
//                                   positions (format in race_path.h), the
//                                   course mode M (0 no start line, 2 no
//                                   progress tracking, 1 a circuit: the
//                                   default), S seconds of wrong-way driving
//                                   before a report (2), a checkpoint every K
//                                   entries (10)
//   lapvolume NAME...               after the path line: the level's volumes
//                                   a car passes in a lap, at most 30, each
//                                   the first volume line of its name
//   staticshadows CELL SHADE XZANG YANG
//                                   the "StaticShadowsExporter" grid baked over
//                                   the level meshes' x-z bounds in cells of
//                                   CELL: SHADE where the ground under a cell's
//                                   centre does not see the light, 255 where it
//                                   does (the direction toward the light from
//                                   its two angles in degrees, as a lighting
//                                   preset's)
//   staticshadows image FILE.png MINX MINZ MAXX MAXZ
//                                   the grid from an 8-bit grey picture instead,
//                                   a pixel a cell, row r along z
//   water ... end                   the level's "Water" section (block lines
//                                   in water_source.h); its water and shore
//                                   meshes' items go to item lists 3 and 4
//                                   unless a layer line says otherwise
//   occlusion MESH CELL [MINX MINY MINZ MAXX MAXY MAXZ]
//                                   the mesh's "Occlusion2" scene: cubic view
//                                   cells of edge CELL over the bounds (the
//                                   level's triangles' without), each with the
//                                   mesh's nodes (its OBJ objects) that no
//                                   sampled segment from the cell reaches
//                                   past the level's other triangles
//                                   (occlusion_bake.h)
//   occlusionspheres MESH           the mesh's "Occlusion" section: a sphere
//                                   about each node (occlusion_spheres.h)
//   npc KIND MESH ... end           a person's or an animal's parameter record,
//                                   one field a line (npc_source.h): a
//                                   described-record section of type KIND
// Files are read beside the level text.
namespace levelc {

struct MeshSource {
  std::string name, obj;
  std::vector<std::pair<std::string, std::string>> parents;  // child, parent
  std::vector<std::pair<std::uint32_t, std::string>> layers;  // layer, material
  std::uint32_t defaultLayer = 0;  // of the materials no layer line names
  std::string clips;
  std::string physics;
  // A shader of the level's list other than the level's own; empty for that one.
  std::string shaderName;
  std::uint32_t line = 0;
  // A prop kind: its section's parameters and the lines of its physics.
  bool prop = false;
  std::uint32_t create = 1;
  std::uint32_t fadeClass = 0;
  // Above 0 the kind's bodies break at this impulse: by the listed list
  // keys (none: each body whole), each part with its mass when given.
  float breakImpulse = 0;
  std::vector<std::uint32_t> partKeys;
  std::vector<float> partMasses;
  // The game type every body of the kind carries; -1 for none.
  std::int32_t gameType = -1;
  std::string propPhysics;
};

struct ConstraintSource {
  std::string kind, mesh, driven, target;
  std::uint32_t line = 0;
};

struct MinimapSource {
  float values[10] = {};
  std::string pictures[4];
  std::uint32_t line = 0;  // 0 without a minimap line
};

// The level's static shadows: baked, or taken from a picture.
struct StaticShadowSource {
  bool image = false;
  float cell = 0;
  std::uint32_t shade = 0;
  float xzAngle = 0, yAngle = 0;
  std::string picture;
  float bounds[4] = {};  // minimum x, minimum z, maximum x, maximum z
  std::uint32_t line = 0;  // 0 without a staticshadows line
};

// One occlusion line: the mesh, the cell's edge and, when given, the bounds
// (minimum then maximum corner).
struct OcclusionSource {
  std::string mesh;
  float cell = 0;
  bool bounded = false;
  float bounds[6] = {};
  std::uint32_t line = 0;
};

struct OcclusionSphereSource {
  std::string mesh;
  std::uint32_t line = 0;
};

inline constexpr std::size_t kLoadingScreenNameCapacity = 256;

// The loading screen's movie; line 0 without a loadingscreen line.
struct LoadingScreenSource {
  std::string flash, movie;
  std::uint32_t line = 0;
};

struct LevelSource {
  std::string name;
  std::vector<MeshSource> meshes;
  std::vector<ConstraintSource> constraints;
  std::string renderSettings;  // file, beside the level text
  std::string script;          // file, beside the level text
  std::string shader;          // the shader list, beside the level text; empty for none
  std::string shaderName;
  MinimapSource minimap;
  std::vector<VolumeItem> volumes;  // in file order, as the list holds them
  std::vector<MarkerItem> markers;
  MarkerTypesSource markerTypes;
  std::vector<DecalSource> decals;
  RaceSource race;
  StaticShadowSource shadows;
  LoadingScreenSource loadingScreen;
  WaterSource water;
  std::vector<NpcRecord> npcs;  // in file order
  std::vector<OcclusionSource> occlusion;  // in file order
  std::vector<OcclusionSphereSource> occlusionSpheres;  // in file order
};

// False with "line N: why" in error for a line that cannot be taken.
bool parseLevel(const std::string& text, LevelSource* out, std::string* error);

}  // namespace levelc
