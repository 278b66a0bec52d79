// The game's widget kinds through the factory's game hook, the scripts'
// casts, sound-event widgets over the sound front's silent device, and the
// click provider over an offscreen SDL window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/ornp/hdl_timer.h"
#include "app/ornp/hdl_wnd_message.h"
#include "gui/tests/widget_fixture.h"
#include "gui/widget/game/game_sound_event_widget.h"
#include "gui/widget/game/game_widgets_factory.h"
#include "gui/widget/game/hsl_bar_widget.h"
#include "gui/widget/game/nitro_additional_widget.h"
#include "gui/widget/game/widget_click_provider.h"
#include "gui/widget/picture_widget.h"
#include "gui/widget/text_widget.h"
#include "gui/widget/widget_factory.h"
#include "gui/widget/widget_input.h"
#include "gui/widget/widget_proto.h"
#include "gui/widget/widget_signal.h"
#include "platform/window/window.h"
#include "sound/game_sound/sound_manager.h"
#include "sound/sound_engine.h"
#include "sound/system.h"

namespace {

using namespace widget::gui;

char* copy(const char* text) {
  char* field = nullptr;
  WidgetProto::setString(field, text);
  return field;
}

// The widget singletons with the game hook stored as the widget system stores it,
// a recording hub and a root "Menu" the tests fill.
class GameWidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ornp::createWndMessageCollection());
    ASSERT_TRUE(WidgetInput::create() && WidgetFactory::create() && WidgetSignal::create());
    WidgetFactory::get()->setGameHook(&createGameWidget);
    WidgetSignal::get()->setSignalEventHandler(&hub);
    root_.className = copy("QMainWindow");
    root_.name = copy("Menu");
  }
  void TearDown() override {
    if (tree_) WidgetFactory::get()->Destroy(tree_);
    WidgetSignal::destroy();
    WidgetFactory::destroy();
    WidgetInput::destroy();
    ornp::destroyWndMessageCollection();
  }

  WidgetProto* add(WidgetProto* parent, const char* className, const char* name) {
    WidgetProto* proto = parent->addEmptyChild();
    proto->className = copy(className);
    proto->name = copy(name);
    return proto;
  }
  Widget* build() {
    tree_ = WidgetFactory::get()->build(&root_);
    return tree_;
  }
  Widget* child(const char* name) { return tree_ ? tree_->getChildByName(name) : nullptr; }
  std::vector<WidgetSignalRecord> pending(std::int32_t id) const {
    std::vector<WidgetSignalRecord> found;
    for (std::int32_t i = 0; i < WidgetSignal::get()->pending(); ++i)
      if (WidgetSignal::get()->at(i).id == id) found.push_back(WidgetSignal::get()->at(i));
    return found;
  }

  guitest::RecordingHandler hub;
  WidgetProto root_;
  Widget* tree_ = nullptr;
};

