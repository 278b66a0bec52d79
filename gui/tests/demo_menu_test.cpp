// The demo's main menu as the build leaves it beside the game: the menu
// scene with its compiled "Widget" section, the movie "dswf/menu.dswf" and
// the English table, loaded from the program folder; keys injected through
// SDL's offscreen driver, frames drawn on llvmpipe.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/game/gprj/language_io.h"
#include "app/orn/signal_event_handler.h"
#include "app/ornp/hdl_cmd_manager.h"
#include "app/vel/command_line.h"
#include "app/vels/options.h"
#include "datamng/data_management.h"
#include "fs/async/driver_host_path.h"
#include "fs/async/mount_table.h"
#include "fs/drives/system.h"
#include "gfx/font/font_library.h"
#include "gfx/font/text_block.h"
#include "gfx/tests/render_device_fixture.h"
#include "gui/swf/charaster.h"
#include "gui/swf/movie_cache.h"
#include "gui/swf/movie_controller.h"
#include "gui/swf/movie_instance.h"
#include "gui/swf/movie_render.h"
#include "gui/widget/flash_movie_widget.h"
#include "gui/widget/flash_text_controller_widget.h"
#include "gui/widget/flash_widget.h"
#include "gui/widget/root_widget.h"
#include "gui/widget/widget_factory.h"
#include "gui/widget/widget_importer.h"
#include "gui/widget/widget_input.h"
#include "gui/widget/widget_proto.h"
#include "gui/widget/widget_signal.h"
#include "input/inp/device_list.h"
#include "input/inp/input_system.h"
#include "platform/window/window.h"
#include "scene/hdl_import.h"
#include "scene/sbf_loader_fast.h"

namespace {

using namespace widget::gui;
using platform::gpu::testing::Image;

// Half the 1280 x 720 design space.
constexpr std::uint32_t kWidth = 640, kHeight = 360;
constexpr float kDesignWidth = 1280, kDesignHeight = 720;
constexpr std::uint32_t kClear = 0xFF000000;
// The movie's colours and places (data/menu/menu.movie).
constexpr std::uint32_t kBackground = 0x101820, kBand = 0x203040, kIdle = 0x2050A0, kFocus = 0xE0A020;
// The tops are 70 apart, leaving 14 between buttons. Their order matches kButtons, so one index
// serves both arrays.
constexpr float kButtonX = 440, kButtonTop[] = {240, 310, 380, 450, 520, 590}, kButtonWidth = 400, kButtonHeight = 56;
// The buttons in the order Down walks them.
constexpr const char* kButtons[] = {"Race", "VirusRun", "TwoPlayers", "Options", "Quit", "Online"};
constexpr float kBandTop = 90, kBandBottom = 210, kTitleX = 640, kTitleY = 150;

// A delivered signal without its parameter, which the hub drops. The strings are copies and
// outlive the delivery.
struct Event {
  std::int32_t id;
  std::string sender, receiver;
  bool operator==(const Event&) const = default;
};

// Lets gtest print readable events when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Event& e) {
  return out << e.id << " " << e.sender << " -> " << e.receiver;
}

// The game event hub's place: every delivered signal.
class RecordingHub : public SignalEventHandler {
 public:
  void onWidgetEvent(int id, const char* sender, const char* receiver, const char*) override {
    events.push_back({id, sender, receiver});
  }
  // Filters by signal id and keeps the order of delivery, which the tests compare exactly.
  std::vector<Event> of(std::int32_t id) const {
    std::vector<Event> found;
    for (const Event& e : events)
      if (e.id == id) found.push_back(e);
    return found;
  }
  std::vector<Event> events;
};

// Reads the pixel under a design-space point. Both coordinates are halved and truncated, so (20,
// 150) reads pixel (10, 75). The mask drops alpha and leaves the RGB form of the colour constants.
std::uint32_t pixelAt(const Image& image, float designX, float designY) {
  return image.at(static_cast<std::uint32_t>(designX * kWidth / kDesignWidth),
                  static_cast<std::uint32_t>(designY * kHeight / kDesignHeight)) &
         0xFFFFFF;
}

class DemoMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vels::createRegistry());
    ASSERT_TRUE(ornp::createCmdManagerCollection());
    // The font library is an import handler too.
    ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
    // An ASSERT inside a helper leaves just that helper; this wrapper makes its failure stop SetUp
    // as well.
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startRenderDevice("menu test", kWidth, kHeight));
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startShaders());
    ASSERT_NO_FATAL_FAILURE(gfx::testing::startImmediateRenderers(false));
    ASSERT_TRUE(font3::FontLibrary::create(font3::FontLibrary::kGamePoolSize, true));
    ASSERT_TRUE(swf::PickList::reserve());
    ASSERT_TRUE(fs::System::Create(false));
    const char* roots[] = {GAME_DIR};
    fs::System::MountDrives(std::span<const char* const>(roots, 1));
    vel::COMMAND_LINE commandLine("brakkon2");
    ASSERT_TRUE(gprj::LANGUAGE_IO::CreateDefTable(&commandLine, GAME_DIR));
    ASSERT_TRUE(gprj::LANGUAGE_IO::loadLanguage());
    ASSERT_TRUE(datamng::initialize("", datamng::kGameTableNodes, datamng::kGameCommonPoolSize));
    // The folder is mounted a second time here, as the root of the async mount table; the drive
    // mounted above belongs to fs::System.
    ASSERT_TRUE(fs::async::MountTable::get()->mount(fs::async::win32::createWin32PathDriver(4, GAME_DIR, false), "/"));
    ASSERT_TRUE(inp::InputSystem::create() && inp::InputSystem::createDevices() && inp::InputSystem::startDevices());
    ASSERT_TRUE(swf::MovieCache::create());
    ASSERT_TRUE(WidgetInput::create() && WidgetFactory::create() && WidgetSignal::create() && WidgetImporter::create());
    // The hub is a fixture member, so it outlives WidgetSignal, which TearDown destroys.
    WidgetSignal::get()->setSignalEventHandler(&hub);
  }
  void TearDown() override {
    // The tree goes while the factory that takes it back is still there, then the scene, then the
    // singletons. A test that destroys its tree itself must replace or null this pointer.
    if (tree) WidgetFactory::get()->Destroy(tree);
    scene.reset();
    WidgetImporter::destroy();
    WidgetSignal::destroy();
    WidgetFactory::destroy();
    WidgetInput::destroy();
    swf::MovieCache::destroy();
    inp::InputSystem::destroy();
    datamng::shutdown();
    gprj::LANGUAGE_IO::destroyInstance();
    fs::System::Destroy();
    swf::PickList::release();
    font3::FontLibrary::destroy();
    gfx::testing::stopImmediateRenderers();
    gfx::testing::stopShaders();
    gfx::testing::stopRenderDevice();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
    ornp::destroyCmdManagerCollection();
    vels::destroyRegistry();
  }

  // The menu scene as the game's start-up loads it; the load's result.
  std::int32_t loadMenuScene() {
    scene = std::make_unique<sbf2::SBF_LOADER_FAST>(0, 0);
    if (scene->LoadPrimarySBF("scenes/menu/menu.sbf") != 1) return -1;
    std::int32_t r = 1;
    for (int i = 0; i < 200 && (r == 1 || r == 2); ++i) r = scene->ProcessYield(150);
    return r;
  }
  // One frame as the game's timers run it: the devices read, the root's
  // step, then the signals delivered.
  void frame(float dt = 1.0f / 60) {
    inp::InputSystem::getDeviceManager()->update();
    root()->OnTimer(dt);
    WidgetSignal::get()->OnTimer(dt);
  }
  // Draws the current state without advancing time. The pick list is emptied before the widgets
  // render, so a later PickList::count() speaks of this image alone.
  Image draw() {
    gfx::system::RenderDevice& rd = *gfx::system::RenderDevice::get();
    rd.beginScene(rd.getBackBuffer(), rd.getDepthBuffer());
    rd.clear(platform::gpu::CLEAR_TARGET | platform::gpu::CLEAR_ZBUFFER, kClear, 1.0f, 0);
    font3::FontLibrary::get()->setScreenMode(rd.getViewport());
    swf::PickList::clear();
    root()->OnRenderScene(0);
    rd.endScene(0);
    return gfx::testing::readBackBuffer(kWidth, kHeight);
  }
  // Returns void because ASSERT_EQ needs that. SDL_PushEvent gives 1 for a queued event, 0 for one
  // filtered out and a negative number on error, hence the comparison with 1.
  static void pushKey(SDL_Scancode scancode, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  // Press and release get a frame of their own, so the devices are read once with the key down and
  // once with it up. One call therefore moves the movies on by two frames, a thirtieth of a
  // second.
  void press(SDL_Scancode key) {
    pushKey(key, true);
    frame();
    pushKey(key, false);
    frame();
  }

  // A null tree casts to null, so a failed Create shows up in the tests' check of root().
  RootWidget* root() { return dynamic_cast<RootWidget*>(tree); }
  // Unlike root(), this dereferences the tree, so one must have been built. A child of another
  // class than T gives null, which makes a find a type check too.
  template <typename T>
  T* find(const char* name) {
    return dynamic_cast<T*>(tree->getChildByName(name));
  }
  FlashWidget* menu() { return find<FlashWidget>("Menu"); }
  std::int32_t buttonFrame(const char* name) { return find<FlashMovieWidget>(name)->getCurrentFrame(); }

  RecordingHub hub;
  // Kept until the tree created after its load is gone.
  std::unique_ptr<sbf2::SBF_LOADER_FAST> scene;
  // A raw pointer, but the fixture's to give back, through WidgetFactory::Destroy.
  Widget* tree = nullptr;
};

