/*
 * Implements the base node of the widget tree, which builds its children from a prototype, lays
 * them out, draws them and passes input and signals down. Layout writes fractions of the parent's
 * size into the prototype, and rendering turns them into nested transforms. Each transform push
 * also records the screen rectangle that input is tested against, so layout must precede
 * rendering, and rendering must precede pointer input. State changes go out as signals carrying a
 * path name, and incoming signals find their widget by the same path.
 */
#include "gui/widget/widget.h"

#include <cstring>

#include "app/vels/options.h"
#include "gfx/immediate/fast_hud_renderer.h"
#include "gfx/immediate/poly_renderer.h"
#include "gui/widget/widget_factory.h"
#include "gui/widget/widget_input.h"
#include "gui/widget/widget_proto.h"
#include "gui/widget/widget_signal.h"
#include "math/r3d/matrix.h"

namespace widget::gui {

namespace {

constexpr char kDebugOption[] = "WidgetDebug";
constexpr char kZIndexProperty[] = "zindex";
constexpr std::uint32_t kDebugColor = 0xFFFF0000;
constexpr std::int32_t kDebugSquareOn = 2;  // the option was 1

// Zero means the option has not been read yet; the stored value is the option plus one, so option
// 0 gives 1 and option 1 gives 2.
std::int32_t gDebugValue = 0;

void readDebugOption() {
  if (gDebugValue != 0) return;
  std::int32_t value = 0;
  // With no registry or no such option this stores 1, so later widgets do not look again and the
  // squares stay off.
  gDebugValue = vels::registry() && vels::getIntOption(nullptr, kDebugOption, &value) == 1 ? value + 1 : 1;
}

const char* nameOf(const WidgetProto* proto) { return proto && proto->name ? proto->name : ""; }

}  // namespace

std::int32_t widgetDebugValue() { return gDebugValue; }

bool RenderLayerFilter::accepts(std::int32_t depth) const {
  switch (kind) {
    case kLess: return depth < value;
    case kLessOrEqual: return depth <= value;
    case kEqual: return depth == value;
    case kGreaterOrEqual: return depth >= value;
    case kGreater: return depth > value;
    default: return false;
  }
}

// The parent argument only sets the back pointer; joining the parent's child list is left to
// addChild. A child that cannot be added is destroyed at once, since no list would own it.
Widget::Widget(WidgetProto* prototype, Widget* parent) : prototype_(prototype), parent_(parent) {
  readDebugOption();
  if (WidgetFactory::exists()) WidgetFactory::get()->noteCreated(this);
  if (prototype_ && WidgetFactory::exists())
    for (WidgetProto* childProto : prototype_->children)
      if (Widget* child = WidgetFactory::get()->build(childProto))
        if (!addChild(child)) WidgetFactory::get()->Destroy(child);
  if (prototype_)
    if (auto* z = prototype_->getProperty<PropertyNumber>(kZIndexProperty)) zIndex_ = z->value;
}

// Destroy takes each child out of the list before deleting it.
Widget::~Widget() {
  // The head is fetched afresh on each pass because the list shrinks under the loop. Without a
  // factory, the child must leave the list before the delete, or the next pass would reach a dead
  // pointer.
  while (!children_.empty()) {
    Widget* child = children_.head()->value;
    if (WidgetFactory::exists()) {
      WidgetFactory::get()->Destroy(child);
    } else {
      removeChild(child);
      delete child;
    }
  }
  if (WidgetFactory::exists()) WidgetFactory::get()->noteDestroyed(this);
}

// On failure the child's parent is untouched and the caller still owns the child. A previous
// parent's list is not updated here, so detach the child first.
bool Widget::addChild(Widget* child) {
  if (!children_.pushBack(child)) return false;
  child->parent_ = this;
  return true;
}

// Only unlinks: the child is not deleted, and ownership passes to the caller.
bool Widget::removeChild(Widget* child) {
  for (auto* node = children_.head(); node; node = node->next)
    if (node->value == child) {
      children_.erase(node);
      child->parent_ = nullptr;
      return true;
    }
  return false;
}

void Widget::OnTimer(float dt) {
  for (Widget* child : children_) child->OnTimer(dt);
}

// Decides both the push and the pop of a transform, so the geometry must not change between the
// two or the renderer's stack loses its balance.
bool Widget::hasExtent() const {
  return prototype_ && prototype_->geometry.width > 0 && prototype_->geometry.height > 0;
}

// The result says whether to draw the subtree, not whether a transform was pushed. After false the
// caller must not call popTransform. A widget without extent returns true with nothing pushed, so
// its children draw in the parent's frame.
bool Widget::pushTransform() {
  if (!visible_) return false;
  if (!hasExtent()) return true;
  const Geometry& g = prototype_->geometry;
  float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  r3dMatrix3Rotate(m, g.rotation, kR3dLocal);
  r3dMatrix3Scale(m, g.xScale, g.yScale, kR3dWorld);
  r3dMatrix3Translate(m, g.x1Scr, g.y1Scr, kR3dSet);
  gfx::HudTransform record{0, 0, 0, 0, {}};
  std::memcpy(record.m, m, sizeof m);
  gfx::FastHUDRenderer* hud = gfx::FastHUDRenderer::get();
  if (!hud) return true;
  hud->pushTransform(record);
  // The corners go in as zeros and are read back from the renderer after the push; processInput
  // uses them until the next push.
  const gfx::HudTransform& current = hud->getTransform();
  screenRect_[0] = current.p0x;
  screenRect_[1] = current.p0y;
  screenRect_[2] = current.p1x;
  screenRect_[3] = current.p1y;
  return true;
}

void Widget::popTransform() {
  if (hasExtent())
    if (gfx::FastHUDRenderer* hud = gfx::FastHUDRenderer::get()) hud->popTransform();
}

// Drawing before the children puts them over their parent, and later siblings over earlier ones.
void Widget::render(std::int32_t pass) {
  if (!pushTransform()) return;
  draw();
  for (Widget* child : children_) child->render(pass);
  popTransform();
}

void Widget::renderLayer(const RenderLayerFilter& filter, std::int32_t z) {
  if (!pushTransform()) return;
  // A widget never lies below its ancestors: with z 3, an own index of 1 gives 3 and an index of 5
  // gives 5. The transform is pushed even when the filter refuses this widget, because a deeper
  // child may still be accepted.
  std::int32_t depth = z > zIndex_ ? z : zIndex_;
  if (filter.accepts(depth)) draw();
  for (Widget* child : children_) child->renderLayer(filter, depth);
  popTransform();
}

// The results go into the shared prototype: widgets of one prototype laid
// out against different sizes overwrite each other's values.
void Widget::layout(std::int32_t width, std::int32_t height) {
  if (laidOut_ || !prototype_) return;
  laidOut_ = true;
  Geometry& g = prototype_->geometry;
  // A pure group has no size of its own, so its children are laid out against the size it was
  // given.
  if (g.width + g.height == 0) {
    for (Widget* child : children_) child->layout(width, height);
    return;
  }
  float w = static_cast<float>(width), h = static_cast<float>(height);
  // With x 100 and width 200 in a parent 800 wide, x1Scr is 0.125, x2Scr 0.375 and xScale 0.25.
  // The children are then measured against 200, not 800.
  g.x1Scr = static_cast<float>(g.x) / w;
  g.y1Scr = static_cast<float>(g.y) / h;
  g.x2Scr = static_cast<float>(g.x + g.width) / w;
  g.y2Scr = static_cast<float>(g.y + g.height) / h;
  g.xScale = static_cast<float>(g.width) / w;
  g.yScale = static_cast<float>(g.height) / h;
  for (Widget* child : children_) child->layout(g.width, g.height);
}

// Children see the event first, in list order, and one returning true ends the walk. This version
// returns false even after acting on the event, so it goes on to siblings and the parent.
bool Widget::processInput(const WidgetInputEvent& event) {
  if (!visible_) return false;
  for (Widget* child : children_)
    if (child->processInput(event)) return true;
  float x = static_cast<float>(event.x), y = static_cast<float>(event.y);
  bool inside = screenRect_[0] <= x && x <= screenRect_[2] && screenRect_[1] <= y && y <= screenRect_[3];
  if (event.type == WidgetInputEvent::kPointerMoved || event.type == WidgetInputEvent::kButtonPressed) {
    if (inside)
      onFocusIn();
    else if (focused_)
      onFocusOut();
  }
  if (event.type == WidgetInputEvent::kClick && inside && focused_) onClicked();
  if (event.type == WidgetInputEvent::kChar && focused_) onInputChar(event);
  if (event.type == WidgetInputEvent::kButtonPressed && inside) onPressed();
  // The position is not tested, so a press that ends outside the widget is still released;
  // onReleased ignores widgets that were not pressed.
  if (event.type == WidgetInputEvent::kButtonReleased) onReleased();
  return false;
}

void Widget::onInputChar(const WidgetInputEvent&) {}

// As in the other guarded handlers, a signal goes out only on a real change, and the flag is set
// first so that a call arriving during the emit returns at once.
void Widget::onLockFocus() {
  if (focusLocked_) return;
  focusLocked_ = true;
  emitSignal(wstLockFocus);
}

void Widget::onUnLockFocus() {
  if (!focusLocked_) return;
  focusLocked_ = false;
  emitSignal(wstUnLockFocus);
}

void Widget::onFocusIn() { markFocused(nullptr); }

// Stopping at an unfocused widget also skips its subtree. That relies on markFocused giving focus
// to the ancestors of any focused widget.
void Widget::onFocusOut() {
  if (!focused_) return;
  focused_ = false;
  emitSignal(wstFocusOut);
  for (Widget* child : children_) child->onFocusOut();
}

void Widget::onClicked() {
  clicked_ = true;
  emitSignal(wstClicked);
}

void Widget::onPressed() {
  if (pressed_) return;
  pressed_ = true;
  emitSignal(wstPressed);
}

void Widget::onReleased() {
  if (!pressed_) return;
  pressed_ = false;
  emitSignal(wstReleased);
}

void Widget::onAnimationStarted() {
  if (animating_) return;
  animating_ = true;
  emitSignal(wstAnimationStarted);
}

void Widget::onAnimationStopped() {
  if (!animating_) return;
  animating_ = false;
  emitSignal(wstAnimationStopped);
}

void Widget::onAnimationInterrupted() {
  if (!animating_) return;
  animating_ = false;
  emitSignal(wstAnimationInterrupted);
}

// Clears the flags silently: no focus or animation signal is emitted.
void Widget::onReset() {
  focused_ = false;
  focusLocked_ = false;
  animating_ = false;
  clicked_ = false;
}

void Widget::onCreated() { emitSignal(wstCreated); }
void Widget::onDestroyed() { emitSignal(wstDestroyed); }

void Widget::onShow() {
  setVisible(true);
  emitSignal(wstShow);
  for (Widget* child : children_)
    if (child->visible_) child->onShow();
}

// Children keep their own flag: they are hidden through the parent only.
void Widget::onHide() {
  setVisible(false);
  emitSignal(wstHide);
  for (Widget* child : children_)
    if (child->visible_) {
      child->onHide();
      // The child's onHide has just cleared its flag; unless it is set again, the next onShow
      // would skip this child.
      child->setVisible(true);
    }
}

void Widget::startAnimation(const WidgetSignalRecord&) {}
void Widget::stopAnimation(const WidgetSignalRecord&) {}

// Searches depth first, and the first widget whose path matches takes the signal. Visibility is
// not checked, so a hidden widget can still receive wstShow. An id without a case counts as
// handled too.
bool Widget::handleSignal(const WidgetSignalRecord& signal) {
  if (std::strcmp(signal.receiver, getPathName()) != 0) {
    for (Widget* child : children_)
      if (child->handleSignal(signal)) return true;
    return false;
  }
  switch (signal.id) {
    case wstClicked: onClicked(); break;
    case wstStartAnimation: startAnimation(signal); break;
    case wstStopAnimation: stopAnimation(signal); break;
    case wstFocusIn: onFocusIn(); break;
    case wstFocusOut: onFocusOut(); break;
    case wstReset: onReset(); break;
    case wstShow: onShow(); break;
    case wstHide: onHide(); break;
    default: break;
  }
  return true;
}

void Widget::setVisible(bool visible) { visible_ = visible; }

void Widget::setColorARGB(std::int32_t a, std::int32_t r, std::int32_t g, std::int32_t b) {
  // The colour lives in the prototype, so the change reaches every widget sharing it.
  if (!prototype_) return;
  // Masking keeps an oversized channel out of its neighbours: red 272 becomes 16. Alpha needs no
  // mask, as the shift drops its high bits.
  prototype_->colorARGB = static_cast<std::uint32_t>(a) << 24 | (static_cast<std::uint32_t>(r) & 0xFF) << 16 |
                          (static_cast<std::uint32_t>(g) & 0xFF) << 8 | (static_cast<std::uint32_t>(b) & 0xFF);
}

// The base answers null to each of these queries, so callers must test the result before using it.
FlashWidget* Widget::getAsFlashWidget() { return nullptr; }
FlashTextWidget* Widget::getAsFlashTextWidget() { return nullptr; }
FlashMovieWidget* Widget::getAsFlashMovieWidget() { return nullptr; }
TextWidget* Widget::getAsTextWidget() { return nullptr; }
TextInputWidget* Widget::getAsTextInputWidget() { return nullptr; }
FlashTextControllerWidget* Widget::getAsFlashTextControllerWidget() { return nullptr; }
FlashMovieControllerWidget* Widget::getAsFlashMovieControllerWidget() { return nullptr; }
NavigationWidget* Widget::getAsNavigationWidget() { return nullptr; }

void Widget::draw() {
  if (gDebugValue != kDebugSquareOn || !prototype_) return;
  gfx::FastHUDRenderer* hud = gfx::FastHUDRenderer::get();
  if (!hud) return;
  // Two triangles cover the unit square, which the pushed transform stretches to the widget's
  // rectangle.
  const gfx::HudInputVertex square[] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 1},
                                        {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 1, 0, 1}};
  hud->drawTrianglesNormalized(square, 6, kDebugColor, nullptr, 0.0f, gfx::kPolyList);
}

