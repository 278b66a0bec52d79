#pragma once

namespace widget::gui {
class Widget;
}

// Localised texts with numbered parameters, put on text widgets and on the
// movie text fields of flash text controllers.
namespace txtparam {

inline constexpr int kWidgetTextKeys = 10;

// Hands a wide text to a text widget or a flash text controller; null for
// either leaves everything alone, as does a widget of any other kind.
void setWidgetText(widget::gui::Widget* widget, const char16_t* text);
// The key's localised text with parameters 1 to 10 from the keys given; a
// text widget is given the result even when it is null (a marker without
// its parameter), which leaves its shown text.
void setTextWithParams(widget::gui::Widget* widget, const char* key, const char* p1 = nullptr,
                       const char* p2 = nullptr, const char* p3 = nullptr, const char* p4 = nullptr,
                       const char* p5 = nullptr, const char* p6 = nullptr, const char* p7 = nullptr,
                       const char* p8 = nullptr, const char* p9 = nullptr, const char* p10 = nullptr);
// Parameter 1 from a key, parameter 2 the wide text itself.
void setText2Params(widget::gui::Widget* widget, const char* key, const char* parameter1Key,
                    const char16_t* parameter2);

}  // namespace txtparam
