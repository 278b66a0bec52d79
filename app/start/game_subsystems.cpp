/*
 * Builds and takes down the game's long-lived singletons for orn::GAME. CreateSubsystems runs one
 * fixed sequence: the OS handler, the record importers, the drawing and remote-call managers, the
 * widgets, the world with its importers, then saving, sound, network and input devices. Each
 * creation's result passes through reported, which logs a failure and lets the sequence go on, so
 * one run names everything that could not be made. The pieces find each other through static get
 * calls, which is why the order matters. DestroySubsystems goes through much the same list
 * backwards, with a few deliberate exceptions.
 */
#include <cstddef>
#include <utility>

#include "app/game/game/input_checker.h"
#include "app/game/game/stub_import.h"
#include "app/orn/game_event_manager.h"
#include "app/orn/game_events_start_up.h"
#include "app/orn/os_handler.h"
#include "app/start/game.h"
#include "core/log/log_level.h"
#include "core/log/log_sink.h"
#include "core/mem/pool_factory.h"
#include "core/net/rpc/groups/deferred_direct_call.h"
#include "core/net/rpc/manager.h"
#include "game/camera/game_camera.h"
#include "game/camera/zero_camera.h"
#include "game/cheat/cheat_handler.h"
#include "game/effects/sparks_manager.h"
#include "game/effects/trail_import.h"
#include "game/effects/vfx_stub_import.h"
#include "game/environment/environment_importer.h"
#include "game/environment/node_fade_registry.h"
#include "game/gs/game_stat_importer.h"
#include "game/hud/minimap_import.h"
#include "game/level/level.h"
#include "game/level/mesh_import.h"
#include "game/level/slo_mo.h"
#include "game/npc/npc_importers.h"
#include "game/occlusion/occlusion_importer.h"
#include "game/occlusion2/importer.h"
#include "game/physics/physics_world.h"
#include "game/records/described_importers.h"
#include "game/render/frame_render.h"
#include "game/render/pictogram.h"
#include "game/render/screen_fader.h"
#include "game/rubbish_grass/grass_importer.h"
#include "game/rubbish_grass/rubbish_importer.h"
#include "game/static_shadows/static_shadows_importer.h"
#include "game/volcheck/volume_checker.h"
#include "game/water/water_importer.h"
#include "game/water/water_ring_list.h"
#include "gfx/ornd/manager.h"
#include "gfx/sfx/sun_system.h"
#include "gfx/ts/texture_stub.h"
#include "gui/fv/flash_viewer_import.h"
#include "gui/swf/movie_cache.h"
#include "gui/widget/game/game_widgets_factory.h"
#include "gui/widget/widget_factory.h"
#include "gui/widget/widget_importer.h"
#include "gui/widget/widget_input.h"
#include "gui/widget/widget_signal.h"
#include "input/caps/controller_caps.h"
#include "input/vdm/game_vibra_system.h"
#include "nav/nav_mesh.h"
#include "net/race/lobby_mng.h"
#include "net/race/manager.h"
#include "online/game/saver_loader.h"
#include "online/game/storage.h"
#include "online/np/basic/manager.h"
#include "online/np/manager/manager.h"
#include "online/np/trophy/manager.h"
#include "online/np_ingame/tus_manager.h"
#include "sound/game_sound/sound_manager.h"
#include "vehicle/car_path/path_profile_writer.h"
#include "vehicle/car_path/respawn_profile_importer.h"
#include "vehicle/vehicle_importer.h"