TEST_F(DemoMenuTest, TheTreeBuildsFromTheCompiledFiles) {
  ASSERT_EQ(loadMenuScene(), 0);
  tree = WidgetFactory::get()->Create("MainMenu");
  ASSERT_NE(root(), nullptr);
  ASSERT_NE(menu(), nullptr);
  EXPECT_NE(find<FlashTextControllerWidget>("Title"), nullptr);
  for (const char* name : kButtons) {
    EXPECT_NE(find<FlashMovieWidget>(name), nullptr) << name;
    // A button has a partner of the same name with "Keys" added. The partner handles navigation
    // while the button is the movie widget.
    EXPECT_NE(tree->getChildByName((std::string(name) + "Keys").c_str())->getAsNavigationWidget(), nullptr) << name;
  }
  for (int i = 1; i <= 7; ++i) {
    std::string name = "Result" + std::to_string(i);
    EXPECT_NE(tree->getChildByName(name.c_str()), nullptr) << name;
  }
  // The connections: the creation's focus, Down and Up between the six
  // buttons, and each button's Enter.
  EXPECT_EQ(root()->registrations().count(), 1u + 2 * 5 + 6);
  EXPECT_TRUE(swf::MovieCache::get()->contains("menu")) << "the flash widget asked for its movie";

  // The first frame shows the movie, fills the title and focuses the first button.
  frame();
  ASSERT_NE(menu()->instance(), nullptr);
  // The exact list also shows that no other widget reports a creation.
  EXPECT_EQ(hub.of(wstCreated), (std::vector<Event>{{wstCreated, "MainMenu\\Menu", ""}}));
  EXPECT_TRUE(find<FlashTextControllerWidget>("Title")->isApplied());
  EXPECT_TRUE(find<FlashMovieWidget>("Race")->isFocused());
  // The button and its key partner hold the focus together.
  EXPECT_TRUE(find<Widget>("RaceKeys")->isFocused());
  EXPECT_FALSE(find<FlashMovieWidget>("Options")->isFocused());
}

