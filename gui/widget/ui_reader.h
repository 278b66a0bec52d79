#pragma once

#include <cstddef>

class TiXmlDocument;

// The UI file reader over TinyXML: the element walk that fills a prototype
// tree. WidgetProto::load reads the file through the file tree and calls these.
namespace widget::gui {

class WidgetProto;

namespace detail {

// Parses UTF-8 text; false, with the parser's reason reported under the
// name, when it is no well-formed document or holds a NUL byte.
bool parseUiText(TiXmlDocument& document, const char* name, const void* data, std::size_t size);
// Walks the root element's "widget" and "connections" children into the
// prototype; false when a connection was incomplete. Generated widget names
// are written back into the document.
bool readUiDocument(TiXmlDocument& document, WidgetProto& proto);
// Both on a text in memory, replacing what a reload replaces; the prototype
// is unchanged when the text does not parse.
bool readUiText(WidgetProto& proto, const char* name, const void* data, std::size_t size);

}  // namespace detail
}  // namespace widget::gui
