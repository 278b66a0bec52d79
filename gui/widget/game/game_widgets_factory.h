#pragma once

#include "core/cstl/singleton.h"
#include "gui/widget/navigation_widget.h"

namespace widget::gui {

class HslBarWidget;
class NitroAdditionalWidget;
class RotateView3DWidget;
class View3DWidget;
class Widget;
class WidgetProto;

// The widget factory's game hook: the game's own kinds, chosen by substring
// tests (letter case counts) on the prototype's name and then its class, the
// first match winning; null leaves the prototype to the factory's class map.
Widget* createGameWidget(WidgetProto* prototype);

// The scripts' typed access to the game's widgets. A cast answers the widget
// when its prototype's name holds the kind's mark and it is of that kind,
// else null.
class GameWidgetsFactory : public cstl::Singleton<GameWidgetsFactory> {
 public:
  // Made once the widget factory stands: it gives the factory the game's own
  // kinds, which stay there after this object is gone.
  GameWidgetsFactory();

  // A rotating view answers too.
  static View3DWidget* getAsView3DWidget(Widget* widget);
  static RotateView3DWidget* getAsRotateView3DWidget(Widget* widget);
  static HslBarWidget* getAsHslBarWidget(Widget* widget);
  static NitroAdditionalWidget* getAsNitroAdditionalWidget(Widget* widget);
  // Stores the handler in the widget; null detaches it.
  static void registerNavigationEventHandler(NavigationWidget* widget,
                                             NavigationWidget::ExtendedEventsHandler* handler);
};

}  // namespace widget::gui