TEST_F(GameWidgetsTest, TheHookTestsTheNameThenTheClassAndTheFirstMatchWins) {
  struct Case {
    const char* className;
    const char* name;
    std::int32_t mode;  // of a colour bar; -1 another kind
  } bars[] = {
      {"QLabel", "CarHSLWidgetH", HslBarWidget::kHue},
      {"QWidget", "HSLWidgetS1", HslBarWidget::kSaturation},
      {"SoundEvent", "HSLWidgetL", HslBarWidget::kLightness},  // the name before the class
      {"QLabel", "HSLWidgetHNitroAdditionalWidget", HslBarWidget::kHue},
  };
  for (const Case& c : bars) add(&root_, c.className, c.name);
  add(&root_, "QLabel", "NitroAdditionalWidget2");
  add(&root_, "GameSoundEventWidget", "Horn");
  add(&root_, "QLabel", "hslwidgeth");     // letter case counts
  add(&root_, "QLabel", "HSLWidget");      // no mode letter
  add(&root_, "soundevent", "Quiet");      // letter case counts for classes too
  ASSERT_NE(build(), nullptr);
  for (const Case& c : bars) {
    auto* bar = dynamic_cast<HslBarWidget*>(child(c.name));
    ASSERT_NE(bar, nullptr) << c.name;
    EXPECT_EQ(bar->mode(), c.mode) << c.name;
    EXPECT_EQ(bar->getClass(), 0) << c.name;
    EXPECT_FLOAT_EQ(bar->hue(), 0.0f);
    EXPECT_FLOAT_EQ(bar->saturation(), 1.0f);
    EXPECT_FLOAT_EQ(bar->lightness(), 0.5f);
  }
  auto* nitro = dynamic_cast<NitroAdditionalWidget*>(child("NitroAdditionalWidget2"));
  ASSERT_NE(nitro, nullptr);
  EXPECT_EQ(nitro->color(), 0xAAFFFFFFu);
  EXPECT_FLOAT_EQ(nitro->lowLevel(), 0.0f);
  EXPECT_FLOAT_EQ(nitro->highLevel(), 1.0f);
  auto* horn = dynamic_cast<GameSoundEventWidget*>(child("Horn"));
  ASSERT_NE(horn, nullptr);
  EXPECT_EQ(horn->getClass(), GameSoundEventWidget::kClassId);
  // The rest falls through to the class map.
  EXPECT_NE(dynamic_cast<TextWidget*>(child("hslwidgeth")), nullptr);
  EXPECT_NE(dynamic_cast<TextWidget*>(child("HSLWidget")), nullptr);
  // The class map's own code for "SoundEvent" builds nothing.
  EXPECT_EQ(child("Quiet"), nullptr);
}

TEST_F(GameWidgetsTest, TheFactoryClassSoundEventBuildsNothingWithoutTheHook) {
  add(&root_, "SoundEvent", "Horn");
  WidgetFactory::get()->setGameHook(nullptr);
  ASSERT_NE(build(), nullptr);
  EXPECT_EQ(child("Horn"), nullptr);
}

TEST_F(GameWidgetsTest, TheCastsTestTheNameAndTheKind) {
  add(&root_, "QLabel", "HSLWidgetH");
  add(&root_, "QLabel", "HSLWidgetX");  // named like a bar, built as a label
  add(&root_, "QLabel", "NitroAdditionalWidget");
  add(&root_, "QLabel", "NitroHSLWidgetS");
  ASSERT_NE(build(), nullptr);
  Widget* hue = child("HSLWidgetH");
  EXPECT_EQ(GameWidgetsFactory::getAsHslBarWidget(hue), hue);
  EXPECT_EQ(GameWidgetsFactory::getAsNitroAdditionalWidget(hue), nullptr);
  EXPECT_EQ(GameWidgetsFactory::getAsHslBarWidget(child("HSLWidgetX")), nullptr);
  Widget* nitro = child("NitroAdditionalWidget");
  EXPECT_EQ(GameWidgetsFactory::getAsNitroAdditionalWidget(nitro), nitro);
  EXPECT_EQ(GameWidgetsFactory::getAsHslBarWidget(nitro), nullptr);
  EXPECT_NE(GameWidgetsFactory::getAsHslBarWidget(child("NitroHSLWidgetS")), nullptr);
  EXPECT_EQ(GameWidgetsFactory::getAsHslBarWidget(nullptr), nullptr);
  EXPECT_EQ(GameWidgetsFactory::getAsHslBarWidget(tree_), nullptr);
}

