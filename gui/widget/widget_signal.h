#pragma once

#include <cstdint>

#include "app/ornp/hdl_timer.h"
#include "core/cstl/bidirectional_list.h"
#include "core/cstl/singleton.h"
#include "gui/widget/signal_id.h"
#include "gui/widget/widget_connection.h"

namespace widget::gui {

class SignalEventHandler;

// One signal between widgets: what happened (or what is asked), who sent it
// and to whom. An empty receiver makes it a broadcast, which only the
// connections and the game's event handler see.
struct WidgetSignalRecord {
  static constexpr std::uint32_t kTextCapacity = 128;  // 127 characters and the terminator

  // Texts longer than 127 characters are cut; null counts as empty.
  static WidgetSignalRecord make(std::int32_t id, std::int32_t parameter, const char* sender, const char* receiver,
                                 const char* data);

  std::int32_t id = wstNone;
  std::int32_t parameter = 0;  // for a connection's signal, the id that fired it
  char sender[kTextCapacity] = {};
  char receiver[kTextCapacity] = {};
  char data[kTextCapacity] = {};
};

// Sees every emitted signal before it is queued.
class WidgetSignalSubscriber {
 public:
  virtual bool handleSignal(const WidgetSignalRecord& signal) = 0;

 protected:
  ~WidgetSignalSubscriber() = default;
};

// The one dispatcher of widget signals: a ring of pending records, delivered
// once a frame after the widget trees' own timer step.
class WidgetSignal : public ornp::HDL_TIMER, public cstl::Singleton<WidgetSignal> {
 public:
  static constexpr std::uint32_t kOrder = 550;
  static constexpr std::int32_t kCapacity = 256;
  // A cyclic chain of connections trickles from frame to frame instead of
  // holding one frame for ever.
  static constexpr std::int32_t kMaxDeliveriesPerFrame = 4 * kCapacity;

  WidgetSignal();
  ~WidgetSignal() override;

  // A full ring drops its oldest record first.
  void emit(const WidgetSignalRecord& signal);

  // Registered connections are their root widget's; they are tried in the
  // order they were added.
  void addConnection(WidgetConnection* connection) { connections_.pushBack(connection); }
  void removeConnection(WidgetConnection* connection) { connections_.remove(connection); }
  // Those whose sender or receiver path holds "root\".
  void removeConnectionsOf(const char* rootName);
  bool addSubscriber(WidgetSignalSubscriber* subscriber) { return subscribers_.pushBack(subscriber); }
  void removeSubscriber(WidgetSignalSubscriber* subscriber);
  void setSignalEventHandler(SignalEventHandler* handler) { handler_ = handler; }
  SignalEventHandler* getSignalEventHandler() const { return handler_; }

  void OnTimer(float step) override;

  std::int32_t pending() const { return count_; }
  // The i-th pending record, the oldest being 0.
  const WidgetSignalRecord& at(std::int32_t i) const { return records_[(start_ + i) % kCapacity]; }
  const WidgetConnectionList& connections() const { return connections_; }

 private:
  void deliver(const WidgetSignalRecord& record);

  std::int32_t start_ = 0;
  std::int32_t count_ = 0;
  WidgetSignalRecord records_[kCapacity];
  cstl::BidirectionalList<WidgetSignalSubscriber*> subscribers_;
  WidgetConnectionList connections_;
  SignalEventHandler* handler_ = nullptr;
};

}  // namespace widget::gui
