// The game's subsystems made and taken down over a started framework (render
// system, input, textures, fonts) in this process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/game/game/input_checker.h"
#include "app/game/game/stub_import.h"
#include "app/start/framework.h"
#include "app/orn/game_event_manager.h"
#include "app/orn/os_handler.h"
#include "app/ornp/hdl_timer.h"
#include "app/start/game.h"
#include "app/start/subsystems.h"
#include "core/cstl/singleton.h"
#include "core/log/log_tracer.h"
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
#include "game/level/slo_mo_record.h"
#include "game/npc/npc_importers.h"
#include "game/npc/npc_records.h"
#include "game/occlusion/occlusion_importer.h"
#include "game/occlusion2/importer.h"
#include "game/physics/physics_world.h"
#include "game/records/game_world_records.h"
#include "game/render/frame_render.h"
#include "game/render/pictogram.h"
#include "game/render/render_settings_record.h"
#include "game/render/screen_fader.h"
#include "game/rubbish_grass/grass_importer.h"
#include "game/rubbish_grass/rubbish_importer.h"
#include "game/static_shadows/static_shadows_importer.h"
#include "game/volcheck/volume_checker.h"
#include "game/ports/water.h"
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
#include "input/vdm/vibra_action_data.h"
#include "malloc_counter.h"
#include "nav/nav_mesh.h"
#include "net/race/lobby_mng.h"
#include "net/race/manager.h"
#include "online/game/saver_loader.h"
#include "online/game/storage.h"
#include "online/np/basic/manager.h"
#include "online/np/manager/manager.h"
#include "online/np/trophy/manager.h"
#include "online/np_ingame/tus_manager.h"
#include "scene/records/obj_importer.h"
#include "sound/game_sound/sound_manager.h"
#include "vehicle/car_path/path_profile_writer.h"
#include "vehicle/car_path/respawn_profile_importer.h"
#include "vehicle/vehicle_importer.h"