TEST_F(GameWidgetsTest, SettersStoreTheirFields) {
  add(&root_, "QLabel", "HSLWidgetS");
  add(&root_, "QLabel", "NitroAdditionalWidget");
  ASSERT_NE(build(), nullptr);
  HslBarWidget* bar = GameWidgetsFactory::getAsHslBarWidget(child("HSLWidgetS"));
  ASSERT_NE(bar, nullptr);
  bar->setColorHSL(0.25f, 0.5f, 0.75f);
  EXPECT_FLOAT_EQ(bar->hue(), 0.25f);
  EXPECT_FLOAT_EQ(bar->saturation(), 0.5f);
  EXPECT_FLOAT_EQ(bar->lightness(), 0.75f);
  NitroAdditionalWidget* nitro = GameWidgetsFactory::getAsNitroAdditionalWidget(child("NitroAdditionalWidget"));
  ASSERT_NE(nitro, nullptr);
  nitro->setColor(0x80112233);
  nitro->setLowLevel(0.25f);
  nitro->setHighLevel(0.75f);
  EXPECT_EQ(nitro->color(), 0x80112233u);
  EXPECT_FLOAT_EQ(nitro->lowLevel(), 0.25f);
  EXPECT_FLOAT_EQ(nitro->highLevel(), 0.75f);
  // No "textureName": an empty handle.
  EXPECT_TRUE(nitro->texture().isEmpty());
}

// Sound-event widgets, with the sound manager and, when a test asks, the
// engine over the silent device.
class SoundEventWidgetTest : public GameWidgetsTest {
 protected:
  void SetUp() override {
    GameWidgetsTest::SetUp();
    ASSERT_TRUE(ornp::createTimerCollection());
    ASSERT_TRUE(game_sound::SoundManager::create());
  }
  void TearDown() override {
    game_sound::SoundManager::get()->OnUnloadMap();
    if (sound::isEngineCreated()) sound::destroyEngine();
    sound::destroySystem();
    game_sound::SoundManager::destroy();
    ornp::destroyTimerCollection();
    GameWidgetsTest::TearDown();
  }
  void startEngine() {
    ASSERT_TRUE(sound::createSystem(game_sound::SoundManager::hostPool(), sound::kSilentDevice));
    ASSERT_TRUE(sound::SoundEngine::create(game_sound::SoundManager::kEmitterSlots));
  }
  WidgetSignalRecord fire(const char* receiver) {
    return WidgetSignalRecord::make(wstFireEvent, 0, "Menu\\Button", receiver, "");
  }
  static std::uint32_t freeEmitters() { return sound::countFreeEmitters(); }
};

TEST_F(SoundEventWidgetTest, WithoutASoundEngineItsFireEventIsHandledAndPlaysNothing) {
  WidgetProto* horn = add(&root_, "SoundEvent", "Horn");
  ASSERT_TRUE(horn->addProperty(new PropertyString("EventName", "horn")));
  ASSERT_NE(build(), nullptr);
  EXPECT_TRUE(tree_->handleSignal(fire("Menu\\Horn")));
  EXPECT_FALSE(sound::isEngineCreated());
}

TEST_F(SoundEventWidgetTest, WithTheSilentDeviceItsFireEventPostsTheEvent) {
  ASSERT_NO_FATAL_FAILURE(startEngine());
  WidgetProto* horn = add(&root_, "SoundEvent", "Horn");
  ASSERT_TRUE(horn->addProperty(new PropertyString("EventName", "horn")));
  add(&root_, "SoundEvent", "Mute");  // no "EventName"
  ASSERT_NE(build(), nullptr);
  const std::uint32_t before = freeEmitters();
  EXPECT_TRUE(tree_->handleSignal(fire("Menu\\Mute")));
  EXPECT_EQ(freeEmitters(), before);
  // The manager's emitter is made for the first event it posts.
  EXPECT_TRUE(tree_->handleSignal(fire("Menu\\Horn")));
  EXPECT_EQ(freeEmitters(), before - 1);
}

