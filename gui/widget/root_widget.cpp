/*
 * Links each widget tree into a global list of roots and drives it from the timer and render
 * hooks. Construction appends the root and registers its connections, and destruction undoes both.
 * The timer step hands out queued input before the widgets get their own step. Both render paths
 * lay the tree out first and flush the HUD renderer last.
 */
#include "gui/widget/root_widget.h"

#include <string>

#include "gfx/immediate/fast_hud_renderer.h"
#include "gui/widget/widget_connection.h"
#include "gui/widget/widget_input.h"
#include "gui/widget/widget_proto.h"
#include "gui/widget/widget_signal.h"

namespace widget::gui {

namespace {

constexpr char kConsoleSender[] = "System\\Console";

RootWidget* gFirstRoot = nullptr;
RootWidget* gLastRoot = nullptr;

// Root "Menu" and name "Start" give "Menu\Start"; a null part counts as empty, but the separator
// stays.
std::string pathOf(const char* root, const char* name) {
  return std::string(root ? root : "") + '\\' + (name ? name : "");
}

}  // namespace

RootWidget::RootWidget(WidgetProto* prototype)
    : Widget(prototype, nullptr), gprj::HDL_RENDER_SCN(kOrder), ornp::HDL_TIMER(kOrder, ornp::getTimerCollection()) {
  setClassId(kRoot);
  // Appending at the tail keeps the list in creation order; the first root becomes both head and
  // tail.
  prevRoot_ = gLastRoot;
  (gLastRoot ? gLastRoot->nextRoot_ : gFirstRoot) = this;
  gLastRoot = this;
  registerConnections();
}

RootWidget::~RootWidget() {
  (prevRoot_ ? prevRoot_->nextRoot_ : gFirstRoot) = nextRoot_;
  (nextRoot_ ? nextRoot_->prevRoot_ : gLastRoot) = prevRoot_;
  for (WidgetConnection* c : registrations_) {
    // The dispatcher must drop its pointer before the connection is deleted, and it may itself be
    // gone by now.
    if (WidgetSignal::exists()) WidgetSignal::get()->removeConnection(c);
    delete c;
  }
  registrations_.clear();
}

// A connection names widgets by prototype name, scoped to this root.
void RootWidget::registerConnections() {
  WidgetProto* proto = getProto();
  if (!proto) return;
  for (WidgetConnection* c = proto->connections.head(); c; c = c->nextItem()) {
    std::string sender = pathOf(proto->name, c->sender), receiver = pathOf(proto->name, c->receiver);
    auto* registered = new (std::nothrow) WidgetConnection(sender.c_str(), receiver.c_str(), c->signal, c->slot);
    if (!registered) continue;
    // A connection that registrations_ did not take would never be deleted by the destructor, so
    // it is dropped before the dispatcher sees it.
    if (!registered->sender || !registered->receiver || !registrations_.pushBack(registered)) {
      delete registered;
      continue;
    }
    if (WidgetSignal::exists()) WidgetSignal::get()->addConnection(registered);
  }
}

RootWidget* RootWidget::firstRoot() { return gFirstRoot; }

void RootWidget::renderAllRootLayers(const RenderLayerFilter& filter) {
  for (RootWidget* root = gFirstRoot; root; root = root->nextRoot_) root->renderLayer(filter, 0);
}

void RootWidget::OnTimer(float dt) {
  if (WidgetInput* input = WidgetInput::get())
    for (std::uint32_t i = 0; i < input->count(); ++i) {
      const WidgetInputEvent& event = input->at(i);
      // The console key becomes a signal and does not reach the widgets.
      if (event.character == WidgetInputEvent::kConsoleKey) {
        if (WidgetSignal::exists())
          WidgetSignal::get()->emit(WidgetSignalRecord::make(wstInputChar, 0, kConsoleSender, "", ""));
      } else {
        processInput(event);
      }
    }
  Widget::OnTimer(dt);
}

void RootWidget::layoutTree() {
  // The root's own size is the space its children are laid out in, worked out anew before each
  // render.
  if (WidgetProto* proto = getProto()) layout(proto->geometry.width, proto->geometry.height);
}

void RootWidget::OnRenderScene(std::int32_t pass) {
  layoutTree();
  render(pass);
  if (gfx::FastHUDRenderer* hud = gfx::FastHUDRenderer::get()) hud->flush();
}

void RootWidget::renderLayer(const RenderLayerFilter& filter, std::int32_t z) {
  layoutTree();
  Widget::renderLayer(filter, z);
  if (gfx::FastHUDRenderer* hud = gfx::FastHUDRenderer::get()) hud->flush();
}

void RootWidget::draw() {
  // No offset, unit scale and an identity matrix.
  if (gfx::FastHUDRenderer* hud = gfx::FastHUDRenderer::get())
    hud->setTransform(gfx::HudTransform{0, 0, 1, 1, {1, 0, 0, 0, 1, 0, 0, 0, 1}});
}

}  // namespace widget::gui
