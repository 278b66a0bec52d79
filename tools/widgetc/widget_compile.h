#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/widget/widget_proto.h"

// The widget compiler: UI files become the "Widget" sections (version 9) that
// the widget importer loads from scene files, one compiled prototype tree a
// section.
namespace widgetc {

inline constexpr std::uint32_t kSectionVersion = 9;

// The prototype trees of a file: a "WidgetProtoList" gives one per entry,
// named by its "name" attribute, its UI files named relative to the list's
// folder; any other file is one UI file. The file system must be up, with
// the host's root mounted. False, with the reason, when a file does not load.
bool readWidgetInput(const std::string& path, std::vector<std::unique_ptr<widget::gui::WidgetProto>>* protos,
                     bool* isList, std::string* error);

// The "Widget" section of one tree: its image in stream form, the same bytes
// for the same tree. Rectangle properties have no compiled form and are left out.
bool widgetSection(const widget::gui::WidgetProto& proto, std::vector<std::uint8_t>* section, std::string* error);

// The file name a listed prototype's section is written under: its name and
// ".widget"; empty when the name is missing or is no plain file name.
std::string sectionFileName(const widget::gui::WidgetProto& proto);

}  // namespace widgetc
