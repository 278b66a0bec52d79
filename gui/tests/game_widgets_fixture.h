/*
 * Turns protos into a live widget tree for the game-widget tests. A test adds child protos under
 * the root, calls build(), then looks widgets up by name or filters the queued signals by id. The
 * helpers reach the factory and the signal queue through their singletons, so they work only
 * between SetUp and TearDown.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/ornp/hdl_wnd_message.h"
#include "gui/tests/widget_fixture.h"
#include "gui/widget/game/game_widgets_factory.h"
#include "gui/widget/widget_factory.h"
#include "gui/widget/widget_input.h"
#include "gui/widget/widget_proto.h"
#include "gui/widget/widget_signal.h"

namespace gamewidgetstest {

using namespace widget::gui;

inline char* copy(const char* text) {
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
  // The tree goes first because destroying it is a call on the factory. The singletons then go in
  // the reverse of the order SetUp created them.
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
  // Add the protos before this call, and call it once per test: tree_ keeps only the latest tree,
  // and that is the one TearDown destroys.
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

}  // namespace gamewidgetstest
