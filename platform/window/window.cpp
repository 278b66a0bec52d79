/*
 * Runs one main window over SDL and presents its input as numbered messages. postMessage fills a
 * fixed ring; peekMessage empties that ring first, then pulls SDL events through translate, which
 * builds a message, ignores the event or, for text, posts characters into the ring.
 * createMainWindow starts video on demand; at the end destroyMainWindow comes before
 * shutdownVideo, which also empties the ring. The ring and flags are plain globals without locks,
 * so posting and peeking belong on one thread.
 */
#include "platform/window/window.h"

#include <SDL.h>

#include <cstdio>

namespace platform::window {

namespace {

SDL_Window* gMain = nullptr;
bool gVideo = false;

// Posted messages, before the window system's. Fixed so the pump never allocates.
constexpr std::size_t kQueueCapacity = 256;
Message gQueue[kQueueCapacity];
std::size_t gHead = 0;
std::size_t gCount = 0;

struct KeyPair {
  SDL_Keycode key;
  std::uint32_t vk;
};

// Keys outside the runs that virtualKeyFromSdlKey computes. Left and right Shift, Ctrl and Alt
// share one code, as do both Enter keys, so wParam cannot tell them apart.
constexpr KeyPair kKeys[] = {
    {SDLK_BACKSPACE, VK_BACK},   {SDLK_TAB, VK_TAB},         {SDLK_RETURN, VK_RETURN},
    {SDLK_KP_ENTER, VK_RETURN},  {SDLK_LSHIFT, VK_SHIFT},    {SDLK_RSHIFT, VK_SHIFT},
    {SDLK_LCTRL, VK_CONTROL},    {SDLK_RCTRL, VK_CONTROL},   {SDLK_LALT, VK_MENU},
    {SDLK_RALT, VK_MENU},        {SDLK_PAUSE, VK_PAUSE},     {SDLK_CAPSLOCK, VK_CAPITAL},
    {SDLK_ESCAPE, VK_ESCAPE},    {SDLK_SPACE, VK_SPACE},     {SDLK_PAGEUP, VK_PRIOR},
    {SDLK_PAGEDOWN, VK_NEXT},    {SDLK_END, VK_END},         {SDLK_HOME, VK_HOME},
    {SDLK_LEFT, VK_LEFT},        {SDLK_UP, VK_UP},           {SDLK_RIGHT, VK_RIGHT},
    {SDLK_DOWN, VK_DOWN},        {SDLK_PRINTSCREEN, VK_SNAPSHOT}, {SDLK_INSERT, VK_INSERT},
    {SDLK_DELETE, VK_DELETE},    {SDLK_KP_MULTIPLY, VK_MULTIPLY}, {SDLK_KP_PLUS, VK_ADD},
    {SDLK_KP_MINUS, VK_SUBTRACT}, {SDLK_KP_PERIOD, VK_DECIMAL}, {SDLK_KP_DIVIDE, VK_DIVIDE},
    {SDLK_NUMLOCKCLEAR, VK_NUMLOCK}, {SDLK_SCROLLLOCK, VK_SCROLL}, {SDLK_SEMICOLON, VK_OEM_1},
    {SDLK_EQUALS, VK_OEM_PLUS},  {SDLK_COMMA, VK_OEM_COMMA}, {SDLK_MINUS, VK_OEM_MINUS},
    {SDLK_PERIOD, VK_OEM_PERIOD}, {SDLK_SLASH, VK_OEM_2},    {SDLK_BACKQUOTE, VK_OEM_3},
    {SDLK_LEFTBRACKET, VK_OEM_4}, {SDLK_BACKSLASH, VK_OEM_5}, {SDLK_RIGHTBRACKET, VK_OEM_6},
    {SDLK_QUOTE, VK_OEM_7},
};

// A handle is SDL's window ID, with 0 meaning no window.
WindowHandle handleOf(SDL_Window* w) { return w ? SDL_GetWindowID(w) : 0; }

WindowHandle windowOfId(Uint32 id) { return id ? id : handleOf(gMain); }

// Packs repeat count 1 in the low word, the low byte of SDL's scancode from bit 16, and the state
// flags above. Scancode 4 pressed without Alt gives 0x40001, and released 0xC0040001. Bit 31 is
// set in 64-bit arithmetic, so the result stays positive.
std::int64_t keyParam(const SDL_KeyboardEvent& k, bool up) {
  std::int64_t lp = 1 | (static_cast<std::int64_t>(k.keysym.scancode & 0xFF) << 16);
  if (k.keysym.mod & KMOD_ALT) lp |= kKeyAltContext;
  if (k.repeat || up) lp |= kKeyPreviousState;
  if (up) lp |= std::int64_t{1} << 31;
  return lp;
}

// x goes in the low 16 bits and y in the next 16: (800, 600) gives 0x02580320. A negative
// coordinate keeps only its low 16 bits, so -1 reads as 0xFFFF until the reader sign-extends it.
std::int64_t pointParam(int x, int y) {
  return static_cast<std::int64_t>((static_cast<std::uint32_t>(y) & 0xFFFF) << 16 |
                                   (static_cast<std::uint32_t>(x) & 0xFFFF));
}

void queueText(WindowHandle window, const char* utf8) {
  // Each code point becomes one WM_CHAR, as the game's text input expects.
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p) {
    std::uint32_t cp = *p++;
    int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
    // Strips the length marker from the lead byte: the mask is 0x1F, 0x0F or 0x07 for one, two or
    // three following bytes.
    if (extra) cp &= 0x3F >> extra;
    // Stops at any byte that is not a continuation, the terminating zero included, so a sequence
    // cut off at the end is not read past.
    for (; extra && (*p & 0xC0) == 0x80; --extra) cp = (cp << 6) | (*p++ & 0x3F);
    if (extra) continue;  // broken sequence
    postMessage(Message{window, WM_CHAR, cp, 1});
  }
}

// Turns one SDL event into a message; false for events the engine ignores.
bool translate(const SDL_Event& e, Message* out) {
  switch (e.type) {
    case SDL_QUIT:  // also what SIGINT and SIGTERM become
      *out = {handleOf(gMain), WM_CLOSE, 0, 0};
      return true;
    case SDL_WINDOWEVENT: {
      WindowHandle w = windowOfId(e.window.windowID);
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: *out = {w, WM_CLOSE, 0, 0}; return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED: *out = {w, WM_ACTIVATEAPP, 1, 0}; return true;
        case SDL_WINDOWEVENT_FOCUS_LOST: *out = {w, WM_ACTIVATEAPP, 0, 0}; return true;
        case SDL_WINDOWEVENT_SIZE_CHANGED: *out = {w, WM_SIZE, 0, pointParam(e.window.data1, e.window.data2)}; return true;
        default: return false;
      }
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      bool up = e.type == SDL_KEYUP;
      std::uint32_t vk = virtualKeyFromSdlKey(e.key.keysym.sym);
      if (!vk) return false;
      // F10 and Alt itself are system keys even when the event carries no Alt modifier, as on
      // Alt's own release.
      bool sys = (e.key.keysym.mod & KMOD_ALT) || vk == VK_F10 || vk == VK_MENU;
      std::uint32_t id = sys ? (up ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (up ? WM_KEYUP : WM_KEYDOWN);
      *out = {windowOfId(e.key.windowID), id, vk, keyParam(e.key, up)};
      return true;
    }
    case SDL_TEXTINPUT:
      queueText(windowOfId(e.text.windowID), e.text.text);
      // Nothing goes to out; peekMessage notices the characters in the ring instead.
      return false;
    case SDL_MOUSEMOTION:
      *out = {windowOfId(e.motion.windowID), WM_MOUSEMOVE, 0, pointParam(e.motion.x, e.motion.y)};
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      bool up = e.type == SDL_MOUSEBUTTONUP;
      std::uint32_t id;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT: id = up ? WM_LBUTTONUP : WM_LBUTTONDOWN; break;
        case SDL_BUTTON_RIGHT: id = up ? WM_RBUTTONUP : WM_RBUTTONDOWN; break;
        case SDL_BUTTON_MIDDLE: id = up ? WM_MBUTTONUP : WM_MBUTTONDOWN; break;
        default: return false;
      }
      *out = {windowOfId(e.button.windowID), id, 0, pointParam(e.button.x, e.button.y)};
      return true;
    }
    // Scrolling down one notch gives -120, stored as 0xFF88, and so wParam 0xFF880000.
    case SDL_MOUSEWHEEL: {
      // WHEEL_DELTA (120) per notch in the high word.
      auto delta = static_cast<std::uint16_t>(static_cast<std::int16_t>(e.wheel.y * 120));
      *out = {windowOfId(e.wheel.windowID), WM_MOUSEWHEEL, static_cast<std::uint64_t>(delta) << 16, 0};
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

// Letters and digits use their ASCII capital and digit values, and the F and keypad runs are
// consecutive, so offsets suffice: F11 is VK_F1 + 10 = 0x7A. Returns 0 for keys with no code, and
// translate then drops the event.
std::uint32_t virtualKeyFromSdlKey(std::int32_t key) {
  if (key >= 'a' && key <= 'z') return static_cast<std::uint32_t>(key - 'a' + 'A');
  if (key >= '0' && key <= '9') return static_cast<std::uint32_t>(key);
  if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + static_cast<std::uint32_t>(key - SDLK_F1);
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return VK_NUMPAD0 + 1 + static_cast<std::uint32_t>(key - SDLK_KP_1);
  if (key == SDLK_KP_0) return VK_NUMPAD0;
  for (const KeyPair& p : kKeys)
    if (p.key == key) return p.vk;
  return 0;
}

// SDL counts subsystem starts; gVideo keeps this to one, matched by the single quit in
// shutdownVideo.
bool initVideo() {
  if (gVideo) return true;
  gVideo = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
  return gVideo;
}

void shutdownVideo() {
  if (!gVideo) return;
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  gVideo = false;
  gHead = gCount = 0;
}

const char* errorText() { return SDL_GetError(); }

const char* videoDriverName() { return SDL_GetCurrentVideoDriver(); }

bool isHeadlessVideo() {
  const char* driver = SDL_GetCurrentVideoDriver();
  // Before video starts there is no driver to ask, so the absence of both display variables
  // decides.
  if (!driver) return !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY");
  return SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0;
}

// A second call succeeds without applying its title or size. The window stays hidden until
// showMainWindow.
bool createMainWindow(const char* title, int width, int height) {
  if (gMain) return true;
  if (!initVideo()) return false;
  gMain = SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
  if (!gMain) return false;
  SDL_ShowCursor(SDL_DISABLE);
  // Text input has to be on for SDL to send the events that become WM_CHAR.
  SDL_StartTextInput();
  return true;
}

void destroyMainWindow() {
  if (!gMain) return;
  SDL_StopTextInput();
  SDL_DestroyWindow(gMain);
  gMain = nullptr;
}

WindowHandle mainWindow() { return handleOf(gMain); }

void showMainWindow(bool show) {
  if (!gMain) return;
  if (show)
    SDL_ShowWindow(gMain);
  else
    SDL_HideWindow(gMain);
}

void setMainWindowTitle(const char* title) {
  if (gMain && title) SDL_SetWindowTitle(gMain, title);
}

const char* mainWindowTitle() { return gMain ? SDL_GetWindowTitle(gMain) : ""; }

void resizeMainWindow(int width, int height) {
  if (gMain && width > 0 && height > 0) SDL_SetWindowSize(gMain, width, height);
}

void mainWindowSize(int* width, int* height) {
  *width = *height = 0;
  if (gMain) SDL_GetWindowSize(gMain, width, height);
}

bool setMainWindowFullScreen(int width, int height, int refresh) {
  if (!gMain || width <= 0 || height <= 0) return false;
  SDL_DisplayMode mode{};
  mode.w = width;
  mode.h = height;
  mode.refresh_rate = refresh > 0 ? refresh : 0;
  // The mode is set before the switch because SDL uses it on entering full screen.
  return SDL_SetWindowDisplayMode(gMain, &mode) == 0 && SDL_SetWindowFullscreen(gMain, SDL_WINDOW_FULLSCREEN) == 0;
}

bool isMainWindowFullScreen() { return gMain && (SDL_GetWindowFlags(gMain) & SDL_WINDOW_FULLSCREEN) != 0; }

bool isShiftKeyDown() {
  // Pumping brings SDL's modifier state up to date; the events it gathers stay queued for
  // peekMessage.
  SDL_PumpEvents();
  return (SDL_GetModState() & KMOD_SHIFT) != 0;
}

void cursorPosition(int* x, int* y) {
  SDL_PumpEvents();
  SDL_GetMouseState(x, y);
}

void* sdlWindow(WindowHandle window) { return window ? SDL_GetWindowFromID(static_cast<Uint32>(window)) : nullptr; }

void postMessage(const Message& message) {
  if (gCount == kQueueCapacity) return;  // a full queue drops, as a window system does
  // Wraps past the end: head 255 with 3 waiting writes slot 258 % 256 = 2.
  gQueue[(gHead + gCount) % kQueueCapacity] = message;
  ++gCount;
}

bool peekMessage(Message* out) {
  if (gCount) {
    *out = gQueue[gHead];
    gHead = (gHead + 1) % kQueueCapacity;
    --gCount;
    return true;
  }
  if (!gVideo) return false;
  SDL_Event e;
  bool pumped = false;
  for (;;) {
    if (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) <= 0) {
      // Ask the window system once per empty queue, so the pump never blocks.
      if (pumped) return false;
      SDL_PumpEvents();
      pumped = true;
      continue;
    }
    if (translate(e, out)) return true;
    // A text event queued characters but gave no message; the nested call takes the first from the
    // ring, so it goes one level deep.
    if (gCount) return peekMessage(out);
  }
}

void waitMessage() {
  if (gCount || !gVideo) return;
  // The null event leaves whatever arrives in SDL's queue for peekMessage; 100 ms bounds the wait.
  SDL_WaitEventTimeout(nullptr, 100);
}

std::int64_t defaultWindowProc(const Message& m) {
  if (m.message == WM_SYSKEYDOWN && m.wParam == VK_F4 && (m.lParam & kKeyAltContext))
    postMessage(Message{m.window, WM_CLOSE, 0, 0});
  return 0;
}

void showMessageBox(const char* caption, const char* text, bool error) {
  Uint32 flags = error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
  // Without a display SDL cannot show a box; the text must still reach the user.
  if (isHeadlessVideo() || SDL_ShowSimpleMessageBox(flags, caption ? caption : "", text, gMain) != 0)
    std::fprintf(stderr, "%s%s%s\n", caption && *caption ? caption : "", caption && *caption ? ": " : "", text);
}

}  // namespace platform::window
