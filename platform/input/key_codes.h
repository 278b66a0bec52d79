#pragma once

#include <cstdint>

// The game's key codes are the scan codes of the PC keyboard as DirectInput
// numbers them (0x01 Escape ... 0x58 F12, extended keys with 0x80 added);
// SDL's scancodes are mapped onto them here and nowhere else.
namespace platform::input {

inline constexpr int kKeyCodeCount = 256;

// The key code of an SDL scancode, 0 for keys the game has no code for.
std::uint8_t keyCodeFromScancode(int scancode);
// The first SDL scancode mapped to a key code, 0 when none is.
int scancodeFromKeyCode(std::uint8_t code);
// SDL's display name of the key, "" when it has none.
const char* keyCodeName(std::uint8_t code);

}  // namespace platform::input
