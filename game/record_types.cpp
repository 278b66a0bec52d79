// The records of level meshes, prop kinds, constraints, the race description,
// the editor's AI data, the grass and rubbish images, the static shadows, the water and
// the marker-type names in the type table, before the first image loads. The clip records, render items, scene nodes
// and node-name indices register with their own libraries.
#include "datacompile/type/compiled_type.h"
#include "game/constraints/constraint.h"
#include "game/editor/ai_data.h"
#include "game/environment/environment_records.h"
#include "game/gs/game_stat_data.h"
#include "game/level/level_geometry.h"
#include "game/level/mesh_layout.h"
#include "game/rubbish_grass/decal_data.h"
#include "game/static_shadows/shadow_grid.h"
#include "game/vmrk/manager_params.h"
#include "game/water/water_data.h"
#include "gfx/geo/render_static_geometry.h"
#include "gfx/geo/vertex_layout.h"
#include "gfx/material/material.h"
#include "gfx/shader/hw_shader.h"

DATACOMPILE_REGISTER(game::LevelMesh);
DATACOMPILE_REGISTER(game::LevelGeometry);
// What a level mesh's drawn items carry: nothing else of a program that
// loads meshes need name these.
DATACOMPILE_REGISTER(gfx::win32::RenderStaticGeometry);
DATACOMPILE_REGISTER(gfx::geo::VertexLayout);
DATACOMPILE_REGISTER(gfx::Material);
DATACOMPILE_REGISTER(gfx::HWShader);
DATACOMPILE_REGISTER(game::LevelMeshLayer);
DATACOMPILE_REGISTER(game::RenderNode);
DATACOMPILE_REGISTER(game::MeshExtraLayout<game::MeshDataForm>);
DATACOMPILE_REGISTER(gfx::tools::Finder);
DATACOMPILE_REGISTER(game::Constraint);
DATACOMPILE_REGISTER(game::PointConstraint);
DATACOMPILE_REGISTER(game::AimConstraint);
DATACOMPILE_REGISTER(game::StretchConstraint);
DATACOMPILE_REGISTER(cstl::BidirectionalListStoreItem<game::PointConstraint>);
DATACOMPILE_REGISTER(cstl::BidirectionalListStoreItem<game::AimConstraint>);
DATACOMPILE_REGISTER(cstl::BidirectionalListStoreItem<game::StretchConstraint>);
DATACOMPILE_REGISTER(cstl::BidirectionalList<game::PointConstraint>);
DATACOMPILE_REGISTER(cstl::BidirectionalList<game::AimConstraint>);
DATACOMPILE_REGISTER(cstl::BidirectionalList<game::StretchConstraint>);
DATACOMPILE_REGISTER(game::LevelMeshWrapper);
DATACOMPILE_REGISTER(game::EnvironmentGameData);
DATACOMPILE_REGISTER(editor::AIVolumesData);
DATACOMPILE_REGISTER(editor::AIPathData);
DATACOMPILE_REGISTER(gs::GameStatEIData);
// The level's respawn profile is a root of its own.
DATACOMPILE_REGISTER(car_path::PathProfile);
DATACOMPILE_REGISTER(game::rubbish_grass::Decal);
DATACOMPILE_REGISTER(game::rubbish_grass::DecalPrototype);
DATACOMPILE_REGISTER(game::rubbish_grass::Decals);
DATACOMPILE_REGISTER(game::rubbish_grass::DecalsVoxel);
DATACOMPILE_REGISTER(game::rubbish_grass::DecalsVoxels);
DATACOMPILE_REGISTER(game::rubbish_grass::GrassParameters);
DATACOMPILE_REGISTER(game::static_shadows::ShadowGrid);
DATACOMPILE_REGISTER(vmrk::VMRKManagerParams);
DATACOMPILE_REGISTER(game::WaterData);
DATACOMPILE_REGISTER(cstl::BidirectionalListStoreItem<vmrk::MenuItem>);