TEST_F(DemoMenuTest, DownAndUpMoveTheFocusBetweenTheButtons) {
  ASSERT_EQ(loadMenuScene(), 0);
  tree = WidgetFactory::get()->Create("MainMenu");
  ASSERT_NE(root(), nullptr);
  frame();
  // Drops the creation and the first focus, so the lists below hold the key press's signals alone.
  hub.events.clear();

  press(SDL_SCANCODE_DOWN);
  EXPECT_TRUE(find<FlashMovieWidget>("VirusRun")->isFocused());
  EXPECT_FALSE(find<FlashMovieWidget>("Race")->isFocused());
  EXPECT_EQ(hub.of(wstNavDownPressed), (std::vector<Event>{{wstNavDownPressed, "MainMenu\\RaceKeys", ""}}));
  // One Down runs as a chain: RaceKeys reports the key, a focus-in goes out addressed to VirusRun,
  // and then VirusRun and its partner report their own.
  EXPECT_EQ(hub.of(wstFocusIn), (std::vector<Event>{{wstFocusIn, "MainMenu\\RaceKeys", "MainMenu\\VirusRun"},
                                                     {wstFocusIn, "MainMenu\\VirusRun", ""},
                                                     {wstFocusIn, "MainMenu\\VirusRunKeys", ""}}));
  EXPECT_EQ(hub.of(wstFocusOut),
            (std::vector<Event>{{wstFocusOut, "MainMenu\\RaceKeys", ""}, {wstFocusOut, "MainMenu\\Race", ""}}));

  // Down again walks every button to the last, which has nothing below it.
  for (int i = 2; i < 7; ++i) {
    press(SDL_SCANCODE_DOWN);
    EXPECT_TRUE(find<FlashMovieWidget>(kButtons[i < 6 ? i : 5])->isFocused()) << i;
  }
  // Five steps up from index 5 end at index 0, Race.
  for (int i = 4; i >= 0; --i) {
    press(SDL_SCANCODE_UP);
    EXPECT_TRUE(find<FlashMovieWidget>(kButtons[i])->isFocused()) << i;
  }
  EXPECT_FALSE(find<FlashMovieWidget>("VirusRun")->isFocused());

  // Enter clicks the focused button.
  hub.events.clear();
  press(SDL_SCANCODE_RETURN);
  // The partner's click is addressed to the button, which then reports its own.
  EXPECT_EQ(hub.of(wstClicked), (std::vector<Event>{{wstClicked, "MainMenu\\RaceKeys", "MainMenu\\Race"},
                                                     {wstClicked, "MainMenu\\Race", ""}}));
}