// Joins only the top widget's name and this one's, leaving out the levels between: Ammo anywhere
// under Hud gives Hud\Ammo, and Hud itself gives Hud\Hud. The pointer refers to a member string,
// so it holds only until the next call on this widget or its destruction.
const char* Widget::getPathName() {
  pathName_.assign(nameOf(findTop()->prototype_));
  pathName_.push_back('\\');
  pathName_.append(nameOf(prototype_));
  return pathName_.c_str();
}

Widget* Widget::findTop() {
  Widget* top = this;
  while (top->parent_) top = top->parent_;
  return top;
}

// The search starts with this widget itself and goes depth first through the whole subtree, not
// just the direct children.
Widget* Widget::getChildByName(const char* name) {
  if (!name) return nullptr;
  if (prototype_ && prototype_->name && std::strcmp(prototype_->name, name) == 0) return this;
  for (Widget* child : children_)
    if (Widget* found = child->getChildByName(name)) return found;
  return nullptr;
}

bool Widget::childOnTop(Widget* child) {
  for (auto* node = children_.head(); node; node = node->next)
    if (node->value == child) {
      if (node == children_.tail()) return true;
      // Appending before erasing means a failed append leaves the order unchanged; the child is in
      // the list twice only between these two steps.
      if (!children_.pushBack(child)) return false;
      children_.erase(node);
      return true;
    }
  return false;
}

