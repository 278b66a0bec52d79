/*
 * Checks the key code table from both sides. The first test resolves each key by its SDL name and
 * expects the game's code to equal the Linux one, so a slip in the table cannot hide behind the
 * same scancode constant. The second goes back from codes to scancodes and counts the hits. The
 * last spot-checks extended keys, a key without a code, and display names.
 */
#include "platform/input/key_codes.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

namespace {

using platform::input::keyCodeFromScancode;

// The game's key codes 1-88 are the PC keyboard's scan codes, which the Linux
// key codes 1-88 are too; the keys are found here by SDL's names, not by the
// scancode constants the table uses.
struct NamedKey {
  int linuxCode;
  // Passed to SDL_GetScancodeFromName, so it has to be a name SDL knows.
  const char* sdlName;
};

// The rows cover codes 1 to 83, 87 and 88. Code 86 is checked apart from them, and 84 and 85
// belong to no key.
constexpr NamedKey kNamedKeys[] = {
    {KEY_ESC, "Escape"},        {KEY_1, "1"},           {KEY_2, "2"},          {KEY_3, "3"},
    {KEY_4, "4"},               {KEY_5, "5"},           {KEY_6, "6"},          {KEY_7, "7"},
    {KEY_8, "8"},               {KEY_9, "9"},           {KEY_0, "0"},          {KEY_MINUS, "-"},
    {KEY_EQUAL, "="},           {KEY_BACKSPACE, "Backspace"}, {KEY_TAB, "Tab"}, {KEY_Q, "Q"},
    {KEY_W, "W"},               {KEY_E, "E"},           {KEY_R, "R"},          {KEY_T, "T"},
    {KEY_Y, "Y"},               {KEY_U, "U"},           {KEY_I, "I"},          {KEY_O, "O"},
    {KEY_P, "P"},               {KEY_LEFTBRACE, "["},   {KEY_RIGHTBRACE, "]"}, {KEY_ENTER, "Return"},
    {KEY_LEFTCTRL, "Left Ctrl"}, {KEY_A, "A"},          {KEY_S, "S"},          {KEY_D, "D"},
    {KEY_F, "F"},               {KEY_G, "G"},           {KEY_H, "H"},          {KEY_J, "J"},
    {KEY_K, "K"},               {KEY_L, "L"},           {KEY_SEMICOLON, ";"},  {KEY_APOSTROPHE, "'"},
    {KEY_GRAVE, "`"},           {KEY_LEFTSHIFT, "Left Shift"}, {KEY_BACKSLASH, "\\"}, {KEY_Z, "Z"},
    {KEY_X, "X"},               {KEY_C, "C"},           {KEY_V, "V"},          {KEY_B, "B"},
    {KEY_N, "N"},               {KEY_M, "M"},           {KEY_COMMA, ","},      {KEY_DOT, "."},
    {KEY_SLASH, "/"},           {KEY_RIGHTSHIFT, "Right Shift"}, {KEY_KPASTERISK, "Keypad *"},
    {KEY_LEFTALT, "Left Alt"},  {KEY_SPACE, "Space"},   {KEY_CAPSLOCK, "CapsLock"}, {KEY_F1, "F1"},
    {KEY_F2, "F2"},             {KEY_F3, "F3"},         {KEY_F4, "F4"},        {KEY_F5, "F5"},
    {KEY_F6, "F6"},             {KEY_F7, "F7"},         {KEY_F8, "F8"},        {KEY_F9, "F9"},
    {KEY_F10, "F10"},           {KEY_NUMLOCK, "Numlock"}, {KEY_SCROLLLOCK, "ScrollLock"},
    {KEY_KP7, "Keypad 7"},      {KEY_KP8, "Keypad 8"},  {KEY_KP9, "Keypad 9"}, {KEY_KPMINUS, "Keypad -"},
    {KEY_KP4, "Keypad 4"},      {KEY_KP5, "Keypad 5"},  {KEY_KP6, "Keypad 6"}, {KEY_KPPLUS, "Keypad +"},
    {KEY_KP1, "Keypad 1"},      {KEY_KP2, "Keypad 2"},  {KEY_KP3, "Keypad 3"}, {KEY_KP0, "Keypad 0"},
    {KEY_KPDOT, "Keypad ."},    {KEY_F11, "F11"},       {KEY_F12, "F12"},
};

TEST(KeyCodes, MatchTheLinuxCodesOfTheSameKeys) {
  for (const NamedKey& k : kNamedKeys) {
    SDL_Scancode s = SDL_GetScancodeFromName(k.sdlName);
    // An unknown name ends the test here, since comparing the code of SDL_SCANCODE_UNKNOWN would
    // say nothing about the key.
    ASSERT_NE(s, SDL_SCANCODE_UNKNOWN) << k.sdlName;
    // A mismatch only records a failure, so one run reports every wrong row up to an unknown name.
    EXPECT_EQ(keyCodeFromScancode(s), k.linuxCode) << k.sdlName;
  }
  // The key beside left Shift on ISO keyboards has no name in SDL.
  EXPECT_EQ(keyCodeFromScancode(SDL_SCANCODE_NONUSBACKSLASH), KEY_102ND);
}

TEST(KeyCodes, EveryCodeBelow89IsCoveredExceptTheTwoUnusedOnes) {
  // 84 and 85 have no key on a PC keyboard's first set.
  int covered = 0;
  // A scancode of 0 means no key maps to the code, so only nonzero results count.
  for (int code = 1; code <= KEY_F12; ++code)
    if (platform::input::scancodeFromKeyCode(static_cast<std::uint8_t>(code))) ++covered;
  // KEY_F12 is 88, so 86 codes must be covered: the 85 in the table above and KEY_102ND.
  EXPECT_EQ(covered, KEY_F12 - 2);
}

TEST(KeyCodes, ExtendedKeysAndNames) {
  struct Case {
    SDL_Scancode scancode;
    std::uint8_t code;
  };
  // An extended key has its plain twin's code plus 0x80: Enter is 0x1C, so keypad Enter is 0x9C.
  // F13 stands for the keys that have no code and must give 0.
  const Case cases[] = {{SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_RALT, 0xB8},
                        {SDL_SCANCODE_UP, 0xC8},       {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_LGUI, 0xDB},
                        {SDL_SCANCODE_F13, 0}};
  for (const Case& c : cases) EXPECT_EQ(keyCodeFromScancode(c.scancode), c.code) << c.scancode;
  EXPECT_STREQ(platform::input::keyCodeName(0x1E), "A");
  EXPECT_STREQ(platform::input::keyCodeName(0xC8), "Up");
  // 0x54 is 84, one of the two codes without a key, so the name must be an empty string and not
  // null.
  EXPECT_STREQ(platform::input::keyCodeName(0x54), "");
}

}  // namespace
