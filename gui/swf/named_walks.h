#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/swf/charaster.h"

// Reaching a descendant of a character (in practice the root movie) by name
// inside one instance block, and acting on it. Each answers false or null
// when the name is not found or the character is not of the kind asked for.
namespace swf {

Movie* findMovie(Charaster& root, std::byte* data, const char* name);
Text* findText(Charaster& root, std::byte* data, const char* name);
bool setTextColor(Charaster& root, std::byte* data, const char* name, std::uint32_t argb);
// The text's current 8-bit text; the empty string when it has none.
const char* getText(Charaster& root, std::byte* data, const char* name);
bool setSharedObject(Charaster& root, std::byte* data, const char* name, cstl::RefObject* object);
bool setText(Charaster& root, std::byte* data, const char* name, const char* text);
bool setTextWide(Charaster& root, std::byte* data, const char* name, const char16_t* text);
// The text takes the font over only when it is found.
bool setTextFont(Charaster& root, std::byte* data, const char* name, font3::Font* font);
bool setTextAlignment(Charaster& root, std::byte* data, const char* name, std::int32_t horizontal,
                      std::int32_t vertical);

}  // namespace swf