TEST_F(DemoMenuTest, TheFrameShowsTheFocusedButtonAndTheTitlesTranslation) {
  ASSERT_EQ(loadMenuScene(), 0);
  tree = WidgetFactory::get()->Create("MainMenu");
  ASSERT_NE(root(), nullptr);
  frame();
  press(SDL_SCANCODE_DOWN);
  // Long enough for both buttons' plays to end: two frames of 0.05 s.
  for (int i = 0; i < 12; ++i) frame();
  // Frame 0 is a button at rest and frame 1 a focused one, so Race has played back and VirusRun
  // forward.
  EXPECT_EQ(buttonFrame("Race"), 0);
  EXPECT_EQ(buttonFrame("VirusRun"), 1);
  Image image = draw();

  // Three points near the left edge: above the band, inside it, and below the last button, which
  // ends at 590 + 56 = 646.
  EXPECT_EQ(pixelAt(image, 20, 20), kBackground);
  EXPECT_EQ(pixelAt(image, 20, kTitleY), kBand);
  EXPECT_EQ(pixelAt(image, 20, 650), kBackground);
  // Index 1 is VirusRun, one Down from the start.
  const std::uint32_t expected[] = {kIdle, kFocus, kIdle, kIdle, kIdle, kIdle};
  for (int b = 0; b < 6; ++b) {
    SCOPED_TRACE(b);
    // Left of the centred label, and just inside each corner.
    EXPECT_EQ(pixelAt(image, kButtonX + 30, kButtonTop[b] + kButtonHeight / 2), expected[b]);
    // Six design units are three pixels. kButtonX + 6 = 446 reads column 223 and kButtonX - 6 =
    // 434 reads column 217, on either side of the edge at column 220.
    EXPECT_EQ(pixelAt(image, kButtonX + 6, kButtonTop[b] + 6), expected[b]);
    EXPECT_EQ(pixelAt(image, kButtonX + kButtonWidth - 6, kButtonTop[b] + kButtonHeight - 6), expected[b]);
    EXPECT_EQ(pixelAt(image, kButtonX - 6, kButtonTop[b] + 6), kBackground);
  }

  // The title shows the translation of its key, laid out round the point
  // the movie places it at, its glyphs white inside the band.
  swf::MovieInstance* instance = menu()->instance();
  swf::MovieController* title = instance->findController("title");
  ASSERT_TRUE(title && title->target());
  EXPECT_EQ(std::u16string(title->target()->getTextWide(instance->data())), u"Brakkon 2");
  // The rectangle is in fractions of the screen, so its centre is expected at 640 / 1280 = 0.5 and
  // 150 / 720 = 0.208.
  const font3::TextBlock::Rect box = title->target()->slice(instance->data()).block->getNormalizedRect();
  EXPECT_NEAR((box.left + box.right) / 2, kTitleX / kDesignWidth, 1e-4);
  EXPECT_NEAR((box.top + box.bottom) / 2, kTitleY / kDesignHeight, 1e-4);
  std::uint32_t whiteInBand = 0, whiteElsewhere = 0;
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      // Exact white alone counts, so glyph edges blended with the band are passed over.
      if ((image.at(x, y) & 0xFFFFFF) != 0xFFFFFF) continue;
      // Goes back from a pixel's centre to design space: column 0 gives 0.5 * 2 = 1.
      const float designX = (x + 0.5f) * kDesignWidth / kWidth, designY = (y + 0.5f) * kDesignHeight / kHeight;
      // The buttons carry labels of their own, so white inside a button is left out of the count
      // for elsewhere.
      bool inButton = false;
      for (float top : kButtonTop)
        inButton |= designX >= kButtonX && designX <= kButtonX + kButtonWidth && designY >= top &&
                    designY <= top + kButtonHeight;
      if (designY >= kBandTop && designY <= kBandBottom)
        ++whiteInBand;
      else if (!inButton)
        ++whiteElsewhere;
    }
  // A loose lower bound, so the check does not hang on exact glyph shapes.
  EXPECT_GT(whiteInBand, 20u);
  EXPECT_EQ(whiteElsewhere, 0u);

  // The pointer over the focused button hits the movie; over the background it does not.
  SDL_Window* window = static_cast<SDL_Window*>(platform::window::sdlWindow(platform::window::mainWindow()));
  SDL_WarpMouseInWindow(window, static_cast<int>((kButtonX + 30) * kWidth / kDesignWidth),
                        static_cast<int>((kButtonTop[1] + 20) * kHeight / kDesignHeight));
  EXPECT_EQ(WidgetFactory::get()->hitTestFlashWidgets(), 1);
  // Row 325 lies just under the last button, whose bottom edge is at pixel row 323.
  SDL_WarpMouseInWindow(window, 5, static_cast<int>(650 * kHeight / kDesignHeight));
  EXPECT_EQ(WidgetFactory::get()->hitTestFlashWidgets(), 0);
}

// The options menu and the heads-up display come from the same scene; the
// options' first button takes the focus, Enter's click reaches the hub.
TEST_F(DemoMenuTest, TheOptionsMenuAndTheHudBuildWithTheirFields) {
  ASSERT_EQ(loadMenuScene(), 0);
  tree = WidgetFactory::get()->Create("OptionsMenu");
  ASSERT_NE(root(), nullptr);
  for (const char* name : {"SfxVolume", "MusicVolume", "EngineVolume", "Shadows", "Back"})
    EXPECT_NE(find<FlashMovieWidget>(name), nullptr) << name;
  EXPECT_TRUE(swf::MovieCache::get()->contains("options"));
  frame();
  ASSERT_NE(menu()->instance(), nullptr) << "dswf/options.dswf is beside the game";
  EXPECT_TRUE(find<FlashMovieWidget>("SfxVolume")->isFocused());
  press(SDL_SCANCODE_DOWN);
  // Cleared between the two keys, so the list holds Enter's clicks and not Down's signals.
  hub.events.clear();
  press(SDL_SCANCODE_RETURN);
  EXPECT_EQ(hub.of(wstClicked), (std::vector<Event>{{wstClicked, "OptionsMenu\\MusicVolumeKeys", "OptionsMenu\\MusicVolume"},
                                                     {wstClicked, "OptionsMenu\\MusicVolume", ""}}));
  // The first tree is given back before the pointer is reused; TearDown destroys the second. The
  // scene loaded above serves both.
  WidgetFactory::get()->Destroy(tree);
  tree = WidgetFactory::get()->Create("Hud");
  ASSERT_NE(tree, nullptr);
  for (const char* name : {"Countdown", "Lap", "Place", "WrongWay", "Result1", "Result7"})
    EXPECT_NE(tree->getChildByName(name), nullptr) << name;
}