TEST_F(SoundEventWidgetTest, OtherSignalsGoToTheBase) {
  ASSERT_NO_FATAL_FAILURE(startEngine());
  WidgetProto* horn = add(&root_, "SoundEvent", "Horn");
  ASSERT_TRUE(horn->addProperty(new PropertyString("EventName", "horn")));
  ASSERT_NE(build(), nullptr);
  auto* widget = dynamic_cast<GameSoundEventWidget*>(child("Horn"));
  ASSERT_NE(widget, nullptr);
  const std::uint32_t before = freeEmitters();
  EXPECT_FALSE(widget->handleSignal(fire("Menu\\Other")));
  EXPECT_TRUE(widget->handleSignal(WidgetSignalRecord::make(wstHide, 0, "", "Menu\\Horn", "")));
  EXPECT_FALSE(widget->isVisible());
  EXPECT_EQ(freeEmitters(), before);
}

TEST_F(SoundEventWidgetTest, TheEventNameOutlivesAReloadOfTheProperties) {
  WidgetProto* horn = add(&root_, "SoundEvent", "Horn");
  ASSERT_TRUE(horn->addProperty(new PropertyString("EventName", "horn")));
  ASSERT_NE(build(), nullptr);
  auto* widget = dynamic_cast<GameSoundEventWidget*>(child("Horn"));
  ASSERT_NE(widget, nullptr);
  horn->clearReadLists();
  ASSERT_TRUE(horn->addProperty(new PropertyString("EventName", "siren")));
  EXPECT_EQ(widget->eventName(), "horn");
}

// The click provider over an offscreen main window of 320 x 180 pixels.
class ClickProviderTest : public GameWidgetsTest {
 protected:
  static constexpr int kWidth = 320, kHeight = 180;
  void SetUp() override {
    GameWidgetsTest::SetUp();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(platform::window::createMainWindow("click test", kWidth, kHeight)) << platform::window::errorText();
    // The root has no extent of its own, so only its children are hit.
    // A button in the root's right half, whose child sits in the button's lower half.
    button_ = add(&root_, "QPushButton", "Play");
    button_->geometry = {640, 0, 640, 720, 0.5f, 0.0f, 1.0f, 1.0f, 0.5f, 1.0f, 0};
    inner_ = add(button_, "QLabel", "Inner");
    inner_->geometry = {0, 360, 640, 360, 0.0f, 0.5f, 0.5f, 1.0f, 0.5f, 0.5f, 0};
    ASSERT_NE(build(), nullptr);
    provider_ = std::make_unique<game::WidgetClickProvider>();
  }
  void TearDown() override {
    provider_.reset();
    GameWidgetsTest::TearDown();
    platform::window::destroyMainWindow();
    platform::window::shutdownVideo();
  }
  std::int32_t send(std::uint32_t message, int x, int y) {
    const std::int64_t lParam = (static_cast<std::int64_t>(y) & 0xFFFF) << 16 | (static_cast<std::int64_t>(x) & 0xFFFF);
    ornp::WindowResult result = 0;
    return ornp::getWndMessageCollection()->Dispatch({platform::window::mainWindow(), message, 0, lParam}, &result);
  }

  std::unique_ptr<game::WidgetClickProvider> provider_;
  WidgetProto* button_ = nullptr;
  WidgetProto* inner_ = nullptr;
};

TEST_F(ClickProviderTest, AMoveInsideAWidgetSendsItsFocusInOnce) {
  EXPECT_EQ(send(platform::window::WM_MOUSEMOVE, 240, 40), ornp::kWndNotHandled);
  send(platform::window::WM_MOUSEMOVE, 250, 50);
  std::vector<WidgetSignalRecord> focus = pending(wstFocusIn);
  ASSERT_EQ(focus.size(), 1u);
  EXPECT_STREQ(focus[0].sender, "Menu\\Play");
  EXPECT_STREQ(focus[0].receiver, "");
  EXPECT_TRUE(child("Play")->mouseOver);
  // Out and in again: once more.
  send(platform::window::WM_MOUSEMOVE, 40, 40);
  EXPECT_FALSE(child("Play")->mouseOver);
  send(platform::window::WM_MOUSEMOVE, 240, 40);
  EXPECT_EQ(pending(wstFocusIn).size(), 2u);
}

