/*
 * Picks and builds the game's own widget kinds by text marks in a prototype, and casts widgets
 * back to those kinds. Constructing GameWidgetsFactory installs createGameWidget as the widget
 * factory's hook. The casts test the same name marks first and then the real type, so they agree
 * with the hook's choice.
 */
#include "gui/widget/game/game_widgets_factory.h"

#include <cstring>
#include <new>

#include "gui/widget/game/game_sound_event_widget.h"
#include "gui/widget/game/hsl_bar_widget.h"
#include "gui/widget/game/nitro_additional_widget.h"
#include "gui/widget/game/rotate_view3d_widget.h"
#include "gui/widget/game/view3d_widget.h"
#include "gui/widget/widget_factory.h"
#include "gui/widget/widget_proto.h"

namespace widget::gui {

namespace {

constexpr char kRotateView3DMark[] = "RotateView3D";
constexpr char kView3DMark[] = "View3D";
constexpr char kHslMark[] = "HSLWidget";
constexpr char kNitroMark[] = "NitroAdditionalWidget";
constexpr char kSoundEventMark[] = "SoundEvent";

// A null text holds no mark, so prototypes without a name or class simply match nothing.
bool holds(const char* text, const char* mark) { return text && std::strstr(text, mark); }

bool nameHolds(const Widget* widget, const char* mark) {
  return widget && widget->getProto() && holds(widget->getProto()->name, mark);
}

// A widget whose name holds a mark may still be another kind: an earlier
// rule of the hook took it, or the factory's class map built it.
template <typename Kind>
Kind* castByName(Widget* widget, const char* mark) {
  return nameHolds(widget, mark) ? dynamic_cast<Kind*>(widget) : nullptr;
}

// Ties a name mark to the mode its bar is built with.
struct NamedBar {
  const char* mark;
  std::int32_t mode;
};
// Each mark extends kHslMark by one letter, so the single cast by kHslMark covers all three bars.
// A name with just "HSLWidget" matches no row here and falls through to the later tests.
constexpr NamedBar kBars[] = {{"HSLWidgetH", HslBarWidget::kHue},
                              {"HSLWidgetS", HslBarWidget::kSaturation},
                              {"HSLWidgetL", HslBarWidget::kLightness}};

}  // namespace

// A failed allocation also gives null, which the caller cannot tell from a prototype that matched
// nothing.
Widget* createGameWidget(WidgetProto* prototype) {
  if (!prototype) return nullptr;
  const char* name = prototype->name;
  // Must come before the plain view: "RotateView3D" contains "View3D", so in the other order every
  // rotating view would be built as a View3DWidget.
  if (holds(name, kRotateView3DMark)) return new (std::nothrow) RotateView3DWidget(prototype);
  if (holds(name, kView3DMark)) return new (std::nothrow) View3DWidget(prototype);
  for (const NamedBar& bar : kBars)
    if (holds(name, bar.mark)) return new (std::nothrow) HslBarWidget(prototype, bar.mode);
  if (holds(name, kNitroMark)) return new (std::nothrow) NitroAdditionalWidget(prototype);
  // The one test on the class, and the last: a prototype of this class whose name holds an earlier
  // mark becomes that other kind.
  if (holds(prototype->className, kSoundEventMark)) return new (std::nothrow) GameSoundEventWidget(prototype);
  return nullptr;
}

View3DWidget* GameWidgetsFactory::getAsView3DWidget(Widget* widget) {
  // The name test lets "RotateView3D" through as well, since it contains this mark.
  return castByName<View3DWidget>(widget, kView3DMark);
}

RotateView3DWidget* GameWidgetsFactory::getAsRotateView3DWidget(Widget* widget) {
  return castByName<RotateView3DWidget>(widget, kRotateView3DMark);
}

HslBarWidget* GameWidgetsFactory::getAsHslBarWidget(Widget* widget) {
  return castByName<HslBarWidget>(widget, kHslMark);
}

NitroAdditionalWidget* GameWidgetsFactory::getAsNitroAdditionalWidget(Widget* widget) {
  return castByName<NitroAdditionalWidget>(widget, kNitroMark);
}

GameWidgetsFactory::GameWidgetsFactory() {
  // The hook is a free function, so it needs no live GameWidgetsFactory. Without a widget factory
  // at this moment nothing is installed, and it is not tried again later.
  if (WidgetFactory* factory = WidgetFactory::get()) factory->setGameHook(&createGameWidget);
}

void GameWidgetsFactory::registerNavigationEventHandler(NavigationWidget* widget,
                                                        NavigationWidget::ExtendedEventsHandler* handler) {
  if (widget) widget->setExtendedEventsHandler(handler);
}

}  // namespace widget::gui
