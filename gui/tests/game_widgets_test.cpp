// The game's widget kinds through the factory's game hook, the scripts'
// casts and sound-event widgets over the sound front's silent device.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ornp/hdl_timer.h"
#include "gui/tests/game_widgets_fixture.h"
#include "gui/widget/game/game_sound_event_widget.h"
#include "gui/widget/game/game_widgets_factory.h"
#include "gui/widget/game/hsl_bar_widget.h"
#include "gui/widget/game/nitro_additional_widget.h"
#include "gui/widget/picture_widget.h"
#include "gui/widget/text_widget.h"
#include "gui/widget/widget_factory.h"
#include "gui/widget/widget_proto.h"
#include "gui/widget/widget_signal.h"
#include "sound/game_sound/sound_manager.h"
#include "sound/sound_engine.h"
#include "sound/system.h"

namespace {

using namespace widget::gui;

using gamewidgetstest::GameWidgetsTest;
using gamewidgetstest::copy;

TEST_F(GameWidgetsTest, TheHookTestsTheNameThenTheClassAndTheFirstMatchWins) {
  // A name matches on a part of it: "CarHSLWidgetH" has text before the key and "HSLWidgetS1" has
  // text after it. The last row holds a bar key and the nitro key together and still becomes a
  // bar, so the bar keys win over the nitro one.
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
  // "Horn" matches no name key, so here the class decides.
  add(&root_, "GameSoundEventWidget", "Horn");
  add(&root_, "QLabel", "hslwidgeth");     // letter case counts
  add(&root_, "QLabel", "HSLWidget");      // no mode letter
  add(&root_, "soundevent", "Quiet");      // letter case counts for classes too
  ASSERT_NE(build(), nullptr);
  for (const Case& c : bars) {
    // dynamic_cast of null is null, so the assertion below catches both a child that was not built
    // and one of the wrong kind.
    auto* bar = dynamic_cast<HslBarWidget*>(child(c.name));
    ASSERT_NE(bar, nullptr) << c.name;
    EXPECT_EQ(bar->mode(), c.mode) << c.name;
    // The id is 0 even for the row whose class is "SoundEvent": once the name has matched, the
    // class leaves no trace on the widget.
    EXPECT_EQ(bar->getClass(), 0) << c.name;
    EXPECT_FLOAT_EQ(bar->hue(), 0.0f);
    EXPECT_FLOAT_EQ(bar->saturation(), 1.0f);
    EXPECT_FLOAT_EQ(bar->lightness(), 0.5f);
  }
  auto* nitro = dynamic_cast<NitroAdditionalWidget*>(child("NitroAdditionalWidget2"));
  ASSERT_NE(nitro, nullptr);
  // The default is white with alpha 0xAA, 170 of 255 or two thirds, and the levels below span the
  // full range from 0 to 1.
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
  // The hook must go before build(), which is when it is consulted. SetUp stores it again for the
  // next test, so clearing it here does not carry over.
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
  // Comparing pointers shows that the cast hands back the very widget it was given.
  EXPECT_EQ(GameWidgetsFactory::getAsHslBarWidget(hue), hue);
  EXPECT_EQ(GameWidgetsFactory::getAsNitroAdditionalWidget(hue), nullptr);
  // The name alone is not enough: this child was built as a label, so the cast gives null.
  EXPECT_EQ(GameWidgetsFactory::getAsHslBarWidget(child("HSLWidgetX")), nullptr);
  Widget* nitro = child("NitroAdditionalWidget");
  EXPECT_EQ(GameWidgetsFactory::getAsNitroAdditionalWidget(nitro), nitro);
  EXPECT_EQ(GameWidgetsFactory::getAsHslBarWidget(nitro), nullptr);
  // "Nitro" at the front is only part of the nitro key, so the bar key in the rest of the name
  // decides.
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
  // Three different values, none equal to its field's default of 0, 1 or 0.5, so a swapped or
  // ignored argument shows up.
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
  // The manager is created here but the engine is not, so a test can run without one.
  // startEngine() needs the manager first, since the sound system takes its host pool.
  void SetUp() override {
    GameWidgetsTest::SetUp();
    ASSERT_TRUE(ornp::createTimerCollection());
    ASSERT_TRUE(game_sound::SoundManager::create());
  }
  // The map is unloaded while a started engine still exists. The engine goes before the system,
  // and the manager after both because its pool was given to the system. The engine check covers
  // tests that never called startEngine().
  void TearDown() override {
    game_sound::SoundManager::get()->OnUnloadMap();
    if (sound::isEngineCreated()) sound::destroyEngine();
    sound::destroySystem();
    game_sound::SoundManager::destroy();
    ornp::destroyTimerCollection();
    GameWidgetsTest::TearDown();
  }
  // A failed ASSERT leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
  // stop the test as well.
  void startEngine() {
    ASSERT_TRUE(sound::createSystem(game_sound::SoundManager::hostPool(), sound::kSilentDevice));
    ASSERT_TRUE(sound::SoundEngine::create(game_sound::SoundManager::kEmitterSlots));
  }
  // The receiver is a path from the root, such as Menu\Horn, with the backslash doubled for C++.
  WidgetSignalRecord fire(const char* receiver) {
    return WidgetSignalRecord::make(wstFireEvent, 0, "Menu\\Button", receiver, "");
  }
  // Tests compare this count before and after a signal: one fewer means an emitter was taken.
  static std::uint32_t freeEmitters() { return sound::countFreeEmitters(); }
};

TEST_F(SoundEventWidgetTest, WithoutASoundEngineItsFireEventIsHandledAndPlaysNothing) {
  WidgetProto* horn = add(&root_, "SoundEvent", "Horn");
  ASSERT_TRUE(horn->addProperty(new PropertyString("EventName", "horn")));
  ASSERT_NE(build(), nullptr);
  // The signal enters at the root and is passed down to the child named by the path. It counts as
  // handled even though no sound can play.
  EXPECT_TRUE(tree_->handleSignal(fire("Menu\\Horn")));
  EXPECT_FALSE(sound::isEngineCreated());
}

TEST_F(SoundEventWidgetTest, WithTheSilentDeviceItsFireEventPostsTheEvent) {
  ASSERT_NO_FATAL_FAILURE(startEngine());
  WidgetProto* horn = add(&root_, "SoundEvent", "Horn");
  ASSERT_TRUE(horn->addProperty(new PropertyString("EventName", "horn")));
  add(&root_, "SoundEvent", "Mute");  // no "EventName"
  ASSERT_NE(build(), nullptr);
  // Read after build(), so any later change comes from the signals alone.
  const std::uint32_t before = freeEmitters();
  // A widget with no event name still reports the signal as handled but takes no emitter.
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
  // Called on the widget itself rather than the tree, so the false result is its own answer to a
  // path that names another widget.
  EXPECT_FALSE(widget->handleSignal(fire("Menu\\Other")));
  // A hide signal sent to its own path is handled and clears its visibility, and the emitter count
  // below shows that no event was posted.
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
  // Dropping the proto's properties and adding "siren" changes the source after the widget was
  // built. The widget still answers "horn", so it must not depend on the proto's list for the name
  // once built.
  horn->clearReadLists();
  ASSERT_TRUE(horn->addProperty(new PropertyString("EventName", "siren")));
  EXPECT_EQ(widget->eventName(), "horn");
}

}  // namespace