namespace {

using Types = std::vector<const std::type_info*>;

// The creation table's classes, in its order.
const Types& creationOrder() {
  // Built on the first call and kept for the whole process. Recorder drops a class that is not
  // listed here, so a class added to the creation table must also be entered here, at its own
  // position, before the tests compare it at all.
  static const Types order = {
      &typeid(orn::OS_HANDLER),
      &typeid(sei::OBJ_IMPORTER<game::DescrRenderSettingsEIData>),
      &typeid(sei::OBJ_IMPORTER<game::DescrSloMoData>),
      &typeid(sei::OBJ_IMPORTER<game::DescrLoadingScreenEIData>),
      &typeid(sei::OBJ_IMPORTER<game::npc::DescrPeopleEIData>),
      &typeid(sei::OBJ_IMPORTER<game::npc::DescrSeagullEIData>),
      &typeid(sei::OBJ_IMPORTER<game::npc::DescrHidingCarEIData>),
      &typeid(sei::OBJ_IMPORTER<game::npc::DescrDogEIData>),
      &typeid(sei::OBJ_IMPORTER<game::npc::DescrFrogEIData>),
      &typeid(sei::OBJ_IMPORTER<game::npc::DescrStandingFishermanEIData>),
      &typeid(sei::OBJ_IMPORTER<game::npc::DescrSittingFishermanEIData>),
      &typeid(sei::OBJ_IMPORTER<vdm::DescrVibraActionData>),
      &typeid(ornd::Manager),
      &typeid(camera::ZeroCamera),
      &typeid(net::rpc::Manager),
      &typeid(orn::GameEventManager),
      &typeid(widget::gui::WidgetInput),
      &typeid(widget::gui::WidgetFactory),
      &typeid(widget::gui::GameWidgetsFactory),
      &typeid(widget::gui::WidgetSignal),
      &typeid(widget::gui::WidgetImporter),
      &typeid(swf::MovieCache),
      &typeid(cheat::CheatHandler),
      &typeid(nav::NavMesh),
      &typeid(game::PhysicsWorld),
      &typeid(game::InputChecker),
      &typeid(game::Level),
      &typeid(game::MeshImport),
      &typeid(game::EnvironmentImporter),
      &typeid(game::VehicleImporter),
      &typeid(camera::GameCamera),
      &typeid(game::SloMo),
      &typeid(ts::TextureStubImport),
      &typeid(fv::FlashViewerImport),
      &typeid(game::npc::PeopleNPCImport),
      &typeid(game::npc::StandingFishermanImport),
      &typeid(game::npc::SittingFishermanImport),
      &typeid(game::npc::SeagullImport),
      &typeid(game::npc::DogImport),
      &typeid(game::npc::FrogImport),
      &typeid(game::npc::HidingCarImport),
      &typeid(game::RubbishImporter),
      &typeid(game::GrassImporter),
      &typeid(game::OcclusionImporter),
      &typeid(game::occlusion2::Importer),
      &typeid(game::occlusion2::ObjectPrototypeImporter),
      &typeid(game::EIStubImport),
      &typeid(car_path::PathProfileWriter),
      &typeid(car_path::RespawnProfileImporter),
      &typeid(orn::FrameRender),
      &typeid(game::SaverLoader),
      &typeid(game_sound::SoundManager),
      &typeid(volCheck::VolumeChecker),
      &typeid(game::Storage),
      &typeid(vfx_stub::VfxStubImport),
      &typeid(game::WaterImporter),
      &typeid(gs::GameStatImporter),
      &typeid(sfx::SunSystem),
      &typeid(game::StaticShadowsImporter),
      &typeid(game::SparksManager),
      &typeid(game::NodeFadeRegistry),
      &typeid(np::manager::Manager),
      &typeid(np_ingame::TusManager),
      &typeid(np::basic::Manager),
      &typeid(np::trophy::Manager),
      &typeid(net::lobby::LobbyMng),
      &typeid(rk7net::Manager),
      &typeid(hud::MinimapImport),
      &typeid(game::WaterRingList),
      &typeid(trail::TrailImport),
      &typeid(game::ScreenFader),
      &typeid(caps::ControllerCaps),
      &typeid(vdm::GameVibraSystem),
  };
  return order;
}

// The destruction table's classes, in its order.
const Types& destructionOrder() {
  // Not simply the creation list read backwards. OS_HANDLER is made first and goes last, but
  // WidgetInput goes before WidgetFactory although it was also made before it, and the
  // OBJ_IMPORTER entries keep their creation order. Pictogram stands here between Level and
  // MeshImport and has no entry in creationOrder().
  static const Types order = {
      &typeid(vdm::GameVibraSystem),
      &typeid(caps::ControllerCaps),
      &typeid(game::ScreenFader),
      &typeid(trail::TrailImport),
      &typeid(game::WaterRingList),
      &typeid(hud::MinimapImport),
      &typeid(rk7net::Manager),
      &typeid(net::lobby::LobbyMng),
      &typeid(np::trophy::Manager),
      &typeid(np::basic::Manager),
      &typeid(np_ingame::TusManager),
      &typeid(np::manager::Manager),
      &typeid(game::NodeFadeRegistry),
      &typeid(game::SparksManager),
      &typeid(game::StaticShadowsImporter),
      &typeid(sfx::SunSystem),
      &typeid(gs::GameStatImporter),
      &typeid(game::WaterImporter),
      &typeid(vfx_stub::VfxStubImport),
      &typeid(game::Storage),
      &typeid(volCheck::VolumeChecker),
      &typeid(game::SaverLoader),
      &typeid(orn::FrameRender),
      &typeid(car_path::RespawnProfileImporter),
      &typeid(car_path::PathProfileWriter),
      &typeid(game::SloMo),
      &typeid(camera::GameCamera),
      &typeid(game::VehicleImporter),
      &typeid(game::EnvironmentImporter),
      &typeid(game::Level),
      &typeid(game::Pictogram),
      &typeid(game::MeshImport),
      &typeid(game::InputChecker),
      &typeid(game::EIStubImport),
      &typeid(game::occlusion2::ObjectPrototypeImporter),
      &typeid(game::occlusion2::Importer),
      &typeid(game::OcclusionImporter),
      &typeid(game::GrassImporter),
      &typeid(game::RubbishImporter),
      &typeid(game::npc::HidingCarImport),
      &typeid(game::npc::FrogImport),
      &typeid(game::npc::DogImport),
      &typeid(game::npc::SeagullImport),
      &typeid(game::npc::SittingFishermanImport),
      &typeid(game::npc::StandingFishermanImport),
      &typeid(game::npc::PeopleNPCImport),
      &typeid(fv::FlashViewerImport),
      &typeid(ts::TextureStubImport),
      &typeid(game::PhysicsWorld),
      &typeid(nav::NavMesh),
      &typeid(cheat::CheatHandler),
      &typeid(orn::GameEventManager),
      &typeid(net::rpc::Manager),
      &typeid(game_sound::SoundManager),
      &typeid(swf::MovieCache),
      &typeid(widget::gui::WidgetInput),
      &typeid(widget::gui::GameWidgetsFactory),
      &typeid(widget::gui::WidgetFactory),
      &typeid(widget::gui::WidgetSignal),
      &typeid(widget::gui::WidgetImporter),
      &typeid(camera::ZeroCamera),
      &typeid(ornd::Manager),
      &typeid(sei::OBJ_IMPORTER<game::DescrRenderSettingsEIData>),
      &typeid(sei::OBJ_IMPORTER<game::DescrSloMoData>),
      &typeid(sei::OBJ_IMPORTER<game::DescrLoadingScreenEIData>),
      &typeid(sei::OBJ_IMPORTER<game::npc::DescrPeopleEIData>),
      &typeid(sei::OBJ_IMPORTER<game::npc::DescrSeagullEIData>),
      &typeid(sei::OBJ_IMPORTER<game::npc::DescrHidingCarEIData>),
      &typeid(sei::OBJ_IMPORTER<game::npc::DescrDogEIData>),
      &typeid(sei::OBJ_IMPORTER<game::npc::DescrFrogEIData>),
      &typeid(sei::OBJ_IMPORTER<game::npc::DescrStandingFishermanEIData>),
      &typeid(sei::OBJ_IMPORTER<game::npc::DescrSittingFishermanEIData>),
      &typeid(sei::OBJ_IMPORTER<vdm::DescrVibraActionData>),
      &typeid(orn::OS_HANDLER),
  };
  return order;
}

bool listed(const Types& types, const std::type_info& type) {
  // Compares the type_info objects, not their addresses, because C++ does not promise a single
  // type_info object per type.
  return std::any_of(types.begin(), types.end(), [&](const std::type_info* t) { return *t == type; });
}

// Records the table's classes as they are made and taken down; what their
// constructors make besides is left out.
class Recorder : public cstl::SingletonObserver {
 public:
  // Installing an observer hands back the one it replaces. Keeping that pointer lets observers
  // nest, provided they are destroyed in the reverse order of their construction, as locals are.
  Recorder() { previous_ = cstl::setSingletonObserver(this); }
  // A Recorder that is local to a test body ends before TearDown, so the destruction done there is
  // not recorded.
  ~Recorder() { cstl::setSingletonObserver(previous_); }
  void created(const std::type_info& type) override {
    // The pointer can be kept after the call because type_info objects live as long as the
    // program. A class made twice is entered twice, which makes the comparison with the table
    // fail.
    if (listed(creationOrder(), type)) made.push_back(&type);
  }
  void destroyed(const std::type_info& type) override {
    // Filtered by the destruction table, not the creation table, so that Pictogram is recorded
    // here even though it never appears in made.
    if (listed(destructionOrder(), type)) gone.push_back(&type);
  }

