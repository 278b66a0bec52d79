// A navigation widget's extended events routed through the hub or straight
// to one script handler's bridge, over the menu's "Nav" widget.
#include "app/orn/game_event_manager.h"
#include "bindings/events/game_event_handler.h"
#include "bindings/tests/widget_fixture.h"
#include "gui/widget/navigation_widget.h"

namespace bindingtest {
namespace {

using widget::gui::NavigationWidget;

// Covers the two ways a navigation widget's extended event reaches a script. Enabling the events
// makes the hub the widget's handler, and the hub passes them to the handlers added to it;
// registering a bridge makes that one script object the widget's handler, with the hub left out. A
// widget has one handler at a time, so the later call wins. The Lua class Listener writes down
// what it hears, and the tests fire events by calling the widget's current handler themselves.
class NavigationEventsTest : public WidgetBindingTest {
 protected:
  void SetUp() override {
    // The hub is created before the widget fixture and destroyed after it, so it is there while
    // widgets and script objects come and go.
    ASSERT_TRUE(orn::GameEventManager::create());
    WidgetBindingTest::SetUp();
    ASSERT_TRUE(run("NAV = MENU:getChildByName('Nav') TITLE = MENU:getChildByName('Title') heard = {}"
                    " Listener = class(orn.GameEventHandler)"
                    " function Listener:onNavigationWidgetExtendedEvent(w, binding, device)"
                    "   heard[#heard + 1] = tostring(getmetatable(w) == widget.gui.NavigationWidget) .. ' ' .. binding"
                    "   .. ' ' .. device end"));
  }
  void TearDown() override {
    WidgetBindingTest::TearDown();
    orn::GameEventManager::destroy();
  }

  NavigationWidget* nav() { return child("Nav")->getAsNavigationWidget(); }
  // The conversion to the interface happens in the return, so the result can be compared with the
  // pointer the widget stores, even if the interface does not lie at the start of the object.
  static NavigationWidget::ExtendedEventsHandler* hubInterface() { return orn::GameEventManager::get(); }
  // The bridge behind the script object in the global.
  orn::luawrap::GameEventHandler* bridgeOf(const char* global) {
    // This leaves a second reference to the bridge in BRIDGE. A test that wants the bridge
    // collected has to clear that global as well.
    run(std::string("BRIDGE = ") + global + ".this");
    lua_getglobal(L(), "BRIDGE");
    auto* box = static_cast<lua::wrap::ObjectHandle*>(lua_touserdata(L(), -1));
    lua_pop(L(), 1);
    // The cast is unchecked: the global must hold an object made from orn.GameEventHandler.
    // Without a userdata in "this" the answer is null.
    return box ? static_cast<orn::luawrap::GameEventHandler*>(box->object) : nullptr;
  }
  std::string heard() { return eval("table.concat(heard, '; ')"); }
};

// For nil and for a widget of another kind the answer is false and no handler is set anywhere.
TEST_F(NavigationEventsTest, OnlyANavigationWidgetIsRoutedThroughTheHub) {
  ASSERT_NE(nav(), nullptr);
  EXPECT_EQ(eval("orn.enableNavigationWidgetExtendedEvents(nil)"), "false");
  EXPECT_EQ(eval("orn.enableNavigationWidgetExtendedEvents(TITLE)"), "false");
  EXPECT_EQ(nav()->extendedEventsHandler(), nullptr);
  EXPECT_EQ(eval("orn.enableNavigationWidgetExtendedEvents(NAV)"), "true");
  EXPECT_EQ(nav()->extendedEventsHandler(), hubInterface());
  // The hub passes the widget on as a handle of its class.
  ASSERT_TRUE(run("L1 = Listener() orn.GameEventManager.instance():addHandler(L1.this)"));
  nav()->extendedEventsHandler()->onNavigationWidgetExtendedEvent(nav(), 2, 1);
  // The leading "true" says that the listener got a handle with NavigationWidget's own metatable;
  // binding and device follow.
  EXPECT_EQ(heard(), "true 2 1");
}

TEST_F(NavigationEventsTest, WithoutAHubTheWidgetReportsToNobody) {
  // Gives the widget a handler first, so the null below shows that enabling without a hub clears
  // the old one rather than leaving it.
  ASSERT_TRUE(run("widget.gui.registerNavigationEventHandler(NAV, Listener().this)"));
  orn::GameEventManager::destroy();
  EXPECT_EQ(eval("orn.enableNavigationWidgetExtendedEvents(NAV)"), "true");
  EXPECT_EQ(nav()->extendedEventsHandler(), nullptr);
  // TearDown destroys the hub, so each test hands one back.
  ASSERT_TRUE(orn::GameEventManager::create());
}

// Registering on a text widget or on nil is passed over without a script error, and a nil handler
// takes the registered one away.
TEST_F(NavigationEventsTest, ARegisteredBridgeHearsTheWidgetStraight) {
  ASSERT_TRUE(run("L1 = Listener() widget.gui.registerNavigationEventHandler(NAV, L1.this)"
                  " widget.gui.registerNavigationEventHandler(TITLE, L1.this)"
                  " widget.gui.registerNavigationEventHandler(nil, L1.this)"));
  orn::luawrap::GameEventHandler* bridge = bridgeOf("L1");
  ASSERT_NE(bridge, nullptr);
  EXPECT_EQ(nav()->extendedEventsHandler(), static_cast<NavigationWidget::ExtendedEventsHandler*>(bridge));
  // The hub knows no handlers, so the event heard below can only have come straight from the
  // widget.
  EXPECT_EQ(orn::GameEventManager::get()->handlerCount(), 0u);
  nav()->extendedEventsHandler()->onNavigationWidgetExtendedEvent(nav(), 5, 0);
  EXPECT_EQ(heard(), "true 5 0");
  ASSERT_TRUE(run("widget.gui.registerNavigationEventHandler(NAV, nil)"));
  EXPECT_EQ(nav()->extendedEventsHandler(), nullptr);
}

// The first bridge serves two widgets, but one of them is handed to the second bridge before the
// first is collected. A dying bridge may clear only the widgets that still report to it; otherwise
// it would cut off its successor.
TEST_F(NavigationEventsTest, ACollectedBridgeLeavesNoWidgetReportingToIt) {
  ASSERT_TRUE(run("L1 = Listener() widget.gui.registerNavigationEventHandler(NAV, L1.this)"
                  " widget.gui.registerNavigationEventHandler(MENU:getChildByName('InnerNav'), L1.this)"
                  " L2 = Listener() widget.gui.registerNavigationEventHandler(NAV, L2.this)"));
  NavigationWidget* inner = child("InnerNav")->getAsNavigationWidget();
  ASSERT_NE(inner, nullptr);
  // Fetched before the collection, which needs BRIDGE cleared: the global now refers to the second
  // bridge, and L2 alone keeps that one alive.
  orn::luawrap::GameEventHandler* second = bridgeOf("L2");
  ASSERT_TRUE(run("L1 = nil BRIDGE = nil collectgarbage() collectgarbage()"));
  EXPECT_EQ(inner->extendedEventsHandler(), nullptr);
  // It reports to the other bridge by now, which stays.
  EXPECT_EQ(nav()->extendedEventsHandler(), static_cast<NavigationWidget::ExtendedEventsHandler*>(second));
  ASSERT_TRUE(run("L2 = nil BRIDGE = nil collectgarbage() collectgarbage()"));
  EXPECT_EQ(nav()->extendedEventsHandler(), nullptr);
}

}  // namespace
}  // namespace bindingtest
