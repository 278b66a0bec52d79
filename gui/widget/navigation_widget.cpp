/*
 * Turns device input into navigation by building a set of input events once and polling them in
 * each timer step. The constructor joins fixed direction keys with the prototype's enter and
 * escape keys, and makes for each binding one event for the device kind plus one for each matching
 * device. OnTimer updates the event group first, then, if the widget can take input, emits a
 * signal for each active combined event and reports active single-device events to the listener.
 */
#include "gui/widget/navigation_widget.h"

#include <new>

#include "core/mem/allocation.h"
#include "input/inp/device.h"
#include "input/inp/device_list.h"
#include "input/inp/event_combinators.h"
#include "input/inp/event_group.h"
#include "input/inp/event_key.h"
#include "input/inp/input_system.h"
#include "gui/widget/widget_proto.h"

namespace widget::gui {

namespace {

constexpr std::int32_t kKeyboard = inp::kKeyboard;
constexpr std::int32_t kPad = inp::kJoystick;
// A second key is the stiffer one, so a half-pressed alternative does not fire.
constexpr float kSecondPress = 0.8f, kPress = 0.4f, kRelease = 0.15f;
constexpr std::int32_t kReturn = 57, kPadEnter = 100;
// Stands in on both devices for a navigation key value the table does not cover.
constexpr std::int32_t kUnknownKey = 3;

struct KeyChannels {
  std::int32_t keyboard, pad;
};

// By navigation key value.
constexpr KeyChannels kKeyTable[] = {
    {57, 10}, {2, 9},  {31, 4},  {1, 2},   {47, 1},  {57, 3},  {56, 5},  {42, 7},
    {31, 6},  {43, 8}, {80, 29}, {81, 30}, {1, 10},  {82, 82}, {83, 83},
};

KeyChannels channelsOf(std::int32_t key) {
  // The table has 15 entries, so 0 to 14 are valid; -1 or 15 gives channel 3 for keyboard and pad
  // alike.
  if (key < 0 || key >= static_cast<std::int32_t>(std::size(kKeyTable))) return {kUnknownKey, kUnknownKey};
  return kKeyTable[key];
}

// A secondKey equal to key means that the binding has no alternative key.
struct BindingSpec {
  std::int32_t kind, key, secondKey;
};

// Runs parallel to the specs in the constructor: entry b is the signal of binding b, so both lists
// must keep the same order. Keyboard and pad halves share their signals.
constexpr SignalId kSignals[NavigationWidget::kBindingCount] = {
    wstNavLeftPressed, wstNavRightPressed, wstNavUpPressed, wstNavDownPressed, wstNavEnterPressed, wstNavEscPressed,
    wstNavLeftPressed, wstNavRightPressed, wstNavUpPressed, wstNavDownPressed, wstNavEnterPressed, wstNavEscPressed};

template <typename T, typename... Args>
inp::EVENT* make(Args... args) {
  return inp::keepIfRegistered(new (MEM_NEW_IN(mem::getSystemDefaultPool())) T(args...));
}

// The key (or key pair) of one device, or of every device of the kind when
// device is null, fired once on the press or with auto-repeat.
inp::EVENT* makeEvent(inp::EVENT_GROUP* group, const BindingSpec& spec, inp::Device* device,
                      const NavigationKeys& timing) {
  // With a device the event listens to that one alone; without it, to the kind.
  auto key = [&](std::int32_t channel, float press) {
    return device ? make<inp::EVENT_KEY>(group, device, channel, press, kRelease)
                  : make<inp::EVENT_KEY>(group, spec.kind, channel, press, kRelease);
  };
  inp::EVENT* source = nullptr;
  if (spec.secondKey != spec.key) {
    inp::EVENT* second = key(spec.secondKey, kSecondPress);
    inp::EVENT* first = key(spec.key, kPress);
    // The alternative needs both halves, so one failure gives up the whole binding event.
    if (!second || !first) return nullptr;
    source = make<inp::EVENT_OR>(group, second, first);
  } else {
    source = key(spec.key, kPress);
  }
  if (!source) return nullptr;
  // A start time of zero or less chooses a single firing for each press instead of auto-repeat.
  if (timing.autorepeatStartTime > 0.0f) {
    auto* repeat = new (MEM_NEW_IN(mem::getSystemDefaultPool())) inp::EVENT_AUTOREPEAT(group, source);
    if (repeat) repeat->setTiming(timing.autorepeatStartTime, timing.autorepeatTime);
    return inp::keepIfRegistered(repeat);
  }
  return make<inp::EVENT_SINGLE_FRONT>(group, source);
}

NavigationKeyBinding* makeBinding(inp::EVENT_GROUP* group, const BindingSpec& spec, const NavigationKeys& timing) {
  auto* binding = new (std::nothrow) NavigationKeyBinding;
  if (!binding) return nullptr;
  // Devices are collected once, here. One past the tenth gets no slot of its own and is covered by
  // the combined event only.
  if (inp::DeviceList* devices = group->getDevices())
    for (std::int32_t i = 0; i < devices->getCount() && binding->deviceCount < NavigationKeyBinding::kMaxDevices;
         ++i) {
      inp::Device* device = devices->getDevice(i);
      if (!device || device->getType() != spec.kind) continue;
      // The slot is counted even if makeEvent returned null, which keeps index d on the d-th
      // device of the kind; isActive reads a null event as inactive.
      binding->perDevice[binding->deviceCount++] = makeEvent(group, spec, device, timing);
    }
  binding->combined = makeEvent(group, spec, nullptr, timing);
  return binding;
}

bool isActive(inp::EVENT* event) { return event && event->isActive(); }

}  // namespace

NavigationWidget::NavigationWidget(WidgetProto* prototype) : Widget(prototype, nullptr) {
  events_ = new (MEM_NEW_IN(mem::getSystemDefaultPool()))
      inp::EVENT_GROUP(inp::InputSystem::getDeviceManager(), kEventCapacity);
  // Without a group or prototype all bindings stay null, which OnTimer and binding() allow for.
  if (!events_ || !prototype) return;
  const NavigationKeys& keys = prototype->navigationKeys;
  const KeyChannels enter = channelsOf(keys.enterKey), esc = channelsOf(keys.escKey);
  // Enter key value 0 maps to {57, 10}: keyboard channel 57 is paired with 100, and the pad uses
  // 10. Value 1 maps to {2, 9}, so its keyboard binding gets 2 twice and no alternative.
  const BindingSpec specs[kBindingCount] = {
      {kKeyboard, 84, 84},
      {kKeyboard, 85, 85},
      {kKeyboard, 86, 86},
      {kKeyboard, 87, 87},
      {kKeyboard, enter.keyboard, enter.keyboard == kReturn ? kPadEnter : enter.keyboard},
      {kKeyboard, esc.keyboard, esc.keyboard},
      {kPad, 47, 47},
      {kPad, 48, 48},
      {kPad, 49, 49},
      {kPad, 50, 50},
      {kPad, enter.pad, enter.pad},
      {kPad, esc.pad, esc.pad},
  };
  for (std::int32_t i = 0; i < kBindingCount; ++i) bindings_[i] = makeBinding(events_, specs[i], keys);
}

// The group owns every event; the bindings only point into it.
NavigationWidget::~NavigationWidget() {
  if (events_) mem::deleteFromPool(events_, mem::getSystemDefaultPool(), mem::ownCodeAddress());
  for (NavigationKeyBinding*& binding : bindings_) {
    delete binding;
    binding = nullptr;
  }
}

bool NavigationWidget::shownAndFocused() const {
  for (const Widget* w = this; w; w = w->getParent())
    if (!w->isVisible()) return false;
  return isFocused() && enabled_;
}

void NavigationWidget::OnTimer(float dt) {
  // Comes before the focus test, so the events keep being updated while the widget is hidden or
  // unfocused; only the reporting stops.
  if (events_) events_->update(dt);
  Widget::OnTimer(dt);
  if (!shownAndFocused()) return;
  for (std::int32_t b = 0; b < kBindingCount; ++b)
    if (bindings_[b] && isActive(bindings_[b]->combined)) emitSignal(kSignals[b]);
  if (!handler_) return;
  // Binding 6 with device 1, for example, is left on the second pad found at construction.
  for (std::int32_t b = 0; b < kBindingCount; ++b) {
    if (!bindings_[b]) continue;
    for (std::int32_t d = 0; d < bindings_[b]->deviceCount; ++d)
      if (isActive(bindings_[b]->perDevice[d])) handler_->onNavigationWidgetExtendedEvent(this, b, d);
  }
}

}  // namespace widget::gui
