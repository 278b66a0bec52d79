// UI files are outside input: any bytes read as one give a prototype tree or
// a refusal, and reading them again onto that tree (a reload) stays sound.
#include <cstddef>
#include <cstdint>

#include "core/log/log_tracer.h"
#include "gui/widget/ui_reader.h"
#include "gui/widget/widget_proto.h"

namespace {

// Refusals are expected by the million; keep them off standard error.
class Quiet : public vel::LogTracer {
 public:
  void trace(const vel::LogRecord&) override {}
};

// Touches what the widget kinds read of every prototype.
unsigned visit(const widget::gui::WidgetProto& proto) {
  unsigned seen = static_cast<unsigned>(proto.classOf()) + proto.connections.count();
  for (widget::gui::Property* p : proto.properties) seen += proto.findProperty(p->name()) == p;
  for (widget::gui::WidgetProto* child : proto.children) {
    seen += proto.findChild(child->name, child->className) != nullptr;
    seen += visit(*child);
  }
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Quiet quiet;
  static bool registered = (vel::registerLogTracer(&quiet), true);
  (void)registered;
  widget::gui::WidgetProto proto;
  for (int pass = 0; pass < 2; ++pass) {
    widget::gui::detail::readUiText(proto, "fuzz input", data, size);
    proto.initialised = false;
    visit(proto);
  }
  return 0;
}