bool Widget::onTop() { return parent_ && parent_->childOnTop(this); }

// The excluded child is the one the focus came from. If B gains focus while its sibling C has it,
// B calls this on the parent with itself excluded, and C loses focus. A null argument takes focus
// from all children.
void Widget::markFocused(Widget* excluded) {
  if (!focused_) {
    focused_ = true;
    emitSignal(wstFocusIn);
    if (parent_) parent_->markFocused(this);
  }
  for (Widget* child : children_)
    if (child != excluded) child->onFocusOut();
}

void Widget::setFocused(bool focused) {
  if (focused && !focused_)
    onFocusIn();
  else if (!focused && focused_)
    onFocusOut();
}

void Widget::addMissingChildren() {
  // Existing children are completed first; those built below already create their own children in
  // the constructor.
  for (Widget* child : children_) child->addMissingChildren();
  if (!prototype_ || !WidgetFactory::exists()) return;
  for (WidgetProto* childProto : prototype_->children) {
    if (getChildByName(childProto->name)) continue;
    if (Widget* child = WidgetFactory::get()->build(childProto))
      if (!addChild(child)) WidgetFactory::get()->Destroy(child);
  }
}

// Without a signal hub nothing is sent, but the caller's state change stands.
void Widget::emitSignal(SignalId id) {
  if (WidgetSignal* signals = WidgetSignal::get())
    signals->emit(WidgetSignalRecord::make(id, 0, getPathName(), "", ""));
}

}  // namespace widget::gui