TEST_F(ClickProviderTest, AChildIsTestedFirstInItsParentsOffset) {
  // (0.875, 0.75): inside the button and, offset by the button's corner, inside its child.
  send(platform::window::WM_MOUSEMOVE, 280, 135);
  std::vector<WidgetSignalRecord> focus = pending(wstFocusIn);
  ASSERT_EQ(focus.size(), 2u);
  EXPECT_STREQ(focus[0].sender, "Menu\\Inner");
  EXPECT_STREQ(focus[1].sender, "Menu\\Play");
  // Edges are outside.
  provider_.reset();
  provider_ = std::make_unique<game::WidgetClickProvider>();
  child("Play")->mouseOver = false;
  child("Inner")->mouseOver = false;
  send(platform::window::WM_MOUSEMOVE, 160, 40);
  EXPECT_FALSE(child("Play")->mouseOver);
}

TEST_F(ClickProviderTest, APressCallsTheHubWithAClickOfTheWidget) {
  send(platform::window::WM_LBUTTONDOWN, 240, 40);
  send(platform::window::WM_LBUTTONDOWN, 240, 40);
  send(platform::window::WM_LBUTTONUP, 240, 40);
  send(platform::window::WM_RBUTTONDOWN, 240, 40);
  const guitest::SignalEvent click{wstClicked, "Menu\\Play", "", "0"};
  EXPECT_EQ(hub.events, (std::vector<guitest::SignalEvent>{click, click}));
  EXPECT_TRUE(pending(wstFocusIn).empty());
  // A press outside every widget reaches nobody.
  hub.events.clear();
  send(platform::window::WM_LBUTTONDOWN, 40, 40);
  EXPECT_TRUE(hub.events.empty());
}

TEST_F(ClickProviderTest, HiddenWidgetsAndTheirChildrenAreSkipped) {
  child("Play")->setVisible(false);
  send(platform::window::WM_LBUTTONDOWN, 280, 135);
  EXPECT_TRUE(hub.events.empty());
}

TEST_F(ClickProviderTest, TheClientSizeIsStoredOnceAndCoordinatesAreSigned) {
  EXPECT_EQ(provider_->clientWidth(), 0u);
  send(platform::window::WM_MOUSEMOVE, 160, 90);
  EXPECT_EQ(provider_->clientWidth(), static_cast<std::uint32_t>(kWidth));
  EXPECT_EQ(provider_->clientHeight(), static_cast<std::uint32_t>(kHeight));
  EXPECT_FLOAT_EQ(provider_->lastX(), 0.5f);
  EXPECT_FLOAT_EQ(provider_->lastY(), 0.5f);
  platform::window::resizeMainWindow(640, 360);
  send(platform::window::WM_MOUSEMOVE, -32, 90);
  EXPECT_EQ(provider_->clientWidth(), static_cast<std::uint32_t>(kWidth));
  EXPECT_FLOAT_EQ(provider_->lastX(), -0.1f);
  // Other messages are not read at all.
  send(platform::window::WM_KEYDOWN, 0, 0);
  EXPECT_FLOAT_EQ(provider_->lastX(), -0.1f);
}

TEST(ClickProviderWithoutWindow, IgnoresMessagesItCannotNormalise) {
  ASSERT_TRUE(ornp::createWndMessageCollection());
  {
    game::WidgetClickProvider provider;
    ornp::WindowResult result = 0;
    EXPECT_EQ(ornp::getWndMessageCollection()->Dispatch({0, platform::window::WM_MOUSEMOVE, 0, 0x00100010}, &result),
              ornp::kWndNotHandled);
    EXPECT_EQ(provider.clientWidth(), 0u);
    EXPECT_FLOAT_EQ(provider.lastX(), 0.0f);
  }
  ornp::destroyWndMessageCollection();
}

}  // namespace
