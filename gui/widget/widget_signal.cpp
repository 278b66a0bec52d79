/*
 * Queues widget signals in a ring and hands them out on the timer step. emit() shows a record to
 * the subscribers at once and then stores it; OnTimer() drains the ring through deliver(). A
 * record with a receiver goes to the widget of that path, while one without is compared with the
 * connections, and each match emits a new record, which the same drain can still deliver. The
 * event handler, if set, is told of both kinds last.
 */
#include "gui/widget/widget_signal.h"

#include <cstring>

#include "app/orn/signal_event_handler.h"
#include "core/cstl/strings.h"
#include "core/log/log_level.h"
#include "core/log/log_sink.h"
#include "gui/widget/widget.h"
#include "gui/widget/widget_factory.h"

namespace widget::gui {

namespace {

constexpr char kChannel[] = "GUI:Signal";

void copyText(char (&out)[WidgetSignalRecord::kTextCapacity], const char* text) {
  cstl::copyStringBounded(out, text ? text : "", sizeof out);
}

bool containsRootPrefix(const char* path, const char* prefix, std::size_t length) {
  // A hit counts only if a backslash follows: "menu" is found in "menu\ok" but not in "menu2\ok".
  // After a miss the search resumes one character on.
  for (const char* p = path; (p = std::strstr(p, prefix)) != nullptr; ++p)
    if (p[length] == '\\') return true;
  return false;
}

}  // namespace

WidgetSignalRecord WidgetSignalRecord::make(std::int32_t id, std::int32_t parameter, const char* sender,
                                            const char* receiver, const char* data) {
  WidgetSignalRecord record;
  record.id = id;
  record.parameter = parameter;
  copyText(record.sender, sender);
  copyText(record.receiver, receiver);
  copyText(record.data, data);
  return record;
}

WidgetSignal::WidgetSignal() : ornp::HDL_TIMER(kOrder, ornp::getTimerCollection()) {}

WidgetSignal::~WidgetSignal() { subscribers_.clear(); }

void WidgetSignal::emit(const WidgetSignalRecord& signal) {
  for (WidgetSignalSubscriber* subscriber : subscribers_) subscriber->handleSignal(signal);
  if (count_ == kCapacity) {
    // With start_ 255 and a full ring, start_ wraps to 0 and count_ falls to 255, so the new
    // record takes the slot just given up, 255.
    start_ = (start_ + 1) % kCapacity;
    --count_;
  }
  records_[(start_ + count_) % kCapacity] = signal;
  ++count_;
}

void WidgetSignal::removeSubscriber(WidgetSignalSubscriber* subscriber) {
  for (auto* node = subscribers_.head(); node; node = node->next)
    if (node->value == subscriber) {
      subscribers_.erase(node);
      return;
    }
}

void WidgetSignal::removeConnectionsOf(const char* rootName) {
  if (!rootName) return;
  std::size_t length = std::strlen(rootName);
  for (WidgetConnection* c = connections_.head(); c;) {
    // The successor is read first because remove() unlinks c. The connection is not deleted here.
    WidgetConnection* next = c->nextItem();
    if (containsRootPrefix(c->sender, rootName, length) || containsRootPrefix(c->receiver, rootName, length))
      connections_.remove(c);
    c = next;
  }
}

// The record is taken out of the ring before anything handles it: what the
// handling emits may fill the ring, and must not overwrite it mid-delivery.
void WidgetSignal::OnTimer(float) {
  std::int32_t delivered = 0;
  while (count_ > 0) {
    // Tested before a record is taken out, so after 1024 deliveries the rest stay queued in their
    // order.
    if (delivered == kMaxDeliveriesPerFrame) {
      vel::logSinkf(vel::MSG_WARNING, kChannel,
                    "%d signals delivered in one frame; %d wait for the next (a cycle of connections?)", delivered,
                    count_);
      return;
    }
    WidgetSignalRecord record = records_[start_];
    start_ = (start_ + 1) % kCapacity;
    --count_;
    deliver(record);
    ++delivered;
  }
}

void WidgetSignal::deliver(const WidgetSignalRecord& record) {
  if (record.receiver[0] != '\0' && WidgetFactory::exists())
    if (Widget* widget = WidgetFactory::get()->findByPath(record.receiver)) widget->handleSignal(record);
  // If signal 5 of "a" is connected to slot 9 of "b", the new record has id 9, parameter 5 and
  // receiver "b", with the data passed on.
  if (record.receiver[0] == '\0')
    for (WidgetConnection* c = connections_.head(); c; c = c->nextItem())
      if (record.id == c->signal && cstl::compareNoCase(record.sender, c->sender) == 0)
        emit(WidgetSignalRecord::make(c->slot, c->signal, c->sender, c->receiver, record.data));
  if (handler_) handler_->onWidgetEvent(record.id, record.sender, record.receiver, record.data);
}

}  // namespace widget::gui
