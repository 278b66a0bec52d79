/*
 * Finds the id of a connection's signal or slot name by a linear search through a fixed table.
 */
#include "core/cstl/strings.h"
#include "gui/widget/signal_id.h"

namespace widget::gui {

namespace {

struct SignalName {
  const char* name;
  SignalId id;
};

// Tried in this order; the first match wins.
constexpr SignalName kSignalNames[] = {
    {"clicked()", wstClicked},
    {"activate()", wstStartAnimation},
    {"pressed()", wstPressed},
    {"setFocus()", wstFocusIn},
    {"onFocusIn()", wstFocusIn},
    {"onFocusOut()", wstFocusOut},
    {"onCreated()", wstCreated},
    {"onDestroyed()", wstDestroyed},
    {"onShow()", wstShow},
    {"onHide()", wstHide},
    {"show()", wstShow},
    {"hide()", wstHide},
    {"animationStarted()", wstAnimationStarted},
    {"animationStopped()", wstAnimationStopped},
    {"onDownPressed()", wstNavDownPressed},
    {"onUpPressed()", wstNavUpPressed},
    {"onLeftPressed()", wstNavLeftPressed},
    {"onRightPressed()", wstNavRightPressed},
    {"onEnterPressed()", wstNavEnterPressed},
    {"onEscPressed()", wstNavEscPressed},
    {"fireEvent()", wstFireEvent},
};

}  // namespace

// The brackets are part of the name: "Clicked()" gives wstClicked, while "clicked" matches no
// entry and gives wstUserDefined. Several names can share an id, as "show()" and "onShow()" do, so
// an id does not lead back to one name.
SignalId signalIdOfName(const char* name) {
  for (const SignalName& entry : kSignalNames)
    if (cstl::compareNoCase(name, entry.name) == 0) return entry.id;
  return wstUserDefined;
}

}  // namespace widget::gui