namespace orn {

namespace {

constexpr char kChannel[] = "app";
constexpr std::uint32_t kRpcGroups = 4;
constexpr std::uint32_t kRpcBufferSize = 16384;
// One name used in three places: the group is registered under it, the event hub joins by it and
// the shutdown unregisters by it.
constexpr char kToLua[] = "toLua";
constexpr char kSavePoolName[] = "game-save/load-System";
// 1u << 20 is 1,048,576, or 1 MiB counted in bytes; the pool below, at 128u << 10 or 131,072, is
// an eighth of that.
constexpr std::size_t kSavePoolSize = 1u << 20;
constexpr char kTusPoolName[] = "tus_pool";
constexpr std::size_t kTusPoolSize = 128u << 10;

// Held for the rest of the run: the title-user-storage manager keeps the pool
// as a plain pointer.
mem::PoolRef gTusPool;

// Hands made back unchanged so that the caller can fold it into its own result. A failure costs a
// log line at error level and nothing else; whether to go on is the caller's decision.
bool reported(bool made, const char* name) {
  if (!made) vel::logSinkf(vel::MSG_ERROR, kChannel, "The game could not create %s", name);
  return made;
}

// Forwards the arguments to T's static create with their value category kept, so a named pool
// reference arrives as an lvalue and is not moved from. The name is typed by hand beside the type
// and has to be kept equal to it, or the log names the wrong class.
template <typename T, typename... Args>
bool make(const char* name, Args&&... args) {
  return reported(T::create(std::forward<Args>(args)...), name);
}

}  // namespace

// The results are gathered with &= and not &&, because &= evaluates its right side even when ok is
// already false: after a failed nav::NavMesh the physics world is still tried. One failure keeps
// ok false to the end, but nothing made is undone here; that is left to DestroySubsystems.
bool GAME::CreateSubsystems() {
  bool ok = reported(createOsHandler(), "orn::OS_HANDLER");
  osHandler_ = osHandler();
  // The records' data handlers below attach to these as they are made.
  ok &= reported(game::createRenderSettingsImporter(), "sei::OBJ_IMPORTER<game::DescrRenderSettingsEIData>");
  // These eleven importers come from free functions instead of a static create, so they go through
  // reported directly. One call, destroyDescribedImporters, releases them together near the end of
  // the shutdown.
  ok &= reported(game::createSloMoImporter(), "sei::OBJ_IMPORTER<game::DescrSloMoData>");
  ok &= reported(game::createLoadingScreenImporter(), "sei::OBJ_IMPORTER<game::DescrLoadingScreenEIData>");
  ok &= reported(game::createPeopleImporter(), "sei::OBJ_IMPORTER<game::npc::DescrPeopleEIData>");
  ok &= reported(game::createSeagullImporter(), "sei::OBJ_IMPORTER<game::npc::DescrSeagullEIData>");
  ok &= reported(game::createHidingCarImporter(), "sei::OBJ_IMPORTER<game::npc::DescrHidingCarEIData>");
  ok &= reported(game::createDogImporter(), "sei::OBJ_IMPORTER<game::npc::DescrDogEIData>");
  ok &= reported(game::createFrogImporter(), "sei::OBJ_IMPORTER<game::npc::DescrFrogEIData>");
  ok &= reported(game::createStandingFishermanImporter(), "sei::OBJ_IMPORTER<game::npc::DescrStandingFishermanEIData>");
  ok &= reported(game::createSittingFishermanImporter(), "sei::OBJ_IMPORTER<game::npc::DescrSittingFishermanEIData>");
  ok &= reported(game::createVibraActionImporter(), "sei::OBJ_IMPORTER<vdm::DescrVibraActionData>");
  ok &= make<ornd::Manager>("ornd::Manager", ornd::Manager::kGamePoolSize);
  ok &= make<camera::ZeroCamera>("camera::ZeroCamera");
  ok &= make<net::rpc::Manager>("net::rpc::Manager", kRpcGroups, kRpcBufferSize);
  // The pointer is checked because a failed creation does not stop the sequence. The group is
  // registered before the hub joins it by the same name below; keep that order.
  if (net::rpc::Manager* rpc = net::rpc::Manager::get()) rpc->registerGroup(kToLua, &toLuaGroup());
  ok &= make<GameEventManager>("orn::GameEventManager");
  if (GameEventManager* hub = GameEventManager::get()) hub->joinGroup(kToLua);
  ok &= make<widget::gui::WidgetInput>("widget::gui::WidgetInput");
  ok &= make<widget::gui::WidgetFactory>("widget::gui::WidgetFactory");
  ok &= make<widget::gui::GameWidgetsFactory>("widget::gui::GameWidgetsFactory");
  ok &= make<widget::gui::WidgetSignal>("widget::gui::WidgetSignal");
  // The connection below rests on the result gathered up to here: if ok is still true, both
  // WidgetSignal and GameEventManager were made, so their pointers are used without the checks
  // seen above. A failure in an unrelated line, say the frog importer, leaves the signals
  // unconnected as well.
  ok &= make<widget::gui::WidgetImporter>("widget::gui::WidgetImporter");
  // Widget signals reach the hub only when everything so far stands.
  if (ok) widget::gui::WidgetSignal::get()->setSignalEventHandler(GameEventManager::get());
  ok &= make<swf::MovieCache>("swf::MovieCache");
  ok &= make<cheat::CheatHandler>("cheat::CheatHandler");
  ok &= make<nav::NavMesh>("nav::NavMesh");
  ok &= make<game::PhysicsWorld>("game::PhysicsWorld", game::PhysicsWorld::kMemoryBlockSize,
                                 game::PhysicsWorld::kStackAreaSize);
  ok &= make<game::InputChecker>("game::InputChecker");
  ok &= make<game::Level>("game::Level");
  ok &= make<game::MeshImport>("game::MeshImport");
  ok &= make<game::EnvironmentImporter>("game::EnvironmentImporter");
  ok &= make<game::VehicleImporter>("game::VehicleImporter");
  ok &= make<camera::GameCamera>("camera::GameCamera");
  ok &= make<game::SloMo>("game::SloMo");
  // DestroySubsystems releases the fifteen importers from here to EIStubImport in exactly the
  // reverse order, but only after the level, the camera and the vehicle importer have gone. A new
  // one needs a line in both blocks.
  ok &= make<ts::TextureStubImport>("ts::TextureStubImport");
  ok &= make<fv::FlashViewerImport>("fv::FlashViewerImport");
  ok &= make<game::npc::PeopleNPCImport>("game::npc::PeopleNPCImport");
  ok &= make<game::npc::StandingFishermanImport>("game::npc::StandingFishermanImport");
  ok &= make<game::npc::SittingFishermanImport>("game::npc::SittingFishermanImport");
  ok &= make<game::npc::SeagullImport>("game::npc::SeagullImport");
  ok &= make<game::npc::DogImport>("game::npc::DogImport");
  ok &= make<game::npc::FrogImport>("game::npc::FrogImport");
  ok &= make<game::npc::HidingCarImport>("game::npc::HidingCarImport");
  ok &= make<game::RubbishImporter>("game::RubbishImporter");
  ok &= make<game::GrassImporter>("game::GrassImporter");
  ok &= make<game::OcclusionImporter>("game::OcclusionImporter");
  ok &= make<game::occlusion2::Importer>("game::occlusion2::Importer");
  ok &= make<game::occlusion2::ObjectPrototypeImporter>("game::occlusion2::ObjectPrototypeImporter");
  ok &= make<game::EIStubImport>("game::EIStubImport");
  ok &= make<car_path::PathProfileWriter>("car_path::PathProfileWriter");
  ok &= make<car_path::RespawnProfileImporter>("car_path::RespawnProfileImporter");
  ok &= make<FrameRender>("orn::FrameRender");
  {
    // The save system takes its own reference.
    mem::PoolRef savePool = mem::createBufferPool(kSavePoolName, kSavePoolSize, mem::getSystemDefaultPool(), true);
    ok &= make<game::SaverLoader>("game::SaverLoader", savePool);
  }
  ok &= make<game_sound::SoundManager>("game_sound::SoundManager");
  ok &= make<volCheck::VolumeChecker>("volCheck::VolumeChecker");
  ok &= make<game::Storage>("game::Storage");
  ok &= make<vfx_stub::VfxStubImport>("vfx_stub::VfxStubImport");
  ok &= make<game::WaterImporter>("game::WaterImporter");
  ok &= make<gs::GameStatImporter>("gs::GameStatImporter");
  ok &= make<sfx::SunSystem>("sfx::SunSystem");
  ok &= make<game::StaticShadowsImporter>("game::StaticShadowsImporter");
  ok &= make<game::SparksManager>("game::SparksManager");
  ok &= make<game::NodeFadeRegistry>("game::NodeFadeRegistry");
  ok &= make<np::manager::Manager>("np::manager::Manager");
  // Made once: a manager made before keeps a plain pointer to the first.
  if (!gTusPool) gTusPool = mem::createBufferPool(kTusPoolName, kTusPoolSize, mem::getSystemDefaultPool(), true);
  // The shutdown destroys this manager but leaves gTusPool set, so a second CreateSubsystems in
  // the same run passes on the same pool instead of making another.
  ok &= make<np_ingame::TusManager>("np_ingame::TusManager", gTusPool);
  ok &= make<np::basic::Manager>("np::basic::Manager");
  // Started at once: its thread and the game service's user and statistics.
  ok &= make<np::trophy::Manager>("np::trophy::Manager", true);
  ok &= make<net::lobby::LobbyMng>("net::lobby::LobbyMng");
  ok &= make<rk7net::Manager>("rk7net::Manager");
  ok &= make<hud::MinimapImport>("hud::MinimapImport");
  ok &= make<game::WaterRingList>("game::WaterRingList");
  ok &= make<trail::TrailImport>("trail::TrailImport");
  ok &= make<game::ScreenFader>("game::ScreenFader");
  ok &= make<caps::ControllerCaps>("caps::ControllerCaps");
  ok &= make<vdm::GameVibraSystem>("vdm::GameVibraSystem");
  // Comes last, when the other singletons have all been attempted. It depends on the trophy
  // manager's own existence and not on ok, so a failure elsewhere does not keep it from starting.
  if (np::trophy::Manager* trophies = np::trophy::Manager::get()) trophies->start();
  return ok;
}

// Not a plain reversal of CreateSubsystems. The first part mirrors it back to the path profile
// writer, leaving out the sound manager; then the level and its companions go ahead of the
// importers made after them, and the sound manager, the movie cache and the widgets wait until the
// event hub and the remote-call manager are gone.
void GAME::DestroySubsystems() {
  vdm::GameVibraSystem::destroy();
  caps::ControllerCaps::destroy();
  game::ScreenFader::destroy();
  trail::TrailImport::destroy();
  // Rings still listed stay with the environment, which deletes its objects.
  game::WaterRingList::destroy();
  hud::MinimapImport::destroy();
  rk7net::Manager::destroy();
  net::lobby::LobbyMng::destroy();
  np::trophy::Manager::destroy();
  np::basic::Manager::destroy();
  np_ingame::TusManager::destroy();
  np::manager::Manager::destroy();
  game::NodeFadeRegistry::destroy();
  game::SparksManager::destroy();
  game::StaticShadowsImporter::destroy();
  sfx::SunSystem::destroy();
  gs::GameStatImporter::destroy();
  game::WaterImporter::destroy();
  vfx_stub::VfxStubImport::destroy();
  game::Storage::destroy();
  volCheck::VolumeChecker::destroy();
  game::SaverLoader::destroy();
  FrameRender::destroy();
  car_path::RespawnProfileImporter::destroy();
  car_path::PathProfileWriter::destroy();
  game::SloMo::destroy();
  camera::GameCamera::destroy();
  game::VehicleImporter::destroy();
  game::EnvironmentImporter::destroy();
  game::Level::destroy();
  // CreateSubsystems makes no Pictogram, yet it is released here, between the level and the mesh
  // importer.
  game::Pictogram::destroy();
  game::MeshImport::destroy();
  game::InputChecker::destroy();
  game::EIStubImport::destroy();
  game::occlusion2::ObjectPrototypeImporter::destroy();
  game::occlusion2::Importer::destroy();
  game::OcclusionImporter::destroy();
  game::GrassImporter::destroy();
  game::RubbishImporter::destroy();
  game::npc::HidingCarImport::destroy();
  game::npc::FrogImport::destroy();
  game::npc::DogImport::destroy();
  game::npc::SeagullImport::destroy();
  game::npc::SittingFishermanImport::destroy();
  game::npc::StandingFishermanImport::destroy();
  game::npc::PeopleNPCImport::destroy();
  fv::FlashViewerImport::destroy();
  ts::TextureStubImport::destroy();
  game::PhysicsWorld::destroy();
  nav::NavMesh::destroy();
  cheat::CheatHandler::destroy();
  // The hub leaves the group while the remote-call manager still exists; then the hub goes, the
  // group is unregistered, and the manager goes last. Both pointers are checked, since either
  // creation may have failed.
  if (GameEventManager* hub = GameEventManager::get()) hub->leaveGroup();
  GameEventManager::destroy();
  if (net::rpc::Manager* rpc = net::rpc::Manager::get()) rpc->unregisterGroup(kToLua);
  net::rpc::Manager::destroy();
  // Made after the level, the vehicle importer and the event hub, but outlives them all here.
  game_sound::SoundManager::destroy();
  swf::MovieCache::destroy();
  widget::gui::WidgetInput::destroy();
  widget::gui::GameWidgetsFactory::destroy();
  widget::gui::WidgetFactory::destroy();
  widget::gui::WidgetSignal::destroy();
  widget::gui::WidgetImporter::destroy();
  camera::ZeroCamera::destroy();
  ornd::Manager::destroy();
  // In their creation order: render settings first, vibration actions last.
  game::destroyDescribedImporters();
  destroyOsHandler();
  // Cleared so that the member does not keep pointing at the destroyed handler.
  osHandler_ = nullptr;
}

}  // namespace orn