// The loading screen's scene: its record goes to the screen, which the game
// makes; here it is only taken.
class TakesTheRecord : public sbf2::HDL_IMPORT {
 public:
  TakesTheRecord() : HDL_IMPORT("LoadingScreen") {}
  // Returning true reports the record as taken; its contents are left unread.
  bool OnDataImport(sbf2::SBF_LOADER_FAST*, std::uint32_t, void*, fs::FILE_BIN_READER*, std::uint32_t,
                    sbf2::DEBUG_INFO*) override {
    return true;
  }
};

// The "Sign" of common/lscreen.sbf over dswf/loading.dswf: a row of eight
// dots on black (data/menu/loading.movie), the same on every frame.
TEST_F(DemoMenuTest, TheLoadingScreensSignShowsItsDotsOnBlack) {
  constexpr std::uint32_t kDot = 0xE0A020;
  // The dots stand at x = 500, 540 and so on up to 780, centred on 640.
  constexpr float kRowX = 500, kRowY = 620, kStep = 40;
  // Made before the load begins, so the record finds its handler when it comes up.
  TakesTheRecord record;
  scene = std::make_unique<sbf2::SBF_LOADER_FAST>(0, 0);
  ASSERT_EQ(scene->LoadPrimarySBF("common/lscreen.sbf"), 1);
  std::int32_t r = 1;
  // Steps the load as loadMenuScene does, for another file.
  for (int i = 0; i < 200 && (r == 1 || r == 2); ++i) r = scene->ProcessYield(150);
  ASSERT_EQ(r, 0);
  tree = WidgetFactory::get()->Create("Sign");
  ASSERT_NE(root(), nullptr);
  ASSERT_NE(find<FlashWidget>("Loading"), nullptr);
  frame();
  ASSERT_NE(find<FlashWidget>("Loading")->instance(), nullptr) << "dswf/loading.dswf is beside the game";
  // Three images 0.1 s apart show that the picture does not change with time.
  for (int step = 0; step < 3; ++step) {
    SCOPED_TRACE(step);
    Image image = draw();
    for (int dot = 0; dot < 8; ++dot) {
      EXPECT_EQ(pixelAt(image, kRowX + dot * kStep, kRowY), kDot) << dot;
      // Half a step to the right of the dot. After the last dot this is x = 800, past the row's
      // end.
      EXPECT_EQ(pixelAt(image, kRowX + dot * kStep + kStep / 2, kRowY), 0u) << "between " << dot;
    }
    EXPECT_EQ(pixelAt(image, 640, 300), 0u) << "black above the row";
    frame(0.1f);
  }
}

TEST_F(DemoMenuTest, AFlashWidgetWithoutItsMovieDrawsNothing) {
  // Built by hand, so this test loads no scene.
  WidgetProto proto;
  WidgetProto::setString(proto.className, "QMainWindow");
  WidgetProto::setString(proto.name, "Empty");
  proto.geometry = {0, 0, 1280, 720};
  WidgetProto* flash = proto.addEmptyChild();
  WidgetProto::setString(flash->className, "SwfWidget");
  WidgetProto::setString(flash->name, "Menu");
  WidgetProto::setString(flash->flash.flashName, "no_such_movie");
  flash->geometry = {0, 0, 1280, 720};
  tree = WidgetFactory::get()->build(&proto);
  ASSERT_NE(root(), nullptr);
  // Several frames, so an instance that came late would show as well.
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(menu()->instance(), nullptr);
  EXPECT_TRUE(hub.of(wstCreated).empty());
  Image image = draw();
  // The mask leaves alpha out of the comparison. ASSERT stops at the first wrong pixel, where
  // EXPECT could report up to 640 * 360 = 230400 of them.
  for (std::uint32_t p : image.pixels) ASSERT_EQ(p & 0xFFFFFF, kClear & 0xFFFFFF);
  EXPECT_EQ(swf::PickList::count(), 0u);
  // The tree was built from proto, which ends with this body, so it is destroyed here. The null
  // keeps TearDown from destroying it again.
  WidgetFactory::get()->Destroy(tree);
  tree = nullptr;
}

}  // namespace
