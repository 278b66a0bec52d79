/*
 * Puts the widget factory, the input queue and the movie pick list behind the game world's port
 * interfaces. Between startWidgetSystem() and stopWidgetSystem() three static adapters are
 * installed; the game world creates a tree through one of them, drives it through the wrapper it
 * gets and hands that back to release(). The factory and the input queue are looked up at each
 * call, so the adapters also work while either is absent.
 */
#include "gui/widget/widget_system.h"

#include <new>

#include "game/ports/gui.h"
#include "game/ports/widgets.h"
#include "gfx/immediate/fast_hud_renderer.h"
#include "gui/swf/movie_render.h"
#include "gui/widget/root_widget.h"
#include "gui/widget/widget.h"
#include "gui/widget/widget_factory.h"
#include "gui/widget/widget_input.h"

namespace widget::gui {

namespace {

// A tree made for the game world, as the port hands it out.
class PortWidget final : public game::ports::Widget {
 public:
  // For a widget that is no root the cast gives null, and so do both handler getters.
  explicit PortWidget(widget::gui::Widget* widget) : widget_(widget), root_(dynamic_cast<RootWidget*>(widget)) {}

  bool isRoot() const override { return root_ != nullptr; }
  gprj::HDL_RENDER_SCN* renderHandler() override { return root_; }
  ornp::HDL_TIMER* timerHandler() override { return root_; }
  void setVisible(bool visible) override { widget_->setVisible(visible); }
  void update(float seconds) override { widget_->OnTimer(seconds); }
  void render() override {
    if (root_) {
      root_->OnRenderScene(0);
      return;
    }
    widget_->render(0);
    if (gfx::FastHUDRenderer* hud = gfx::FastHUDRenderer::get()) hud->flush();
  }

  widget::gui::Widget* widget() const { return widget_; }

 private:
  widget::gui::Widget* widget_;
  RootWidget* root_;
};

class PortWidgets final : public game::ports::Widgets {
 public:
  game::ports::Widget* create(const char* prototype) override {
    if (!WidgetFactory::exists()) return nullptr;
    widget::gui::Widget* widget = WidgetFactory::get()->Create(prototype);
    if (!widget) return nullptr;
    auto* port = new (std::nothrow) PortWidget(widget);
    // Without a wrapper nobody could pass the widget to release(), so it is destroyed at once.
    if (!port) WidgetFactory::get()->Destroy(widget);
    return port;
  }
  void release(game::ports::Widget* widget) override {
    auto* port = static_cast<PortWidget*>(widget);
    if (!port) return;
    if (WidgetFactory::exists()) WidgetFactory::get()->Destroy(port->widget());
    // The wrapper is deleted even when the factory is already gone.
    delete port;
  }
};

// The frame renderer empties the queue once a frame, after the root
// widgets' timer step has read it.
class PortInputQueue final : public game::ports::WidgetInputQueue {
 public:
  void clear() override {
    if (WidgetInput* input = WidgetInput::get()) input->clear();
  }
};

// Emptied before each frame draws its movies.
class PortPickList final : public game::ports::MoviePickList {
 public:
  void clear() override { swf::PickList::clear(); }
};

PortWidgets gPort;
PortInputQueue gInputQueue;
PortPickList gPickList;

}  // namespace

bool startWidgetSystem() {
  // Room is reserved before any port is installed, so a failure leaves nothing to undo.
  if (!swf::PickList::reserve()) return false;
  game::ports::installWidgets(&gPort);
  game::ports::installWidgetInputQueue(&gInputQueue);
  game::ports::installMoviePickList(&gPickList);
  return true;
}

void stopWidgetSystem() {
  // The port is withdrawn before the list's room is released, so no clear() arrives through it
  // afterwards.
  game::ports::installMoviePickList(nullptr);
  swf::PickList::release();
  game::ports::installWidgetInputQueue(nullptr);
  game::ports::installWidgets(nullptr);
}

Widget* widgetOfPort(game::ports::Widget* port) {
  // The cast below holds only for wrappers made by gPort, hence the check that it is the installed
  // port.
  if (!port || game::ports::widgets() != &gPort) return nullptr;
  return static_cast<PortWidget*>(port)->widget();
}

}  // namespace widget::gui
