// The small widget kinds through their public operations: navigation from
// SDL events of the offscreen driver and virtual game controllers, Lua event
// hooks, texts looked up in an mktbl language table and the text input's
// edit buffer.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/game/gprj/language_io.h"
#include "app/orn/signal_event_handler.h"
#include "app/ornp/hdl_cmd_manager.h"
#include "app/vel/command_line.h"
#include "app/vels/options.h"
#include "fs/drives/system.h"
#include "fs/tests/temp_dir.h"
#include "gui/txtparam/widget_text.h"
#include "gui/widget/lua_event_widget.h"
#include "gui/widget/navigation_widget.h"
#include "gui/widget/text_input_widget.h"
#include "gui/widget/text_widget.h"
#include "gui/widget/widget_factory.h"
#include "gui/widget/widget_input.h"
#include "gui/widget/widget_proto.h"
#include "gui/widget/widget_signal.h"
#include "input/inp/device_joystick.h"
#include "input/inp/device_list.h"
#include "input/tests/sdl_fixture.h"
#include "platform/input/input.h"
#include "tools/stringtable/tests/table_fixture.h"

namespace {

using namespace widget::gui;

char* copy(const char* text) {
  char* field = nullptr;
  WidgetProto::setString(field, text);
  return field;
}

struct LuaEvent {
  std::string sender, receiver, data;
  bool operator==(const LuaEvent&) const = default;
};

// Copies the three strings at once, so they can be compared after the call that delivered them.
// Null is not allowed here, because std::string cannot be built from it.
class RecordingHandler : public SignalEventHandler {
 public:
  void onWidgetLuaEvent(const char* sender, const char* receiver, const char* data) override {
    events.push_back({sender, receiver, data});
  }
  std::vector<LuaEvent> events;
};

// A root "Menu" whose children the tests add; the widget singletons of the
// start-up around it.
class Widgets {
 public:
  Widgets() {
    EXPECT_TRUE(WidgetInput::create() && WidgetFactory::create() && WidgetSignal::create());
    root.className = copy("QMainWindow");
    root.name = copy("Menu");
  }
  // The widgets go before the factory that destroys them, then the singletons in reverse order.
  // The member root is destroyed after this body, so the prototypes outlive their widgets. A test
  // that destroys the tree itself must set tree to null, or it would be destroyed twice here.
  ~Widgets() {
    if (tree) WidgetFactory::get()->Destroy(tree);
    WidgetSignal::destroy();
    WidgetFactory::destroy();
    WidgetInput::destroy();
  }
  // Has to come before build, which makes the widgets from the prototypes present at that moment.
  WidgetProto* add(const char* className, const char* name) {
    WidgetProto* proto = root.addEmptyChild();
    proto->className = copy(className);
    proto->name = copy(name);
    return proto;
  }
  // Overwrites tree without destroying an earlier one; whoever builds twice destroys the first
  // tree beforehand.
  Widget* build() {
    tree = WidgetFactory::get()->build(&root);
    return tree;
  }
  // Needs a built tree. The result is null both for an unknown name and for a widget of another
  // type, so the tests assert on it before use.
  template <typename T>
  T* child(const char* name) {
    return dynamic_cast<T*>(tree->getChildByName(name));
  }
  // The ids of the pending signals, then the queue emptied.
  static std::vector<std::int32_t> take() {
    WidgetSignal* signals = WidgetSignal::get();
    std::vector<std::int32_t> ids;
    for (std::int32_t i = 0; i < signals->pending(); ++i) ids.push_back(signals->at(i).id);
    // The ids are copied first because this tick empties the queue. Tests also call take just to
    // drop signals left by a change of focus or visibility.
    signals->OnTimer(0.0f);
    return ids;
  }

  WidgetProto root;
  Widget* tree = nullptr;
};

// Navigation

struct Extended {
  int binding, device;
  bool operator==(const Extended&) const = default;
};

// Keeps the binding and device index and ignores the widget, since each test that uses it has a
// single navigation widget.
class ExtendedRecorder : public NavigationWidget::ExtendedEventsHandler {
 public:
  void onNavigationWidgetExtendedEvent(NavigationWidget*, int binding, int device) override {
    seen.push_back({binding, device});
  }
  std::vector<Extended> seen;
};

class NavigationTest : public inp::testing::SdlInput {
 protected:
  void SetUp() override {
    SdlInput::SetUp();
    widgets_ = std::make_unique<Widgets>();
  }
  void TearDown() override {
    // The widgets go before the input fixture they were set up on.
    widgets_.reset();
    SdlInput::TearDown();
  }

