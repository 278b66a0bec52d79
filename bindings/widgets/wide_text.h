#pragma once

#include <lua.hpp>

// Wide texts scripts hold (a player's name, a leaderboard entry's name): each
// handle has its own copy, freed when the handle is collected, so that no
// script follows program memory the next download or frame may change.
namespace bindings::widgets {

class WideText {
 public:
  // The copy in the system default pool; null when memory runs out.
  static WideText* copyOf(const char16_t* text);
  ~WideText();
  WideText(const WideText&) = delete;
  WideText& operator=(const WideText&) = delete;

  const char16_t* text() const { return text_; }

 private:
  explicit WideText(char16_t* text) : text_(text) {}

  char16_t* text_;  // owned
};

// Pushes a widget.gui.WideText handle the script owns with a copy of the
// text; nil for null or when memory runs out.
void pushWideText(lua_State* L, const char16_t* text);

}  // namespace bindings::widgets
