#pragma once

#include <cstdint>

#include "core/cstl/exclusive_bidirectional_list.h"

namespace widget::gui {

struct WidgetConnection;
using WidgetConnectionList = cstl::ExclusiveBidirectionalList<WidgetConnection>;

// A signal of one widget wired to a slot of another. In a prototype the two
// names are widget names; a root widget registers copies under full path names.
struct WidgetConnection : WidgetConnectionList::Item {
  WidgetConnection(const char* sender, const char* receiver, std::uint8_t signal, std::uint8_t slot);
  WidgetConnection(const WidgetConnection&) = delete;
  WidgetConnection& operator=(const WidgetConnection&) = delete;
  ~WidgetConnection();

  char* sender;
  char* receiver;
  std::uint8_t signal;
  std::uint8_t slot;
};

}  // namespace widget::gui