  Types made;
  Types gone;

 private:
  cstl::SingletonObserver* previous_ = nullptr;
};

// The tests compare names instead of pointers so that equality does not depend on type_info
// addresses and a failed comparison prints class names. The names are in the compiler's own form,
// which may be mangled.
std::vector<std::string> namesOf(const Types& types) {
  std::vector<std::string> names;
  for (const std::type_info* t : types) names.push_back(t->name());
  return names;
}

class ErrorLog : public vel::LogTracer {
 public:
  // Tracing lasts exactly as long as the object, so an ErrorLog has to be constructed before the
  // call whose errors are wanted.
  ErrorLog() { vel::registerLogTracer(this); }
  ~ErrorLog() override { vel::unregisterLogTracer(this); }
  void trace(const vel::LogRecord& record) override {
    // Records with a level above MSG_ERROR are dropped. The text is tested for null first, because
    // building a std::string from a null pointer is undefined.
    if (record.level <= vel::MSG_ERROR && record.text) text += std::string(record.text) + "\n";
  }
  std::string text;
};

// The position of a handler in the timer collection's walk; -1 when absent.
int timerPosition(const ornp::HDL_TIMER* handler) {
  int at = 0;
  // Walks the list from its head and counts the steps: with handlers A, B, C in the list, B gives
  // 1. A null handler gives -1, since the loop stops before h could equal it.
  for (ornp::HDL_TIMER* h = ornp::getTimerCollection()->list().head(); h; h = ornp::TimerList::nextOf(h), ++at)
    if (h == handler) return at;
  return -1;
}

class GameSubsystemsTest : public ::testing::Test {
 protected:
  // A failed ASSERT here ends SetUp and makes gtest skip the test body, but TearDown still runs,
  // so it can meet a framework that was only partly started.
  void SetUp() override {
    // Both variables are set before Init because SDL and OpenAL Soft read them when they start.
    // They select a video driver without a visible window and an audio backend without a device;
    // the final 1 overwrites values already in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    std::string options = testing::TempDir() + "game_subsystems_options";
    // It is no error if the folder already exists, so each test of the fixture can run this again
    // on the same path.
    std::filesystem::create_directories(options);
    ASSERT_TRUE(app_.Init(("game_subsystems_test -ini " + options).c_str()));
    // The ground needs the framework to be up, so it starts after Init, and TearDown stops the two
    // in the opposite order.
    ASSERT_TRUE(orn::startSubsystemGround());
  }
  void TearDown() override {
    // Runs even after tests that have already destroyed the subsystems themselves. That works
    // because a repeated destruction finds nothing left to take down.
    game_.DestroySubsystems();
    orn::stopSubsystemGround();
    app_.Shutdown();
  }

