#pragma once

#include <unordered_set>

#include "app/ornp/hdl_timer.h"
#include "core/cstl/bidirectional_list.h"
#include "core/cstl/singleton.h"

class TiXmlNode;

namespace widget::gui {

class Widget;
class WidgetProto;

// Turns prototypes into widget trees and keeps track of what it built: every
// widget with its prototype, and apart the widgets signals are addressed to
// (roots, navigation and Lua event widgets). It also owns the prototypes read
// through prototype list files.
class WidgetFactory : public ornp::HDL_TIMER, public cstl::Singleton<WidgetFactory> {
 public:
  static constexpr std::uint32_t kOrder = 500;
  // Asked first by build; a widget it answers is used.
  using GameHook = Widget* (*)(WidgetProto* prototype);

  struct BuiltWidget {
    WidgetProto* prototype;
    Widget* widget;
  };

  WidgetFactory();
  // Deletes the listed prototypes; widgets are left alone.
  ~WidgetFactory() override;

  // The widget of the prototype's class with its whole tree; null for a
  // class that has no kind.
  Widget* build(WidgetProto* prototype);
  // The tree of the named prototype: the imported ones first, without regard
  // to letter case, then the listed ones, which compare exactly.
  Widget* Create(const char* name);
  // Deletes the widget and its tree; null is ignored.
  void Destroy(Widget* widget);
  void destroyForPrototype(WidgetProto* prototype);
  // "Top\Name": the first addressable top of that prototype name, searched
  // for the name; null without a backslash.
  Widget* findByPath(const char* path);
  void setGameHook(GameHook hook) { hook_ = hook; }
  GameHook gameHook() const { return hook_; }
  // Reads a prototype list file ("WidgetProtoList" of "WidgetProto" entries,
  // each naming its UI file), opened as given; false when it cannot be read
  // or an entry failed.
  bool LoadProtos(const char* file);
  // Reloads every listed prototype whose file changed, every frame.
  void OnTimer(float step) override;
  bool reloadListedPrototypes();
  // Hit-tests every built flash widget's movie at the pointer (window
  // pixels); answers how many were hit.
  std::int32_t hitTestFlashWidgets();

  // Every widget alive that was made while the factory existed, however it
  // was made and however it ends: kept by the widget's own construction and
  // destruction, so a script's handle can be checked before it is followed.
  bool isLive(const void* widget) const { return live_.count(widget) != 0; }
  void noteCreated(const Widget* widget) { live_.insert(widget); }
  void noteDestroyed(const Widget* widget) { live_.erase(widget); }

  const cstl::BidirectionalList<Widget*>& activeWidgets() const { return active_; }
  const cstl::BidirectionalList<BuiltWidget>& builtWidgets() const { return built_; }
  const cstl::BidirectionalList<WidgetProto*>& listedPrototypes() const { return listed_; }

 private:
  bool readEntry(const TiXmlNode* node, WidgetProto* current);

  cstl::BidirectionalList<Widget*> active_;
  cstl::BidirectionalList<BuiltWidget> built_;
  GameHook hook_ = nullptr;
  cstl::BidirectionalList<WidgetProto*> listed_;  // owned
  std::unordered_set<const void*> live_;
};

}  // namespace widget::gui
