#pragma once

#include <cstdint>

#include "setup/toolkit/types.h"

namespace wcc {

// A message box with up to five buttons and five check boxes of the caller's,
// a default button and a time-out that presses it.
struct MESSAGE_BOX_EX {
  static constexpr int kSlots = 5;
  static constexpr int kTextCapacity = 256;

  enum FLAGS : std::uint32_t {
    kIconInformation = 0x80, kIconQuestion = 0x100, kIconError = 0x200, kIconWarning = 0x400,
    kDefaultCustom0 = 0x800,  // to 0x8000 for custom button 4
    kDefaultOk = 0x10000, kDefaultCancel = 0x20000, kDefaultYes = 0x40000, kDefaultNo = 0x80000,
    kDefaultAbort = 0x100000, kDefaultRetry = 0x200000, kDefaultIgnore = 0x400000
  };

  std::uint32_t flags = 0;
  float timeout = 0.0f;  // seconds, never negative
  char title[kTextCapacity] = {};
  bool buttonPresent[kSlots] = {};
  char buttonText[kSlots][kTextCapacity] = {};
  bool checkState[kSlots] = {};
  std::int32_t buttonCount = 0;
  bool checkPresent[kSlots] = {};
  char checkText[kSlots][kTextCapacity] = {};
  std::int32_t checkCount = 0;

  // Clears every slot, stores the flags, no time-out and the application's title.
  void Reset(std::uint32_t newFlags);
  void Clear() { Reset(flags); }
  void SetTitle(const char* text);
  // Fills slot i (0 to 4), or empties it for a null text; false for another index.
  bool SetButton(int i, const char* text);
  bool SetCheck(int i, const char* text);
  bool SetCheckState(int i, bool state);
  void SetTimeout(float seconds);
  // The id of the button that has the focus first; 0 when the flags choose none.
  int DefaultId(std::uint32_t standardButtons) const;
};

inline int MessageBoxExButtonId(int i) { return 100 + i; }
inline int MessageBoxExCheckId(int i) { return 126 + i; }
inline constexpr int kMessageBoxExIconId = 152;
inline constexpr int kMessageBoxExTimer = 200;

// Shows the box over the owner with the message and the standard buttons of
// the MB_ type in standardButtons; answers the id that ended it and leaves
// the final check states in the description.
int MessageBoxEx(WindowHandle owner, const char* text, std::uint32_t standardButtons, MESSAGE_BOX_EX& box);

}  // namespace wcc
