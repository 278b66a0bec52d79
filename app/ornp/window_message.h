#pragma once

#include <cstdint>

namespace ornp {

// One message of the main window as the window layer builds it from the
// window system's events. The numbering and the meaning of each message and
// its parameters are the engine's own and stay fixed whatever window system
// is underneath, like its key codes.
struct WindowMessage {
  void* window = nullptr;
  std::uint32_t message = 0;
  std::uint64_t wparam = 0;
  std::int64_t lparam = 0;
};

// The value the window procedure returns when the chain answers handled.
using WindowResult = std::int64_t;

inline constexpr std::uint32_t WM_DESTROY = 0x0002;
inline constexpr std::uint32_t WM_SIZE = 0x0005;           // wparam size kind, lparam width | height << 16
inline constexpr std::uint32_t WM_ACTIVATE = 0x0006;       // wparam 0 inactive, else active
inline constexpr std::uint32_t WM_SETFOCUS = 0x0007;
inline constexpr std::uint32_t WM_KILLFOCUS = 0x0008;
inline constexpr std::uint32_t WM_CLOSE = 0x0010;          // the user asks to close the window
inline constexpr std::uint32_t WM_QUIT = 0x0012;
inline constexpr std::uint32_t WM_ACTIVATEAPP = 0x001C;    // wparam 0 the application lost focus, else gained it
inline constexpr std::uint32_t WM_KEYDOWN = 0x0100;        // wparam virtual key, lparam repeat | scan << 16 | flags
inline constexpr std::uint32_t WM_KEYUP = 0x0101;
inline constexpr std::uint32_t WM_CHAR = 0x0102;           // wparam character code
inline constexpr std::uint32_t WM_SYSKEYDOWN = 0x0104;     // a key with Alt held, or F10
inline constexpr std::uint32_t WM_SYSKEYUP = 0x0105;
inline constexpr std::uint32_t WM_SYSCOMMAND = 0x0112;
inline constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;      // lparam x | y << 16 in client pixels
inline constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr std::uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr std::uint32_t WM_RBUTTONDBLCLK = 0x0206;
inline constexpr std::uint32_t WM_MBUTTONDOWN = 0x0207;
inline constexpr std::uint32_t WM_MBUTTONUP = 0x0208;
inline constexpr std::uint32_t WM_MBUTTONDBLCLK = 0x0209;
inline constexpr std::uint32_t WM_MOUSEWHEEL = 0x020A;     // wparam high 16 bits: signed wheel delta
inline constexpr std::uint32_t WM_ENTERMENULOOP = 0x0211;
inline constexpr std::uint32_t WM_EXITMENULOOP = 0x0212;
inline constexpr std::uint32_t WM_ENTERSIZEMOVE = 0x0231;
inline constexpr std::uint32_t WM_EXITSIZEMOVE = 0x0232;
inline constexpr std::uint32_t WM_USER = 0x0400;           // first message private to a window
inline constexpr std::uint32_t WM_APP = 0x8000;            // first message private to the application

}  // namespace ornp