  // The device list is started before the widget is built, because the widget counts its devices
  // at construction. Pads that should have an index must therefore be attached before this call.
  // An interval of 0 means one signal per press, without repeats.
  NavigationWidget* build(float delay = 0.0f, float interval = 0.0f, std::int32_t enter = KEY_START) {
    list_ = start();
    WidgetProto* proto = widgets_->add("Navigation", "Nav");
    proto->navigationKeys.enterKey = enter;
    proto->navigationKeys.autorepeatStartTime = delay;
    proto->navigationKeys.autorepeatTime = interval;
    widgets_->build();
    return widgets_->child<NavigationWidget>("Nav");
  }
  // One frame: the devices read, then the widget's tick; the signals it sent.
  std::vector<std::int32_t> frame(NavigationWidget* nav, float dt = 0.1f) {
    // The widget sees key and button changes through the list, so a tick without this update would
    // work on the state of the previous frame.
    list_->update();
    nav->OnTimer(dt);
    return Widgets::take();
  }
    // Plain sticks: buttons are channels 1 to 12, the hat 47 to 50.
  SDL_Joystick* pad() { return attach(SDL_JOYSTICK_TYPE_UNKNOWN, 8, 12, 1); }

  using Ids = std::vector<std::int32_t>;
  std::unique_ptr<Widgets> widgets_;
  inp::DeviceList* list_ = nullptr;
};

TEST_F(NavigationTest, SilentWhileUnfocusedDisabledOrUnderAHiddenAncestor) {
  NavigationWidget* nav = build();
  ASSERT_NE(nav, nullptr);
  EXPECT_EQ(nav->getClass(), 0);
  EXPECT_EQ(nav->getAsNavigationWidget(), nav);
  pushKey(SDL_SCANCODE_LEFT, true);
  EXPECT_EQ(frame(nav), Ids{});
  // Held while it gains focus: the press is over, nothing fires.
  nav->setFocused(true);
  Widgets::take();
  EXPECT_EQ(frame(nav), Ids{});
  pushKey(SDL_SCANCODE_LEFT, false);
  // The release gets a frame of its own, so that the next part starts with no key down.
  frame(nav);

  nav->setEnabled(false);
  pushKey(SDL_SCANCODE_UP, true);
  EXPECT_EQ(frame(nav), Ids{});
  pushKey(SDL_SCANCODE_UP, false);
  frame(nav);
  nav->setEnabled(true);

  // Hides the root while the widget itself stays focused and enabled, so the silence can come just
  // from the ancestor.
  widgets_->tree->setVisible(false);
  pushKey(SDL_SCANCODE_DOWN, true);
  EXPECT_EQ(frame(nav), Ids{});
  pushKey(SDL_SCANCODE_DOWN, false);
  frame(nav);
  widgets_->tree->setVisible(true);
  Widgets::take();

  pushKey(SDL_SCANCODE_RIGHT, true);
  EXPECT_EQ(frame(nav), Ids{wstNavRightPressed});
  // The key is still down, but with an interval of 0 a held key sends nothing more.
  EXPECT_EQ(frame(nav), Ids{});
}

TEST_F(NavigationTest, AutoRepeatFiresAtThePressAfterTheDelayAndEveryInterval) {
  // Steps of 1/64 s add up exactly; the delay and interval do not, so a
  // firing may land one step late.
  constexpr float kStep = 1.0f / 64;
  struct Case {
    float start, interval;
    std::vector<float> times;  // the press at 0
  };
  // The first repeat comes after the delay plus one interval: 0.4 + 0.1 = 0.5. The 64 frames run
  // from 0 to 63/64 = 0.984 s, so the firing due at 1.0 is outside the window and five repeats are
  // expected.
  const Case cases[] = {{0.0f, 0.0f, {0.0f}}, {0.4f, 0.1f, {0.0f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f}}};
  for (const Case& c : cases) {
    NavigationWidget* nav = build(c.start, c.interval);
    ASSERT_NE(nav, nullptr);
    nav->setFocused(true);
    Widgets::take();
    pushKey(SDL_SCANCODE_DOWN, true);
    std::vector<float> fired;
    // Frame f counts as time f / 64, so a press seen by the first frame has time 0. The repeat due
    // at 0.6 falls between frames 38 (0.594) and 39 (0.609) and is seen at 39.
    for (int f = 0; f < 64; ++f)
      for (std::int32_t id : frame(nav, kStep))
        if (id == wstNavDownPressed) fired.push_back(static_cast<float>(f) * kStep);
    // Stops here on a wrong count, since the loop below uses the index of fired for c.times as
    // well.
    ASSERT_EQ(fired.size(), c.times.size()) << c.start;
    for (std::size_t i = 0; i < fired.size(); ++i) {
      EXPECT_GE(fired[i], c.times[i] - 0.0001f) << i;
      EXPECT_LE(fired[i], c.times[i] + kStep) << i;
    }
    pushKey(SDL_SCANCODE_DOWN, false);
    frame(nav);
    // Takes everything down for the next case, widgets before the prototypes they came from. The
    // tree is set to null so the destructor of Widgets skips it, and the child list is cleared
    // because its pointers are deleted. The input system goes last, so that build can start a new
    // one.
    WidgetFactory::get()->Destroy(widgets_->tree);
    widgets_->tree = nullptr;
    for (WidgetProto* child : widgets_->root.children) delete child;
    widgets_->root.children.clear();
    inp::InputSystem::destroy();
  }
}

TEST_F(NavigationTest, StartIsReturnKeypadEnterAndPadButtonTen) {
  SDL_Joystick* j = pad();
  NavigationWidget* nav = build();
  ASSERT_NE(nav, nullptr);
  nav->setFocused(true);
  Widgets::take();
  for (SDL_Scancode key : {SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER}) {
    pushKey(key, true);
    EXPECT_EQ(frame(nav), Ids{wstNavEnterPressed}) << key;
    pushKey(key, false);
    EXPECT_EQ(frame(nav), Ids{});
  }
  // SDL counts buttons from 0, so index 9 is the tenth button.
  SDL_JoystickSetVirtualButton(j, 9, 1);
  EXPECT_EQ(frame(nav), Ids{wstNavEnterPressed});
  SDL_JoystickSetVirtualButton(j, 9, 0);
  frame(nav);
  // The escape key by default is pad channel 2 and the keyboard's Escape.
  SDL_JoystickSetVirtualButton(j, 1, 1);
  EXPECT_EQ(frame(nav), Ids{wstNavEscPressed});
  // The pad button is still held. The keyboard's own press is announced all the same, because a
  // held source does not mask another one.
  pushKey(SDL_SCANCODE_ESCAPE, true);
  EXPECT_EQ(frame(nav), Ids{wstNavEscPressed});
}

TEST_F(NavigationTest, PadsPresentAtConstructionReportTheirIndexALaterPadOnlyTheCombinedEvent) {
  SDL_Joystick* first = pad();
  SDL_Joystick* second = pad();
  NavigationWidget* nav = build();
  ASSERT_NE(nav, nullptr);
  ExtendedRecorder recorder;
  nav->setExtendedEventsHandler(&recorder);
  nav->setFocused(true);
  Widgets::take();
  // Indices of the widget's bindings, as passed to binding() and reported to the extended handler.
  constexpr int kPadLeft = 6, kPadUp = 8, kKeyboardUp = 2;
  // Both pads were attached before build, so the pad binding has two devices; the keyboard binding
  // has one.
  EXPECT_EQ(nav->binding(kPadLeft)->deviceCount, 2);
  EXPECT_EQ(nav->binding(kKeyboardUp)->deviceCount, 1);

  SDL_JoystickSetVirtualHat(second, 0, SDL_HAT_LEFT);
  EXPECT_EQ(frame(nav), Ids{wstNavLeftPressed});
  // Device indices count from 0, so the second pad reports 1.
  EXPECT_EQ(recorder.seen, (std::vector<Extended>{{kPadLeft, 1}}));
  SDL_JoystickSetVirtualHat(second, 0, SDL_HAT_CENTERED);
  frame(nav);

  // Keyboard and pad in one frame: a signal each.
  recorder.seen.clear();
  SDL_JoystickSetVirtualHat(first, 0, SDL_HAT_UP);
  pushKey(SDL_SCANCODE_UP, true);
  EXPECT_EQ(frame(nav), (Ids{wstNavUpPressed, wstNavUpPressed}));
  // The order follows the bindings, not the input: the keyboard's binding 2 comes before the pad's
  // binding 8, although the hat was moved first.
  EXPECT_EQ(recorder.seen, (std::vector<Extended>{{kKeyboardUp, 0}, {kPadUp, 0}}));
  SDL_JoystickSetVirtualHat(first, 0, SDL_HAT_CENTERED);
  pushKey(SDL_SCANCODE_UP, false);
  frame(nav);

  int index = -1;
  attach(SDL_JOYSTICK_TYPE_UNKNOWN, 8, 12, 1, &index);
  SDL_Joystick* late = opened_.back();
  // Attaching the stick to SDL does not by itself put it in the running list here, so the device
  // is created, added and acquired by hand.
  auto* device = new inp::DeviceJoystick(list_, platform::input::openJoystick(index));
  ASSERT_TRUE(list_->addDevice(device));
  device->setAcquired(true);
  list_->setEnabledDevice(-1);
  recorder.seen.clear();
  SDL_JoystickSetVirtualHat(late, 0, SDL_HAT_LEFT);
  EXPECT_EQ(frame(nav), Ids{wstNavLeftPressed});
  // The press still arrives as a signal, but the widget has no index for a pad added after its
  // construction, so the extended handler hears nothing.
  EXPECT_EQ(recorder.seen, std::vector<Extended>{});
}

// Lua events

TEST(LuaEventWidget, HandsItsFireEventToTheHandlerAndPassesOthersOn) {
  Widgets widgets;
  widgets.add("LuaEvent", "Hook");
  widgets.add("QWidget", "Other");
  Widget* tree = widgets.build();
  ASSERT_NE(tree, nullptr);
  auto* hook = widgets.child<LuaEventWidget>("Hook");
  ASSERT_NE(hook, nullptr);
  EXPECT_EQ(hook->getClass(), 17);
  // Builds the event by hand. The tree has no widget called Button; the sender is just text handed
  // through to the handler.
  auto fire = [](const char* receiver) {
    return WidgetSignalRecord::make(wstFireEvent, 0, "Menu\\Button", receiver, "go");
  };
  // No handler: refused, and nothing else happens.
  EXPECT_FALSE(hook->handleSignal(fire("Menu\\Hook")));

  RecordingHandler handler;
  WidgetSignal::get()->setSignalEventHandler(&handler);
  EXPECT_TRUE(hook->handleSignal(fire("Menu\\Hook")));
  EXPECT_EQ(handler.events, (std::vector<LuaEvent>{{"Menu\\Button", "Menu\\Hook", "go"}}));
  // Addressed to another widget, the base passes it on.
  EXPECT_FALSE(hook->handleSignal(fire("Menu\\Other")));
  EXPECT_TRUE(tree->handleSignal(fire("Menu\\Other")));
  EXPECT_EQ(handler.events.size(), 1u);
  // Lua event and navigation widgets are addressable.
  EXPECT_EQ(WidgetFactory::get()->findByPath("Menu\\Hook"), hook);
  EXPECT_EQ(WidgetFactory::get()->activeWidgets().count(), 2u);
  // The handler is declared after widgets and so is destroyed first. Unset here, it leaves no
  // dangling pointer for the teardown of the signal singleton.
  WidgetSignal::get()->setSignalEventHandler(nullptr);
}

// Texts

class TextTest : public ::testing::Test {
 protected:
  // The table file is written before the drives are mounted and the language loaded, and the
  // widgets come last because their texts are looked up in that language.
  void SetUp() override {
    ASSERT_TRUE(ornp::createCmdManagerCollection());
    ASSERT_TRUE(vels::createRegistry());
    std::vector<std::uint8_t> bytes =
        tabletest::build("\"menu.start\"\tD\xC3\xA9marrer\n\"hud.lap\"\tLap %1% of %2%\n\"two\"\t2\n\"three\"\t3\n",
                         tabletest::named(u"English"));
    // Built from iterators, so zero bytes in the table do not cut the string short.
    program_.write("language/english/common.tbl", std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(fs::System::Create(false));
    const char* roots[] = {program_.path().c_str()};
    fs::System::MountDrives(std::span<const char* const>(roots, 1));
    vel::COMMAND_LINE commandLine("brakkon2");
    ASSERT_TRUE(gprj::LANGUAGE_IO::CreateDefTable(&commandLine, program_.path().c_str()));
    ASSERT_TRUE(gprj::LANGUAGE_IO::loadLanguage());
    widgets_ = std::make_unique<Widgets>();
  }
  // Undoes SetUp from the end: widgets, language, file system, option registry, command managers.
  void TearDown() override {
    widgets_.reset();
    gprj::LANGUAGE_IO::destroyInstance();
    fs::System::Destroy();
    vels::destroyRegistry();
    ornp::destroyCmdManagerCollection();
  }

  // The key is in the prototype before the build, so the widget starts with its text already
  // looked up. The tests call this once each, as a second call would replace the tree without
  // destroying it.
  template <typename T>
  T* make(const char* className, const char* key) {
    WidgetProto* proto = widgets_->add(className, "Text");
    proto->text.text = copy(key);
    widgets_->build();
    return widgets_->child<T>("Text");
  }

  TempDir program_;
  std::unique_ptr<Widgets> widgets_;
};

TEST_F(TextTest, AKeyShowsItsTranslationAndNullKeepsTheShownText) {
  auto* text = make<TextWidget>("QLabel", "menu.start");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->getClass(), 3);
  EXPECT_EQ(std::u16string(text->getWideText()), u"D\u00E9marrer");
  // getText gives back the key, while getCurrentText gives the shown translation as UTF-8.
  EXPECT_STREQ(text->getText(), "menu.start");
  EXPECT_STREQ(text->getCurrentText(), "D\xC3\xA9marrer");

