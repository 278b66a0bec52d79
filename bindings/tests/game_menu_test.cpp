// The main menu's script over the demo's own menu file: Down and Up between
// its entries as the navigation widgets' connections send them, with hidden
// entries passed over.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/orn/game_event_manager.h"
#include "bindings/tests/widget_fixture.h"
#include "gui/widget/widget_signal.h"

namespace bindingtest {
namespace {

using widget::gui::WidgetSignal;
using widget::gui::WidgetSignalRecord;

// Runs the real menu script and drives it by signals: press() emits a key record, deliver() passes
// it to the hub, and the script's handler moves the focus that focused() reads back.
class GameMenuTest : public WidgetBindingTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(orn::GameEventManager::create());
    ASSERT_TRUE(WidgetSignal::create());
    // Connected before the base SetUp and the menu script, so signals sent while widgets are
    // created already have a receiver.
    WidgetSignal::get()->setSignalEventHandler(orn::GameEventManager::get());
    WidgetBindingTest::SetUp();
    ASSERT_TRUE(run("main() game_code_init() mainMenu = require('ui.menu').start() MENU = mainMenu.root"));
    lua_getglobal(L(), "MENU");
    ASSERT_TRUE(lua::wrap::isBox(L(), -1));
    // Borrowed from the script's handle: the pointer must not be used once TearDown closes the
    // state.
    menu = static_cast<widget::gui::Widget*>(static_cast<lua::wrap::ObjectHandle*>(lua_touserdata(L(), -1))->object);
    lua_pop(L(), 1);
    // Its creation signals delivered.
    deliver();
  }
  void TearDown() override {
    // The script goes first, while the hub its handlers are listed in still exists.
    lua::system::shutdown();
    WidgetBindingTest::TearDown();
    WidgetSignal::destroy();
    orn::GameEventManager::destroy();
  }
  std::string menuUi() const override {
    std::ifstream file(MENU_UI);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // The menu comes from the script's start() in SetUp instead.
  bool buildMenu() const override { return false; }

  // Emitted signals wait for the timer; one step of a 60th of a second sends them on.
  static void deliver() { WidgetSignal::get()->OnTimer(1.0f / 60); }
  // A key of the entry's navigation widget, as the widget emits it.
  static void press(std::int32_t key, const std::string& entry) {
    // "Quit" gives MainMenu\QuitKeys, with a single backslash.
    std::string keys = "MainMenu\\" + entry + "Keys";
    WidgetSignal::get()->emit(WidgetSignalRecord::make(key, 0, keys.c_str(), "", ""));
    deliver();
  }
  void focus(const std::string& entry) {
    child(entry.c_str())->onFocusIn();
    deliver();
  }
  // The focused entries, in menu order.
  std::string focused() {
    // Lists every focused entry, so a focus left behind shows as "Race Quit" and fails the
    // comparison.
    std::string names;
    for (const char* name : kEntries)
      if (child(name)->isFocused()) names += names.empty() ? name : std::string(" ") + name;
    return names;
  }

  static constexpr const char* kEntries[] = {"Race", "VirusRun", "TwoPlayers", "Options", "Quit", "Online"};
};

TEST_F(GameMenuTest, OnlineIsHiddenWithoutALobby) {
  EXPECT_FALSE(child("Online")->isVisible());
  EXPECT_TRUE(child("Quit")->isVisible());
}

TEST_F(GameMenuTest, DownAndUpPassOverHiddenEntries) {
  struct Case {
    std::vector<const char*> hidden;  // besides Online
    const char* from;
    std::int32_t key;
    const char* to;
  };
  const std::int32_t down = widget::gui::wstNavDownPressed, up = widget::gui::wstNavUpPressed;
  // With Online hidden, Down on Quit has nowhere to go and stays there: the focus does not wrap
  // round to Race.
  const Case cases[] = {
      {{}, "Quit", down, "Quit"},
      {{}, "Quit", up, "Options"},
      {{}, "Race", down, "VirusRun"},
      {{"TwoPlayers"}, "VirusRun", down, "Options"},
      {{"TwoPlayers"}, "Options", up, "VirusRun"},
      {{"TwoPlayers", "Options"}, "VirusRun", down, "Quit"},
      {{"VirusRun"}, "TwoPlayers", up, "Race"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + (c.key == down ? " down" : " up") + ", hidden " +
                 std::to_string(c.hidden.size()));
    // Undoes what the previous case hid, since all cases share one menu.
    for (const char* name : kEntries) child(name)->setVisible(std::string(name) != "Online");
    for (const char* name : c.hidden) child(name)->setVisible(false);
    focus(c.from);
    ASSERT_EQ(focused(), c.from);
    press(c.key, c.from);
    EXPECT_EQ(focused(), c.to);
  }
}

TEST_F(GameMenuTest, AShownOnlineEntryTakesTheFocus) {
  ASSERT_TRUE(run("mainMenu:child('Online'):setVisible(true)"));
  focus("Quit");
  press(widget::gui::wstNavDownPressed, "Quit");
  // Online follows Quit, so the same key that left the focus on Quit now moves it.
  EXPECT_EQ(focused(), "Online");
}

}  // namespace
}  // namespace bindingtest