  // The framework with the ground the subsystems stand on, without the game's start-up.
  gprj::FRAMEWORK_APPLICATION app_;
  // Declared after app_, so it is destroyed before it.
  orn::GAME game_;
};

TEST_F(GameSubsystemsTest, TheTablesOrderCreationAndDestructionAndEqualTimerKeysRunInCreationOrder) {
  // Must exist before CreateSubsystems, or the first classes made would be missing from the list.
  Recorder recorder;
  ASSERT_TRUE(game_.CreateSubsystems());
  EXPECT_EQ(namesOf(recorder.made), namesOf(creationOrder()));
  ASSERT_NE(game_.OsHandler(), nullptr);
  EXPECT_EQ(game_.OsHandler(), orn::osHandler());
  // The hub joined "toLua", and the widget signals reach it.
  ASSERT_NE(net::rpc::Manager::get(), nullptr);
  EXPECT_NE(net::rpc::Manager::get()->findGroup("toLua"), nullptr);
  // The cast gives the hub's address as a SignalEventHandler, which can differ from the address of
  // the whole object when a class has several bases.
  EXPECT_EQ(widget::gui::WidgetSignal::get()->getSignalEventHandler(),
            static_cast<widget::gui::SignalEventHandler*>(orn::GameEventManager::get()));
  EXPECT_NE(widget::gui::WidgetFactory::get()->gameHook(), nullptr);
  // The data handlers found their importers.
  EXPECT_EQ(sei::OBJ_IMPORTER<game::DescrSloMoData>::instance->consumer(),
            static_cast<sei::HDL_IMPORT<game::DescrSloMoData>*>(game::SloMo::get()));
  // The importer holds its consumer as an HDL_IMPORT pointer, so the vibration system is converted
  // to that base before the comparison.
  EXPECT_EQ(sei::OBJ_IMPORTER<vdm::DescrVibraActionData>::instance->consumer(),
            static_cast<sei::HDL_IMPORT<vdm::DescrVibraActionData>*>(vdm::GameVibraSystem::get()));
  EXPECT_TRUE(np::trophy::Manager::get()->isStarted());

  // Key 240: the level before the sound manager; key 500: the save system
  // before the controller capabilities and the vibration system.
  int level = timerPosition(game::Level::get());
  int sound = timerPosition(game_sound::SoundManager::get());
  int save = timerPosition(game::SaverLoader::get());
  int caps = timerPosition(caps::ControllerCaps::get());
  int vibra = timerPosition(vdm::GameVibraSystem::get());
  // Rules out -1 for the level, which would otherwise count as lying before everything. With the
  // level at 0 or later, the next check also proves that the sound manager is listed, since an
  // absent one gives -1 and fails.
  ASSERT_GE(level, 0);
  EXPECT_LT(level, sound);
  // The same guard for the second group: once save is at least 0, the two comparisons that follow
  // show that caps and vibra are listed too.
  ASSERT_GE(save, 0);
  EXPECT_LT(save, caps);
  EXPECT_LT(caps, vibra);
  EXPECT_EQ(timerPosition(game::InputChecker::get()), 0) << "the input checker is the first timer handler";

  // The pictogram, which the game's start-up makes, goes with the subsystems.
  ASSERT_TRUE(game::Pictogram::create(&game::Level::get()->pictureWorkspace()));
  // Called here and not left to TearDown, so that the recorder is still installed and the pointers
  // can be checked afterwards.
  game_.DestroySubsystems();
  EXPECT_EQ(namesOf(recorder.gone), namesOf(destructionOrder()));
  EXPECT_EQ(game_.OsHandler(), nullptr);
  EXPECT_EQ(net::rpc::Manager::get(), nullptr);
  EXPECT_EQ(orn::GameEventManager::get(), nullptr);
  EXPECT_EQ(sei::OBJ_IMPORTER<vdm::DescrVibraActionData>::instance, nullptr);
}

TEST_F(GameSubsystemsTest, ARefusedWidgetFactorySkipsTheSignalLinkAndEverythingLaterIsStillMade) {
  Recorder recorder;
  ErrorLog errors;
  // The refusal is chosen by size, so it is armed right before the creation, where the widget
  // factory's own allocation is meant to meet it.
  memtest::refuseNextMalloc(sizeof(widget::gui::WidgetFactory));
  // One refused class makes the whole call return false, yet the creation goes on to the end of
  // the table, as the list compared below shows.
  EXPECT_FALSE(game_.CreateSubsystems());
  // Disarmed before the checks, so that no later allocation of that size is refused.
  memtest::refuseNextMalloc(0);
  EXPECT_EQ(widget::gui::WidgetFactory::get(), nullptr);
  ASSERT_NE(widget::gui::WidgetSignal::get(), nullptr);
  // The signal object itself exists, but its handler stays null, because the link is skipped when
  // the factory is absent.
  EXPECT_EQ(widget::gui::WidgetSignal::get()->getSignalEventHandler(), nullptr);
  EXPECT_NE(errors.text.find("widget::gui::WidgetFactory"), std::string::npos) << errors.text;
  // Every singleton of the table but the factory.
  Types expected;
  for (const std::type_info* t : creationOrder())
    if (*t != typeid(widget::gui::WidgetFactory)) expected.push_back(t);
  EXPECT_EQ(namesOf(recorder.made), namesOf(expected));

  game_.DestroySubsystems();
  Types expectedGone;
  // The factory is left out because it was never made, and Pictogram because this test does not
  // create one.
  for (const std::type_info* t : destructionOrder())
    if (*t != typeid(widget::gui::WidgetFactory) && *t != typeid(game::Pictogram)) expectedGone.push_back(t);
  EXPECT_EQ(namesOf(recorder.gone), namesOf(expectedGone));
  // A second destruction finds nothing.
  recorder.gone.clear();
  game_.DestroySubsystems();
  EXPECT_TRUE(recorder.gone.empty());
}

TEST_F(GameSubsystemsTest, ASecondCreationMakesNothingAnew) {
  ASSERT_TRUE(game_.CreateSubsystems());
  orn::OS_HANDLER* handler = game_.OsHandler();
  auto* slowMotion = sei::OBJ_IMPORTER<game::DescrSloMoData>::instance;
  // Installed only after the first creation, so made starts empty and anything in it comes from
  // the second call.
  Recorder recorder;
  EXPECT_TRUE(game_.CreateSubsystems());
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(recorder.made.empty()) << "made again: " << recorder.made.front()->name();
  EXPECT_EQ(game_.OsHandler(), handler);
  EXPECT_EQ(sei::OBJ_IMPORTER<game::DescrSloMoData>::instance, slowMotion);
}

TEST_F(GameSubsystemsTest, DestroyingTheHubLeavesItsHandlersAndTheFactoryKeepsTheGameHook) {
  ASSERT_TRUE(game_.CreateSubsystems());
  // A handler on the stack: the hub may refer to it but must not delete it.
  struct Handler : orn::GameEventHandler {
    int alive = 1;
  } handler;
  ASSERT_TRUE(orn::GameEventManager::get()->addHandler(&handler));
  // Kept only for comparison. Destroying GameWidgetsFactory must leave this value in WidgetFactory
  // unchanged.
  auto hook = widget::gui::WidgetFactory::get()->gameHook();
  widget::gui::GameWidgetsFactory::destroy();
  EXPECT_EQ(widget::gui::WidgetFactory::get()->gameHook(), hook);
  // The hub goes while the handler is still registered and alive. Left to TearDown, it would
  // outlast this local object and hold a pointer to nothing.
  orn::GameEventManager::destroy();
  EXPECT_EQ(handler.alive, 1);
}

// Rings still listed when the subsystems go are not deleted with their list,
// whose nodes go with it: the environment deletes them with its other props.
std::vector<std::string> gRingTimeline;

class RingTimeline : public cstl::SingletonObserver {
 public:
  // Replaces the current observer and restores it at the end, as Recorder does.
  RingTimeline() { previous_ = cstl::setSingletonObserver(this); }
  ~RingTimeline() { cstl::setSingletonObserver(previous_); }
  void created(const std::type_info&) override {}
  void destroyed(const std::type_info& type) override {
    // Only these two classes are noted. They go into the same global vector that the ring hook
    // writes to, so class and ring destructions form one ordered sequence.
    if (type == typeid(game::WaterRingList) || type == typeid(game::EnvironmentImporter))
      gRingTimeline.push_back(type.name());
  }

