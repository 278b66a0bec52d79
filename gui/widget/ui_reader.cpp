/*
 * Reads the text of a UI file into a tree of widget prototypes in two steps. parseUiText checks
 * the raw bytes for what the XML parser could not take, then parses them into a document.
 * readUiDocument walks the children of the document's root, giving widgets to parseNode and
 * connection lists to readConnections. parseNode recurses through the elements and uses the
 * prototype's initialised flag to tell the element that describes the prototype itself from one
 * that describes a child. Properties go to a table of named fields first and become free-form
 * properties if no entry matches.
 */
#include "gui/widget/ui_reader.h"

#include <tinyxml.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>

#include "core/cstl/strings.h"
#include "core/log/log_level.h"
#include "core/log/log_sink.h"
#include "fs/text/c_locale.h"
#include "gui/widget/signal_id.h"
#include "gui/widget/widget_proto.h"

namespace widget::gui::detail {

namespace {

constexpr char kChannel[] = "GUI:UI";
constexpr std::size_t kPixmapPathCapacity = 256;

// Program-wide, so that generated names stay unique across files.
std::uint32_t gUnknownNameCounter = 0;

// The order matters: parseNode descends into the kinds from kUi to kItem, so kOther and kProperty
// must stay outside that range.
enum ElementKind { kOther = 0, kUi = 1, kWidget = 2, kLayout = 3, kItem = 4, kProperty = 5 };

ElementKind kindOf(const char* name) {
  if (std::strcmp(name, "ui") == 0) return kUi;
  if (std::strcmp(name, "widget") == 0) return kWidget;
  if (std::strcmp(name, "layout") == 0) return kLayout;
  if (std::strcmp(name, "item") == 0) return kItem;
  if (std::strcmp(name, "property") == 0) return kProperty;
  return kOther;
}

// Ties the spelling of a key in an "enum" value to its navigation key value.
struct KeyName {
  const char* name;
  NavigationKey key;
};

constexpr KeyName kKeyNames[] = {
    {"Navigation::KEY_START", KEY_START},
    {"Navigation::KEY_SELECT", KEY_SELECT},
    {"Navigation::KEY_PADR_LEFT", KEY_PADR_LEFT},
    {"Navigation::KEY_PADR_RIGHT", KEY_PADR_RIGHT},
    {"Navigation::KEY_PADR_UP", KEY_PADR_UP},
    {"Navigation::KEY_PADR_DOWN", KEY_PADR_DOWN},
    {"Navigation::KEY_SHIFT_L1", KEY_SHIFT_L1},
    {"Navigation::KEY_SHIFT_L2", KEY_SHIFT_L2},
    {"Navigation::KEY_SHIFT_R1", KEY_SHIFT_R1},
    {"Navigation::KEY_SHIFT_R2", KEY_SHIFT_R2},
    {"Navigation::KEY_JOYR_UP", KEY_JOYR_UP},
    {"Navigation::KEY_JOYR_DOWN", KEY_JOYR_DOWN},
    {"Navigation::KEY_ESC", KEY_ESC},
    {"Navigation::KEY_PAGEUP", KEY_PAGEUP},
    {"Navigation::KEY_PAGEDOWN", KEY_PAGEDOWN},
};

// Later flags override earlier ones.
struct AlignmentFlag {
  const char* flag;
  int horizontal;  // -1: unchanged
  int vertical;
};

constexpr AlignmentFlag kAlignmentFlags[] = {
    {"Qt::AlignCenter", kAlignCentre, kAlignCentre},
    {"Qt::AlignHCenter", kAlignCentre, -1},
    {"Qt::AlignJustify", kAlignJustify, -1},
    {"Qt::AlignLeft", kAlignLeft, -1},
    {"Qt::AlignRight", kAlignRight, -1},
    {"Qt::AlignVCenter", -1, kAlignCentre},
    {"Qt::AlignTop", -1, kAlignTop},
    {"Qt::AlignBottom", -1, kAlignBottom},
};

// The text of an element's first child node when that is a text node.
const char* textOf(const TiXmlElement* element) {
  if (!element) return nullptr;
  const TiXmlNode* first = element->FirstChild();
  return first && first->ToText() ? first->Value() : nullptr;
}

// The value of a property sits in a child element named after its type, such as "string" or
// "number".
const char* valueText(const TiXmlElement* property, const char* valueElement) {
  return textOf(property->FirstChildElement(valueElement));
}

// A missing text counts as 0, so a caller that must tell the two apart has to look for the element
// first.
std::int32_t toNumber(const char* text) {
  if (!text) return 0;
  const char* end = nullptr;
  return fs::text::toInt32(text, &end, 10);
}

float toFloat(const char* text) {
  if (!text) return 0.0f;
  const char* end = nullptr;
  return static_cast<float>(fs::text::toDouble(text, &end));
}

// The two words are matched in lower case only; any other text is read as a number, so "1" is true
// and "0" is false.
bool toBool(const char* text) {
  if (!text) return false;
  if (std::strcmp(text, "true") == 0) return true;
  if (std::strcmp(text, "false") == 0) return false;
  return toNumber(text) != 0;
}

// The number of a named child element; 0 when it is missing.
std::int32_t childNumber(const TiXmlElement* parent, const char* name) {
  return toNumber(textOf(parent->FirstChildElement(name)));
}

float childFloat(const TiXmlElement* parent, const char* name) {
  return toFloat(textOf(parent->FirstChildElement(name)));
}

// childNumber gives 0 for a missing element, so this is how a caller tells an incomplete rectangle
// or colour from one with zeros in it.
bool hasChildren(const TiXmlElement* parent, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (!parent->FirstChildElement(name)) return false;
  return true;
}

// A string field from the "string" value; a missing value leaves it.
void readString(const TiXmlElement* property, char*& field) {
  if (const char* text = valueText(property, "string")) WidgetProto::setString(field, text);
}

// A missing or unknown key name leaves the field as it was.
void readKey(const TiXmlElement* property, std::int32_t& field) {
  const char* text = valueText(property, "enum");
  if (!text) return;
  for (const KeyName& entry : kKeyNames)
    if (cstl::compareNoCase(text, entry.name) == 0) {
      field = entry.key;
      return;
    }
}

void readAlignment(const TiXmlElement* property, Alignment& alignment) {
  const char* text = valueText(property, "set");
  if (!text) return;
  // The order of the table decides, not the order in the text: "Qt::AlignTop|Qt::AlignCenter"
  // first centres both axes, then sets the vertical one to top.
  for (const AlignmentFlag& entry : kAlignmentFlags) {
    if (!std::strstr(text, entry.flag)) continue;
    if (entry.horizontal >= 0) alignment.horizontal = static_cast<std::uint8_t>(entry.horizontal);
    if (entry.vertical >= 0) alignment.vertical = static_cast<std::uint8_t>(entry.vertical);
  }
}

// The texture name is the picture's file name without its folders and from
// its first dot on.
void readPixmap(const TiXmlElement* property, Pixmap& pixmap) {
  const char* text = valueText(property, "pixmap");
  if (!text) return;
  // Works on a copy, because the name is cut out in place.
  char path[kPixmapPathCapacity];
  cstl::copyStringBounded(path, text, sizeof path);
  char* stem = path;
  // Both kinds of slash separate folders, and the last one found wins. With the cut at the first
  // dot below, "art/hud\icon.small.tga" becomes "icon".
  for (char* c = path; *c; ++c)
    if (*c == '\\' || *c == '/') stem = c + 1;
  if (char* dot = std::strchr(stem, '.')) *dot = '\0';
  WidgetProto::setString(pixmap.texName, stem);
}

std::uint32_t argbOf(const TiXmlElement* color) {
  auto channel = [color](const char* name) {
    // The mask keeps a channel from spilling into its neighbours: 300 becomes 44, and -1 becomes
    // 255.
    return static_cast<std::uint32_t>(childNumber(color, name)) & 0xFFu;
  };
  // Alpha is fixed at full. Red 255, green 128 and blue 0 give 0xFFFF8000.
  return 0xFF000000u | channel("red") << 16 | channel("green") << 8 | channel("blue");
}

void readColor(const TiXmlElement* property, std::uint32_t& argb) {
  const TiXmlElement* color = property->FirstChildElement("color");
  // A colour that lacks a channel leaves the old value in place.
  if (color && hasChildren(color, {"red", "green", "blue"})) argb = argbOf(color);
}

// A property of a name no field has: its value element decides the class.
void readFreeForm(const TiXmlElement* property, const char* name, WidgetProto& proto) {
  // Stays null when no value element is known or when a rectangle or colour is incomplete; the
  // property is then skipped.
  Property* made = nullptr;
  // The first element found in the order string, rect, color, number settles the class. A later
  // kind is not tried, even if the earlier one turns out to be incomplete.
  if (const TiXmlElement* string = property->FirstChildElement("string")) {
    const char* text = textOf(string);
    made = new (std::nothrow) PropertyString(name, text ? text : "");
  } else if (const TiXmlElement* rect = property->FirstChildElement("rect")) {
    if (hasChildren(rect, {"x", "y", "width", "height"}))
      made = new (std::nothrow) PropertyRect(name, childNumber(rect, "x"), childNumber(rect, "y"),
                                             childNumber(rect, "width"), childNumber(rect, "height"));
  } else if (const TiXmlElement* color = property->FirstChildElement("color")) {
    if (hasChildren(color, {"red", "green", "blue"})) made = new (std::nothrow) PropertyColor(name, argbOf(color));
  } else if (const TiXmlElement* number = property->FirstChildElement("number")) {
    made = new (std::nothrow) PropertyNumber(name, toNumber(textOf(number)));
  }
  // The prototype takes the property over only if addProperty succeeds; otherwise it is still
  // owned here.
  if (made && !proto.addProperty(made)) delete made;
}

using FieldReader = void (*)(const TiXmlElement* property, WidgetProto& proto);

// Readers differ on a missing value: those for strings and keys leave the field alone, while those
// that convert a single number or flag directly store 0 or false.
struct NamedField {
  const char* name;
  FieldReader read;
};

// Names compare exactly; "margin" is known and ignored.
const NamedField kNamedFields[] = {
    {"geometry",
     [](const TiXmlElement* p, WidgetProto& w) {
       const TiXmlElement* rect = p->FirstChildElement("rect");
       // Without a rectangle the geometry stays as it was, but a rectangle that lacks a side gets
       // 0 for it.
       if (!rect) return;
       w.geometry.x = childNumber(rect, "x");
       w.geometry.y = childNumber(rect, "y");
       w.geometry.width = childNumber(rect, "width");
       w.geometry.height = childNumber(rect, "height");
     }},
    {"text", [](const TiXmlElement* p, WidgetProto& w) { readString(p, w.text.text); }},
    {"Text", [](const TiXmlElement* p, WidgetProto& w) { readString(p, w.text.text); }},
    {"margin", [](const TiXmlElement*, WidgetProto&) {}},
    {"spacing",
     [](const TiXmlElement* p, WidgetProto& w) {
       // Sets both directions. Properties are applied in document order, so a horizontalSpacing or
       // verticalSpacing that comes later overrides its half.
       w.layout.verticalSpacing = w.layout.horizontalSpacing = toNumber(valueText(p, "number"));
     }},
    {"pixmap", [](const TiXmlElement* p, WidgetProto& w) { readPixmap(p, w.pixmap); }},
    {"alignment", [](const TiXmlElement* p, WidgetProto& w) { readAlignment(p, w.alignment); }},
    {"SBFfilename", [](const TiXmlElement* p, WidgetProto& w) { readString(p, w.flash.sbfFileName); }},
    {"FlashName", [](const TiXmlElement* p, WidgetProto& w) { readString(p, w.flash.flashName); }},
    {"Flash_name", [](const TiXmlElement* p, WidgetProto& w) { readString(p, w.flash.flashName); }},
    {"color", [](const TiXmlElement* p, WidgetProto& w) { readColor(p, w.colorARGB); }},
    {"FontName", [](const TiXmlElement* p, WidgetProto& w) { readString(p, w.text.fontName); }},
    {"FontScale", [](const TiXmlElement* p, WidgetProto& w) { w.text.fontScale = toFloat(valueText(p, "double")); }},
    {"CharSpacing",
     [](const TiXmlElement* p, WidgetProto& w) { w.text.charSpacing = toFloat(valueText(p, "double")); }},
    {"LineSpacing",
     [](const TiXmlElement* p, WidgetProto& w) { w.text.lineSpacing = toFloat(valueText(p, "double")); }},
    {"ViewArea",
     [](const TiXmlElement* p, WidgetProto& w) {
       // The view area is a "rectf" with fractional sides, unlike the whole numbers of the
       // geometry's "rect".
       const TiXmlElement* rect = p->FirstChildElement("rectf");
       if (!rect) return;
       w.pixmap.x = childFloat(rect, "x");
       w.pixmap.y = childFloat(rect, "y");
       w.pixmap.width = childFloat(rect, "width");
       w.pixmap.height = childFloat(rect, "height");
     }},
    {"Movie_name", [](const TiXmlElement* p, WidgetProto& w) { readString(p, w.animation.movieName); }},
    {"startLabel", [](const TiXmlElement* p, WidgetProto& w) { readString(p, w.animation.startLabel); }},
    {"endLabel", [](const TiXmlElement* p, WidgetProto& w) { readString(p, w.animation.endLabel); }},
    {"startFrame",
     [](const TiXmlElement* p, WidgetProto& w) { w.animation.startFrame = toNumber(valueText(p, "number")); }},
    {"endFrame",
     [](const TiXmlElement* p, WidgetProto& w) { w.animation.endFrame = toNumber(valueText(p, "number")); }},
    {"cycled", [](const TiXmlElement* p, WidgetProto& w) { w.animation.cycled = toBool(valueText(p, "bool")); }},
    {"Label", [](const TiXmlElement* p, WidgetProto& w) { readString(p, w.text.label); }},
    {"Rotation", [](const TiXmlElement* p, WidgetProto& w) { w.geometry.rotation = toFloat(valueText(p, "double")); }},
    {"leftMargin", [](const TiXmlElement* p, WidgetProto& w) { w.layout.leftMargin = toNumber(valueText(p, "number")); }},
    {"topMargin", [](const TiXmlElement* p, WidgetProto& w) { w.layout.topMargin = toNumber(valueText(p, "number")); }},
    {"rightMargin",
     [](const TiXmlElement* p, WidgetProto& w) { w.layout.rightMargin = toNumber(valueText(p, "number")); }},
    {"bottomMargin",
     [](const TiXmlElement* p, WidgetProto& w) { w.layout.bottomMargin = toNumber(valueText(p, "number")); }},
    {"horizontalSpacing",
     [](const TiXmlElement* p, WidgetProto& w) { w.layout.horizontalSpacing = toNumber(valueText(p, "number")); }},
    {"verticalSpacing",
     [](const TiXmlElement* p, WidgetProto& w) { w.layout.verticalSpacing = toNumber(valueText(p, "number")); }},
    {"EnterKey", [](const TiXmlElement* p, WidgetProto& w) { readKey(p, w.navigationKeys.enterKey); }},
    {"EscKey", [](const TiXmlElement* p, WidgetProto& w) { readKey(p, w.navigationKeys.escKey); }},
    {"AutorepeatStartTime",
     [](const TiXmlElement* p, WidgetProto& w) {
       w.navigationKeys.autorepeatStartTime = toFloat(valueText(p, "double"));
     }},
    {"AutorepeatTime",
     [](const TiXmlElement* p, WidgetProto& w) { w.navigationKeys.autorepeatTime = toFloat(valueText(p, "double")); }},
};

void readProperty(const TiXmlElement* property, WidgetProto& proto) {
  const char* name = property->Attribute("name");
  if (!name) return;
  // Named fields go first, so a free-form property cannot carry one of their names. The comparison
  // minds letter case: "Color" is not "color" and becomes free-form.
  for (const NamedField& field : kNamedFields)
    if (std::strcmp(name, field.name) == 0) {
      field.read(property, proto);
      return;
    }
  readFreeForm(property, name, proto);
}

// A nameless widget gets a generated name, which is also written into the
// document, so that a second read of the element finds the same name.
bool readClassAndName(TiXmlElement* element, WidgetProto& proto) {
  const char* className = element->Attribute("class");
  // Without a class the element does not identify a widget: the class is emptied, the name is left
  // alone, and false keeps the prototype uninitialised.
  if (!className) {
    WidgetProto::setString(proto.className, "");
    return false;
  }
  WidgetProto::setString(proto.className, className);
  const char* name = element->Attribute("name");
  // An empty name is treated like a missing one.
  if (name && name[0]) {
    WidgetProto::setString(proto.name, name);
    return true;
  }
  // Room for "Unknown", a 32-bit number of up to 11 characters with its sign, and the terminator:
  // 19 bytes at most.
  char generated[24];
  std::snprintf(generated, sizeof generated, "Unknown%d", static_cast<int>(gUnknownNameCounter++));
  WidgetProto::setString(proto.name, generated);
  element->SetAttribute("name", generated);
  return true;
}

void parseNode(TiXmlNode* node, WidgetProto& proto);

void parseChildren(TiXmlNode* node, WidgetProto& proto) {
  for (TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) parseNode(child, proto);
}

// A "widget" or "layout" element met once the prototype has its class is a
// child: the one of the same name and class is updated, else a new one made.
void parseChildWidget(TiXmlElement* element, WidgetProto& proto) {
  // The class and name are read here just for the lookup; parseNode reads them again into the
  // prototype it fills. The generated name written into the element makes both reads agree.
  WidgetProto probe;
  WidgetProto* existing = readClassAndName(element, probe) ? proto.findChild(probe.name, probe.className) : nullptr;
  if (existing) {
    // Cleared so that parseNode takes the element as the existing child's own description. With
    // the flag still set, it would treat the element as a child of that child.
    existing->initialised = false;
    parseNode(element, *existing);
    return;
  }
  auto* child = new (std::nothrow) WidgetProto;
  if (!child) return;
  parseNode(element, *child);
  // The child joins its parent only once its whole subtree has been read, and is deleted here if
  // the parent does not take it.
  if (!proto.addChild(child)) delete child;
}

// Text, comments and other nodes are skipped.
void parseNode(TiXmlNode* node, WidgetProto& proto) {
  TiXmlElement* element = node->ToElement();
  if (!element) return;
  ElementKind kind = kindOf(element->Value());
  if (kind == kWidget || kind == kLayout) {
    // For widget A holding layout B, the first call names the prototype A and descends; B then
    // finds the flag set and becomes a child of A. The "ui" and "item" elements change nothing and
    // are only walked through.
    if (proto.initialised) {
      parseChildWidget(element, proto);
      return;
    }
    // If the class is missing the flag stays false, and the next widget or layout element below
    // describes this same prototype.
    proto.initialised = readClassAndName(element, proto);
  } else if (kind == kProperty) {
    readProperty(element, proto);
  }
  // The children of a property are its value, which readProperty has already used, so the walk
  // does not enter them.
  if (kind >= kUi && kind <= kItem) parseChildren(element, proto);
}

bool readConnection(const TiXmlElement* connection, WidgetProto& proto) {
  const char* sender = textOf(connection->FirstChildElement("sender"));
  const char* receiver = textOf(connection->FirstChildElement("receiver"));
  const char* signal = textOf(connection->FirstChildElement("signal"));
  const char* slot = textOf(connection->FirstChildElement("slot"));
  // A connection needs all four texts; an incomplete one is left out and reported through the
  // result.
  if (!sender || !receiver || !signal || !slot) return false;
  // The ids are stored in one byte, which is enough as long as they stay below 256; the highest
  // now is 28.
  auto* made = new (std::nothrow) WidgetConnection(sender, receiver, static_cast<std::uint8_t>(signalIdOfName(signal)),
                                                   static_cast<std::uint8_t>(signalIdOfName(slot)));
  if (!made) return false;
  proto.addConnection(made);
  return true;
}

bool readConnections(const TiXmlElement* connections, WidgetProto& proto) {
  // readConnection stands first in the && below, so the remaining connections are still read after
  // one has failed.
  bool all = true;
  for (const TiXmlElement* c = connections->FirstChildElement("connection"); c; c = c->NextSiblingElement("connection"))
    all = readConnection(c, proto) && all;
  return all;
}

// The parser and the walk recurse once per nesting level, so a deep enough
// file would overflow the stack. This scan follows the parser's reading of
// tags, comments, character data and the declaration far enough to find the
// deepest nesting it would reach; past what the parser reads it may only
// count too much. UI files nest a few dozen levels.
constexpr unsigned kMaxNesting = 256;

// Only the text is folded, so with foldCase the word itself must already be in folded form.
bool startsWith(const char* p, const char* end, const char* word, bool foldCase) {
  for (; *word; ++p, ++word) {
    // The end is tested before each read, since the data need not be terminated.
    if (p == end) return false;
    char a = foldCase ? cstl::foldAscii(*p) : *p;
    if (a != *word) return false;
  }
  return true;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// As the parser's name rule with UTF-8: bytes above 126 count as letters.
bool startsName(char c) {
  auto b = static_cast<unsigned char>(c);
  return b >= 127 || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_';
}

// Returns the place just after the word, or end if it is missing, so an unclosed comment takes up
// the rest of the text.
const char* find(const char* p, const char* end, const char* word) {
  for (; p != end; ++p)
    if (startsWith(p, end, word, false)) return p + std::strlen(word);
  return end;
}

// Must be called with p on the opening quote, which also decides the closing one; the other quote
// mark inside is ordinary text.
const char* skipQuoted(const char* p, const char* end) {
  char quote = *p++;
  while (p != end && *p != quote) ++p;
  return p == end ? end : p + 1;
}

// "<?xml": its three known attributes may quote a '>'; anything else runs to
// a blank or '>'.
const char* skipDeclaration(const char* p, const char* end) {
  while (p != end) {
    if (*p == '>') return p + 1;
    while (p != end && isSpace(*p)) ++p;
    // These attributes are tried after blanks are skipped, and only their quoted values can hide a
    // '>'.
    if (startsWith(p, end, "version", true) || startsWith(p, end, "encoding", true) ||
        startsWith(p, end, "standalone", true)) {
      while (p != end && *p != '=' && *p != '>') ++p;
      // On a '>' the loop starts again and its first test ends the declaration there.
      if (p == end || *p == '>') continue;
      ++p;
      while (p != end && isSpace(*p)) ++p;
      // Skipping the whole value keeps a '>' inside it from ending the declaration. A value
      // without quotes is left to the scan below.
      if (p != end && (*p == '"' || *p == '\'')) {
        p = skipQuoted(p, end);
        continue;
      }
    }
    while (p != end && *p != '>' && !isSpace(*p)) ++p;
  }
  return end;
}

// An element's start tag from its '<': whether it opens a level (ends in
// '>', not "/>"), and where it ends.
const char* skipStartTag(const char* p, const char* end, bool* opens) {
  *opens = false;
  // Steps over the '<'.
  ++p;
  while (p != end) {
    // A quoted attribute value may contain '>' or "/>" without ending the tag, as in title="a>b".
    if (*p == '"' || *p == '\'') {
      p = skipQuoted(p, end);
      continue;
    }
    // A slash counts only directly before '>'; elsewhere in the tag it is passed over.
    if (*p == '/' && p + 1 != end && p[1] == '>') return p + 2;
    if (*p == '>') {
      *opens = true;
      return p + 1;
    }
    ++p;
  }
  return end;
}

// The parser steps over a multi-byte character by its lead byte alone, so a
// lead byte without its continuation bytes would carry it past the end.
bool wellFormedUtf8(const char* p, const char* end) {
  while (p < end) {
    auto lead = static_cast<unsigned char>(*p++);
    // The number of continuation bytes the lead byte calls for: 0x41 needs none, 0xC3 one, 0xE2
    // two and 0xF0 three. A byte that cannot lead, such as 0x80 or 0xFF, gives -1.
    int more = lead < 0x80 ? 0 : lead >= 0xC2 && lead <= 0xDF ? 1 : lead >= 0xE0 && lead <= 0xEF ? 2
             : lead >= 0xF0 && lead <= 0xF4                   ? 3
                                                              : -1;
    // Tested before the loop reads on, so a character cut off at the end is rejected without going
    // past it.
    if (more < 0 || end - p < more) return false;
    for (; more > 0; --more)
      if ((static_cast<unsigned char>(*p++) & 0xC0) != 0x80) return false;
  }
  return true;
}

bool nestsWithin(const char* p, const char* end, unsigned limit) {
  unsigned depth = 0;
  while (p != end) {
    // Every branch below moves p forward, which is what ends the loop.
    if (*p != '<') {
      ++p;
    } else if (startsWith(p, end, "<!--", false)) {
      // The search starts after the opening mark, so the dashes of "<!--" cannot serve as part of
      // the closing "-->".
      p = find(p + 4, end, "-->");
    } else if (startsWith(p, end, "<![CDATA[", false)) {
      p = find(p + 9, end, "]]>");
    } else if (startsWith(p, end, "<?xml", true)) {
      p = skipDeclaration(p + 5, end);
    } else if (startsWith(p, end, "</", false)) {
      // A closing tag with no open element leaves the depth at 0 rather than wrapping the unsigned
      // counter.
      if (depth > 0) --depth;
      p = find(p, end, ">");
    } else if (p + 1 != end && startsName(p[1])) {
      bool opens = false;
      p = skipStartTag(p, end, &opens);
      // Only a tag that opens a level counts. With a limit of 256, the 256th nested element passes
      // and the 257th fails; "<item/>" adds nothing.
      if (opens && ++depth > limit) return false;
    } else {
      // Other markup, such as "<!DOCTYPE", runs to the next '>' and opens no level.
      p = find(p, end, ">");
    }
  }
  return true;
}

}  // namespace

bool parseUiText(TiXmlDocument& document, const char* name, const void* data, std::size_t size) {
  // The parser stops at a NUL, which would pass what comes before it off as
  // the whole file.
  if (size != 0 && std::memchr(data, '\0', size)) {
    vel::logSinkf(vel::MSG_WARNING, kChannel, "%s: not a UI file: it holds a NUL byte", name);
    return false;
  }
  const char* begin = static_cast<const char*>(data);
  // This and the nesting check must come before Parse, since they rule out input that would carry
  // the parser past the end of the text or overflow the stack.
  if (!wellFormedUtf8(begin, begin + size)) {
    vel::logSinkf(vel::MSG_WARNING, kChannel, "%s: not a UI file: it is not well-formed UTF-8", name);
    return false;
  }
  if (!nestsWithin(begin, begin + size, kMaxNesting)) {
    vel::logSinkf(vel::MSG_WARNING, kChannel, "%s: not a UI file: its elements nest deeper than %u", name,
                  kMaxNesting);
    return false;
  }
  // Parse expects a terminated string, which the caller's data need not be.
  std::string text(begin, size);
  // The encoding is fixed to UTF-8, which the check above has already required.
  document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
  if (!document.Error()) return true;
  vel::logSinkf(vel::MSG_WARNING, kChannel, "%s: not a UI file: %s at line %d, column %d", name,
                document.ErrorDesc(), document.ErrorRow(), document.ErrorCol());
  return false;
}

bool readUiDocument(TiXmlDocument& document, WidgetProto& proto) {
  TiXmlElement* root = document.RootElement();
  // A document without a root element counts as read and leaves the prototype as it was.
  if (!root) return true;
  bool result = true;
  for (TiXmlNode* node = root->FirstChild(); node; node = node->NextSibling()) {
    TiXmlElement* element = node->ToElement();
    if (!element) continue;
    // Once a widget with a class has been read here, a further one at this level becomes its
    // child, because the initialised flag is set by then.
    if (std::strcmp(element->Value(), "widget") == 0)
      parseNode(element, proto);
    else if (std::strcmp(element->Value(), "connections") == 0)
      result = readConnections(element, proto) && result;
  }
  // False means that at least one connection was left out; the widgets and the other connections
  // have been read all the same.
  return result;
}

bool readUiText(WidgetProto& proto, const char* name, const void* data, std::size_t size) {
  TiXmlDocument document;
  if (!parseUiText(document, name, data, size)) return false;
  // Cleared only after the text has parsed, so a rejected text leaves the prototype untouched.
  proto.clearReadLists();
  return readUiDocument(document, proto);
}

}  // namespace widget::gui::detail
