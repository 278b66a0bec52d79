/*
 * Copies names and string values into blocks that the properties own, and frees them on
 * destruction.
 */
#include "gui/widget/property.h"

#include "datacompile/block/block.h"

namespace widget::gui {

Property::Property(const char* name, Kind kind) : name_(datacompile::copyString(name)), kind_(kind) {}

Property::~Property() { datacompile::freeBlock(name_); }

PropertyString::PropertyString(const char* name, const char* value)
    : Property(name, kKind), value_(datacompile::copyString(value)) {}

PropertyString::~PropertyString() { datacompile::freeBlock(value_); }

// The base destructor frees the name afterwards.
PropertyRect::~PropertyRect() { datacompile::freeBlock(text); }

}  // namespace widget::gui