 private:
  cstl::SingletonObserver* previous_ = nullptr;
};

TEST_F(GameSubsystemsTest, RingsListedAtTheDestructionGoWithTheEnvironmentNotWithTheList) {
  ASSERT_TRUE(game_.CreateSubsystems());
  game::ports::Water* water = game::ports::water();
  ASSERT_EQ(water, static_cast<game::ports::Water*>(game::WaterRingList::get()));
  EXPECT_EQ(game::WaterRingList::get()->count(), 0u);
  EXPECT_EQ(game::NodeFadeRegistry::get()->fadeCount(), 0u);
  EXPECT_EQ(game::NodeFadeRegistry::get()->nearCount(), 0u);
  // A kind without a mesh: rings that draw nothing and only list themselves.
  game::EnvironmentEntry kind;
  // The two rings differ only in their first coordinate, 0 and 1. Nothing removes them before the
  // subsystems go.
  for (int i = 0; i < 2; ++i) water->addRing(kind, {static_cast<float>(i), 0, 0, 0});
  ASSERT_EQ(game::WaterRingList::get()->count(), 2u);

  // The vector is global and outlives a test, so entries from an earlier run in the same process
  // are cleared first.
  gRingTimeline.clear();
  RingTimeline timeline;
  // The lambda captures nothing and reaches the timeline through the global. It is set only now,
  // so that just the destructions from here on are noted.
  game::EnvironmentObject::setDestroyHook([](game::EnvironmentObject*) { gRingTimeline.push_back("ring"); });
  game_.DestroySubsystems();
  // Taken out at once, so that objects destroyed later no longer add entries.
  game::EnvironmentObject::setDestroyHook(nullptr);
  // The list is reported gone first, then both rings, then the environment. The rings are
  // therefore deleted after their list has gone and before the environment's own end is reported.
  const std::vector<std::string> expected = {typeid(game::WaterRingList).name(), "ring", "ring",
                                             typeid(game::EnvironmentImporter).name()};
  EXPECT_EQ(gRingTimeline, expected);
  EXPECT_EQ(game::ports::water(), nullptr);
}

}  // namespace
