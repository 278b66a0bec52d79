/*
 * Copies both names into blocks the connection owns and frees with itself, so the caller's strings
 * need not outlive the constructor.
 */
#include "gui/widget/widget_connection.h"

#include "datacompile/block/block.h"

namespace widget::gui {

WidgetConnection::WidgetConnection(const char* sender, const char* receiver, std::uint8_t signal, std::uint8_t slot)
    : sender(datacompile::copyString(sender)), receiver(datacompile::copyString(receiver)), signal(signal), slot(slot) {}

WidgetConnection::~WidgetConnection() {
  datacompile::freeBlock(sender);
  datacompile::freeBlock(receiver);
}

}  // namespace widget::gui
