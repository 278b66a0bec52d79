#pragma once

#include <cstdint>

#include "setup/toolkit/types.h"

// Message boxes and the standard choosers. Every box's caption is the
// application's title; a null owner is the application's main window.
namespace wcc {

inline constexpr int kMessageCapacity = 4096;

enum MESSAGE_FLAGS : std::uint32_t {
  MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5,
  MB_TYPEMASK = 0xF,
  MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40, MB_ICONMASK = 0xF0,
  MB_TOPMOST = 0x40000
};

// Shows a box and answers the pressed button's id (1 to 7), 0 when it cannot show.
int MessageBoxText(WindowHandle owner, const char* text, std::uint32_t flags);

[[gnu::format(printf, 1, 2)]] int MessageInfoF(const char* format, ...);
[[gnu::format(printf, 1, 2)]] int MessageErrorF(const char* format, ...);
[[gnu::format(printf, 1, 2)]] int MessageOkCancelF(const char* format, ...);
[[gnu::format(printf, 1, 2)]] int MessageYesNoF(const char* format, ...);
[[gnu::format(printf, 1, 2)]] int MessageYesNoCancelF(const char* format, ...);
[[gnu::format(printf, 2, 3)]] int MessageErrorExF(WindowHandle owner, const char* format, ...);
[[gnu::format(printf, 2, 3)]] int MessageOkCancelExF(WindowHandle owner, const char* format, ...);
[[gnu::format(printf, 2, 3)]] int MessageYesNoExF(WindowHandle owner, const char* format, ...);
[[gnu::format(printf, 2, 3)]] int MessageYesNoTopExF(WindowHandle owner, const char* format, ...);
[[gnu::format(printf, 2, 3)]] int MessageYesNoCancelExF(WindowHandle owner, const char* format, ...);

// Takes and gives 0x00BBGGRR; a null array keeps the toolkit's own 16 custom colours.
bool ChooseColorDialog(COLORREF* colour, WindowHandle owner, COLORREF* custom);

inline constexpr std::uint32_t OFN_OVERWRITEPROMPT = 0x2;
inline constexpr std::uint32_t OFN_ALLOWMULTISELECT = 0x200;
inline constexpr std::uint32_t OFN_EXTENSIONDIFFERENT = 0x400;

inline constexpr int kPathCapacity = 260;
inline constexpr int kMultiPathCapacity = 16384;

// The path block holds the full path, or with OFN_ALLOWMULTISELECT and more
// than one name the folder then the names, double-NUL ended; the caller frees
// it with delete[].
bool OpenFileDialog(char** path, const char* folder, WindowHandle owner, const char* filter,
                    const char* defaultExtension, const char* title, const char* name, std::uint32_t flags,
                    std::uint32_t* outFlags, int* filterIndex);
bool SaveFileDialog(char** path, const char* folder, WindowHandle owner, const char* filter,
                    const char* defaultExtension, const char* title, const char* name, std::uint32_t flags,
                    std::uint32_t* outFlags, int* filterIndex);
// The path holds 260 bytes. Browsing starts at the start path, else the root.
bool BrowseForFolder(char* path, WindowHandle owner, const char* start, const char* title, const char* root);

}  // namespace wcc