  text->setText(nullptr);
  EXPECT_STREQ(text->getCurrentText(), "D\xC3\xA9marrer");
  text->setWText(nullptr);
  EXPECT_STREQ(text->getCurrentText(), "D\xC3\xA9marrer");

  // A key the table lacks is shown itself, read leniently.
  text->setText("no.such\xE2\x82 key");
  EXPECT_EQ(std::u16string(text->getWideText()), u"no.such\uFFFD\uFFFD key");
  EXPECT_STREQ(text->getCurrentText(), "no.such\xEF\xBF\xBD\xEF\xBF\xBD key");
  // D800 is half of a surrogate pair without its partner. It stays a single unit and turns into
  // one U+FFFD in the UTF-8 form.
  text->setWText(u"\xD800!");
  EXPECT_STREQ(text->getCurrentText(), "\xEF\xBF\xBD!");
}

TEST_F(TextTest, ParametersFillTheTranslationOnATextWidget) {
  auto* text = make<TextWidget>("QLabel", "menu.start");
  ASSERT_NE(text, nullptr);
  // The parameters are keys too: "two" and "three" are looked up as 2 and 3 before they fill the
  // markers.
  txtparam::setTextWithParams(text, "hud.lap", "two", "three");
  EXPECT_STREQ(text->getCurrentText(), "Lap 2 of 3");
  // Here the first parameter is a key and the second is finished text, so 7 goes in without a
  // lookup.
  txtparam::setText2Params(text, "hud.lap", "three", u"7");
  EXPECT_STREQ(text->getCurrentText(), "Lap 3 of 7");
  // A marker without its parameter formats to nothing: the shown text stays.
  txtparam::setTextWithParams(text, "hud.lap", "two");
  EXPECT_STREQ(text->getCurrentText(), "Lap 3 of 7");
  txtparam::setWidgetText(text, u"Ready");
  EXPECT_STREQ(text->getCurrentText(), "Ready");
  // Null text, a null widget and a widget that shows no text are each ignored, which the check
  // after these calls confirms.
  txtparam::setWidgetText(text, nullptr);
  txtparam::setWidgetText(nullptr, u"x");
  txtparam::setWidgetText(widgets_->tree, u"x");  // no text widget: left alone
  EXPECT_STREQ(text->getCurrentText(), "Ready");
}

TEST_F(TextTest, TheTextInputCollectsUnitsAndKeepsUtf8InItsPrototype) {
  auto* input = make<TextInputWidget>("QTextEdit", "menu.start");
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->getClass(), 7);
  EXPECT_EQ(input->getAsTextWidget(), input);
  // The translation is shown but is not part of the edit buffer, which starts empty.
  EXPECT_EQ(input->editLength(), 0);
  EXPECT_STREQ(input->getCurrentText(), "D\xC3\xA9marrer");
  WidgetProto* proto = input->getProto();
  // Calls the widget's handler directly, so no focus or keyboard state is needed.
  auto type = [input](char16_t c) {
    WidgetInputEvent e;
    e.type = WidgetInputEvent::kChar;
    e.character = c;
    input->onInputChar(e);
  };
  // Returns the text of each pending signal and checks its id on the way. The strings are copied
  // before the tick empties the queue.
  auto data = [] {
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < WidgetSignal::get()->pending(); ++i) {
      EXPECT_EQ(WidgetSignal::get()->at(i).id, wstInputChar);
      out.emplace_back(WidgetSignal::get()->at(i).data);
    }
    WidgetSignal::get()->OnTimer(0.0f);
    return out;
  };

  // Backspace when empty: still empty, still announced.
  type(TextInputWidget::kBackspace);
  EXPECT_EQ(input->editLength(), 0);
  EXPECT_EQ(data(), std::vector<std::string>{"\b"});
  type(u'h');
  type(u'\u00E9');
  EXPECT_STREQ(proto->text.text, "h\xC3\xA9");
  EXPECT_EQ(std::u16string(input->getEditText()), u"h\u00E9");
  // The qualified call picks the base class's getText, which now returns the typed text in place
  // of the key menu.start.
  EXPECT_STREQ(input->TextWidget::getText(), "h\xC3\xA9");
  // The signal carries the character U+00E9 as the single byte E9, whereas the prototype stores it
  // as the two UTF-8 bytes C3 A9.
  EXPECT_EQ(data(), (std::vector<std::string>{"h", "\xE9"}));
  // The shown text does not follow the typing.
  EXPECT_STREQ(input->getCurrentText(), "D\xC3\xA9marrer");

  // An unpaired surrogate ends the UTF-8 text before it.
  type(0xD800);
  type(u'x');
  // The buffer holds four units: h, U+00E9, the lone surrogate and x. The x is missing from the
  // UTF-8 text because conversion stops at the surrogate.
  EXPECT_EQ(input->editLength(), 4);
  EXPECT_STREQ(proto->text.text, "h\xC3\xA9");

  // setText puts the UTF-8 text itself into the edit buffer.
  input->setText("\xD0\x96zz");
  // D0 96 decodes to the one unit U+0416, so the four bytes make three units. No table lookup
  // takes place.
  EXPECT_EQ(std::u16string(input->getEditText()), u"\u0416zz");
  EXPECT_EQ(input->editLength(), 3);
  // Null empties the edit buffer, unlike the plain text widget, where null keeps the shown text.
  input->setText(nullptr);
  EXPECT_EQ(input->editLength(), 0);

  // Full at 1023 units: further characters are ignored but announced.
  for (int i = 0; i < 1023; ++i) type(u'a');
  data();
  type(u'b');
  type(u'c');
  EXPECT_EQ(input->editLength(), 1023);
  EXPECT_EQ(std::u16string(input->getEditText()), std::u16string(1023, u'a'));
  EXPECT_EQ(data(), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(std::string(proto->text.text), std::string(1023, 'a'));

  // The prototype's text is its own and outlives the widget.
  WidgetFactory::get()->Destroy(widgets_->tree);
  // Set to null so that the destructor of Widgets does not destroy the tree again. proto stays
  // valid because it belongs to root.
  widgets_->tree = nullptr;
  EXPECT_EQ(std::string(proto->text.text), std::string(1023, 'a'));
}

}  // namespace
