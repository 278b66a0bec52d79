/*
 * Gives widget tests a running input queue, factory and signal dispatcher, and takes them down
 * after each test. A test builds trees from UI files with build(), acts on them, and reads the
 * results from counting widgets or from the recording handler. The fixture keeps both prototypes
 * and trees until the test ends. A test that destroys a tree itself has to call forget() for it.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/orn/signal_event_handler.h"
#include "gui/tests/ui_fixture.h"
#include "gui/widget/root_widget.h"
#include "gui/widget/widget.h"
#include "gui/widget/widget_factory.h"
#include "gui/widget/widget_input.h"
#include "gui/widget/widget_proto.h"
#include "gui/widget/widget_signal.h"

namespace guitest {

struct SignalEvent {
  int id;
  std::string sender, receiver, data;
  bool operator==(const SignalEvent&) const = default;
};

// What the dispatcher reports to the game.
class RecordingHandler : public widget::gui::SignalEventHandler {
 public:
  void onWidgetEvent(int id, const char* sender, const char* receiver, const char* data) override {
    // The texts are copied into strings, so events stay readable after the call. None of the three
    // pointers may be null.
    events.push_back({id, sender, receiver, data});
  }
  std::vector<SignalEvent> events;
};

// A plain widget that counts what reaches it.
class CountingWidget : public widget::gui::Widget {
 public:
  explicit CountingWidget(widget::gui::WidgetProto* proto) : Widget(proto, nullptr) {}
  // Does not call the base, so a counting widget paints nothing, whereas onReleased below still
  // passes the call on.
  void draw() override { ++draws; }
  void onReleased() override {
    ++releases;
    Widget::onReleased();
  }
  void onInputChar(const widget::gui::WidgetInputEvent&) override { ++chars; }
  int draws = 0, releases = 0, chars = 0;
};

// The input queue, factory and dispatcher of the start-up, with a recording
// handler; trees are built from the UI files beside the tests.
class WidgetTreeTest : public UiFilesTest {
 protected:
  void SetUp() override {
    UiFilesTest::SetUp();
    ASSERT_TRUE(widget::gui::WidgetInput::create());
    ASSERT_TRUE(widget::gui::WidgetFactory::create());
    ASSERT_TRUE(widget::gui::WidgetSignal::create());
    signals().setSignalEventHandler(&handler);
  }
  void TearDown() override {
    // The trees go while the factory still exists, then the singletons in the reverse order of
    // their creation. The prototypes are members and outlast both.
    for (widget::gui::Widget* tree : trees_) factory().Destroy(tree);
    widget::gui::WidgetSignal::destroy();
    widget::gui::WidgetFactory::destroy();
    widget::gui::WidgetInput::destroy();
    UiFilesTest::TearDown();
  }

  static widget::gui::WidgetFactory& factory() { return *widget::gui::WidgetFactory::get(); }
  static widget::gui::WidgetSignal& signals() { return *widget::gui::WidgetSignal::get(); }
  static widget::gui::WidgetInput& input() { return *widget::gui::WidgetInput::get(); }

  // Non-root widgets count what reaches them.
  static widget::gui::Widget* countingHook(widget::gui::WidgetProto* proto) {
    // Null declines the prototype, so roots and other kinds are not made here. SetUp does not
    // install this hook; a test that wants counts has to.
    if (proto->classOf() != widget::gui::kClassWidget) return nullptr;
    return new CountingWidget(proto);
  }

  widget::gui::RootWidget* build(const char* file) {
    // Widgets refer back to their prototype, so it is kept for the whole test. The unique_ptr
    // keeps its address fixed when the vector grows.
    auto& proto = protos_.emplace_back(std::make_unique<widget::gui::WidgetProto>());
    EXPECT_TRUE(proto->load(file));
    widget::gui::Widget* tree = factory().build(proto.get());
    if (tree) trees_.push_back(tree);
    return dynamic_cast<widget::gui::RootWidget*>(tree);
  }
  // The index follows the order of the build() calls and must be below their number.
  widget::gui::WidgetProto* proto(std::size_t i = 0) { return protos_[i].get(); }
  void forget(widget::gui::Widget* tree) { std::erase(trees_, tree); }

  // Null when the name is not found or the widget was not made by countingHook.
  static CountingWidget* counting(widget::gui::Widget* tree, const char* name) {
    return dynamic_cast<CountingWidget*>(tree->getChildByName(name));
  }
  // The pending records as (id, sender), then the queue delivered.
  std::vector<std::pair<int, std::string>> pendingThenDeliver() {
    std::vector<std::pair<int, std::string>> out;
    // Copied out before OnTimer delivers the records.
    for (int i = 0; i < signals().pending(); ++i) out.emplace_back(signals().at(i).id, signals().at(i).sender);
    signals().OnTimer(0.0f);
    return out;
  }

  RecordingHandler handler;

 private:
  std::vector<std::unique_ptr<widget::gui::WidgetProto>> protos_;
  std::vector<widget::gui::Widget*> trees_;
};

}  // namespace guitest
