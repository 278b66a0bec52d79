#pragma once

#include <cstdint>
#include <string>

#include "core/cstl/bidirectional_list.h"
#include "gui/widget/signal_id.h"

// The widget base: one node of a menu or heads-up display tree, built from a
// prototype by the widget factory. Widgets talk to each other and to the game
// only through signals addressed by path names ("Top\Name").
namespace widget::gui {

class WidgetProto;
struct WidgetInputEvent;
struct WidgetSignalRecord;
class FlashWidget;
class FlashTextWidget;
class FlashMovieWidget;
class TextWidget;
class TextInputWidget;
class FlashTextControllerWidget;
class FlashMovieControllerWidget;
class NavigationWidget;

// Which depths renderLayer draws.
struct RenderLayerFilter {
  enum Kind : std::int32_t { kLess = 0, kLessOrEqual = 1, kEqual = 2, kGreaterOrEqual = 3, kGreater = 4 };
  bool accepts(std::int32_t depth) const;

  std::int32_t value = 0;
  std::int32_t kind = kLess;  // any other kind accepts nothing
};

class Widget {
 public:
  enum ClassId : std::int32_t { kPlain = 0, kRoot = 1 };

  // Builds the children through the factory; a child prototype it makes
  // nothing of is skipped.
  Widget(WidgetProto* prototype, Widget* parent);
  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;
  virtual ~Widget();

  virtual void OnTimer(float dt);
  virtual void render(std::int32_t pass);
  virtual void layout(std::int32_t width, std::int32_t height);
  virtual void renderLayer(const RenderLayerFilter& filter, std::int32_t z);
  // False: a widget's own reaction never consumes an event.
  virtual bool processInput(const WidgetInputEvent& event);
  virtual void onInputChar(const WidgetInputEvent& event);
  virtual void onLockFocus();
  virtual void onUnLockFocus();
  virtual void onFocusIn();
  virtual void onFocusOut();
  virtual void onClicked();
  virtual void onPressed();
  virtual void onReleased();
  virtual void onAnimationStarted();
  virtual void onAnimationStopped();
  virtual void onAnimationInterrupted();
  virtual void onReset();
  virtual void onCreated();
  virtual void onDestroyed();
  virtual void onShow();
  virtual void onHide();
  // The slots of wstStartAnimation and wstStopAnimation, with the signal
  // whose data some kinds read as a command.
  virtual void startAnimation(const WidgetSignalRecord& signal);
  virtual void stopAnimation(const WidgetSignalRecord& signal);
  // True when the signal was addressed to this widget or one below it.
  virtual bool handleSignal(const WidgetSignalRecord& signal);
  virtual void setVisible(bool visible);
  virtual void setColorARGB(std::int32_t a, std::int32_t r, std::int32_t g, std::int32_t b);
  virtual FlashWidget* getAsFlashWidget();
  virtual FlashTextWidget* getAsFlashTextWidget();
  virtual FlashMovieWidget* getAsFlashMovieWidget();
  virtual TextWidget* getAsTextWidget();
  virtual TextInputWidget* getAsTextInputWidget();
  virtual FlashTextControllerWidget* getAsFlashTextControllerWidget();
  virtual FlashMovieControllerWidget* getAsFlashMovieControllerWidget();
  virtual NavigationWidget* getAsNavigationWidget();
  // The widget's own drawing, in its transform; the base draws the debug
  // square when "WidgetDebug" is 1.
  virtual void draw();

  // The top's prototype name, a backslash, the own one; rebuilt on each call
  // into the widget's buffer.
  const char* getPathName();
  Widget* findTop();
  // Exact names, depth first in drawing order; the widget itself first.
  Widget* getChildByName(const char* name);
  bool childOnTop(Widget* child);
  bool onTop();
  // Pushes the widget's transform on the HUD renderer's stack; false when it
  // is hidden (nothing pushed).
  bool pushTransform();
  void markFocused(Widget* excluded);
  void setFocused(bool focused);
  // Builds what prototypes gained by a reload.
  void addMissingChildren();
  // Appends a built child; false when there is no room.
  bool addChild(Widget* child);
  // Takes the child out of the drawing order without destroying it.
  bool removeChild(Widget* child);

  bool isVisible() const { return visible_; }
  WidgetProto* getProto() const { return prototype_; }
  std::int32_t getClass() const { return classId_; }
  Widget* getParent() const { return parent_; }
  const cstl::BidirectionalList<Widget*>& children() const { return children_; }
  // Left, top, right, bottom of the unit square at the last draw.
  const float* screenRect() const { return screenRect_; }
  std::int32_t zIndex() const { return zIndex_; }
  bool isFocused() const { return focused_; }
  bool isFocusLocked() const { return focusLocked_; }
  bool isAnimating() const { return animating_; }
  bool isClicked() const { return clicked_; }
  bool isPressed() const { return pressed_; }
  bool isLaidOut() const { return laidOut_; }
  bool mouseOver = false;  // kept by the game's click provider

 protected:
  // Each kind stores its own id after the base construction.
  void setClassId(std::int32_t id) { classId_ = id; }
  void emitSignal(SignalId id);
  // When the widget has an extent its transform was pushed, and is popped.
  bool hasExtent() const;
  void popTransform();

 private:
  std::int32_t classId_ = kPlain;
  WidgetProto* prototype_;
  std::string pathName_;
  Widget* parent_;
  cstl::BidirectionalList<Widget*> children_;
  float screenRect_[4] = {};
  bool visible_ = true;
  bool laidOut_ = false;
  bool focused_ = false;
  bool focusLocked_ = false;
  bool animating_ = false;
  bool clicked_ = false;
  bool pressed_ = false;
  std::int32_t zIndex_ = 0;
};

// The kept "WidgetDebug" value plus one; 0 until the first widget reads it.
std::int32_t widgetDebugValue();

}  // namespace widget::gui
