/*
 * Exercises the window layer on SDL's offscreen driver, so no display is needed. The fixture gives
 * each test a new main window and an emptied queue; tests then push made-up SDL events or post
 * messages and read the results back through peekMessage.
 */
#include "platform/window/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

namespace pw = platform::window;

class WindowTest : public ::testing::Test {
 protected:
  // SDL reads this variable when video starts, so it must be set before the first
  // createMainWindow.
  static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
  void SetUp() override {
    ASSERT_TRUE(pw::createMainWindow("test", 640, 480)) << pw::errorText();
    pw::Message m;
    // Creating a window can queue events of its own; drain them so a test meets only what it
    // causes.
    while (pw::peekMessage(&m)) {
    }
  }
  void TearDown() override {
    pw::destroyMainWindow();
    pw::shutdownVideo();
  }

  // Zeroed first, so a failed peek yields message 0 rather than leftover memory.
  static pw::Message next() {
    pw::Message m{};
    EXPECT_TRUE(pw::peekMessage(&m));
    return m;
  }
};

TEST_F(WindowTest, PostedMessagesComeFirstAndInOrder) {
  pw::postMessage({pw::mainWindow(), pw::WM_APP, 1, 0});
  pw::postMessage({pw::mainWindow(), pw::WM_APP, 2, 0});
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_EQ(next().wParam, 1u);
  EXPECT_EQ(next().wParam, 2u);
  pw::Message close = next();
  EXPECT_EQ(close.message, pw::WM_CLOSE);
  EXPECT_EQ(close.window, pw::mainWindow());
  pw::Message none;
  EXPECT_FALSE(pw::peekMessage(&none));
}

TEST_F(WindowTest, KeysBecomeVirtualKeyMessages) {
  struct Case {
    SDL_Keycode key;
    Uint16 mod;
    std::uint32_t message;
    std::uint64_t vk;
  };
  const Case cases[] = {
      {SDLK_F11, KMOD_NONE, pw::WM_KEYDOWN, pw::VK_F11},
      {SDLK_a, KMOD_NONE, pw::WM_KEYDOWN, 'A'},
      {SDLK_F4, KMOD_LALT, pw::WM_SYSKEYDOWN, pw::VK_F4},
      {SDLK_F10, KMOD_NONE, pw::WM_SYSKEYDOWN, pw::VK_F10},
      {SDLK_RETURN, KMOD_NONE, pw::WM_KEYDOWN, pw::VK_RETURN},
  };
  for (const Case& c : cases) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = c.key;
    // The modifier travels in the event itself; translate reads it there, not from SDL's global
    // state.
    e.key.keysym.mod = c.mod;
    e.key.windowID = static_cast<Uint32>(pw::mainWindow());
    SDL_PushEvent(&e);
    pw::Message m = next();
    EXPECT_EQ(m.message, c.message) << c.key;
    EXPECT_EQ(m.wParam, c.vk) << c.key;
  }
}

TEST_F(WindowTest, AltF4InTheDefaultProcedureCloses) {
  pw::defaultWindowProc({pw::mainWindow(), pw::WM_SYSKEYDOWN, pw::VK_F4, pw::kKeyAltContext});
  EXPECT_EQ(next().message, pw::WM_CLOSE);
  pw::defaultWindowProc({pw::mainWindow(), pw::WM_KEYDOWN, pw::VK_F4, 0});
  pw::Message none;
  EXPECT_FALSE(pw::peekMessage(&none));
}

TEST_F(WindowTest, TextInputBecomesOneCharPerCodePoint) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = static_cast<Uint32>(pw::mainWindow());
  SDL_strlcpy(e.text.text, "a\xC3\xBC", sizeof e.text.text);  // a, u-umlaut
  SDL_PushEvent(&e);
  pw::Message a = next();
  EXPECT_EQ(a.message, pw::WM_CHAR);
  EXPECT_EQ(a.wParam, 'a');
  // Both characters were queued by the first peek; C3 BC decodes to (3 << 6) | 0x3C = 0xFC.
  EXPECT_EQ(next().wParam, 0xFCu);
}

}  // namespace

namespace {

TEST_F(WindowTest, FullScreenAtTheChosenModeAndShiftFromTheModifiers) {
  EXPECT_FALSE(pw::isMainWindowFullScreen());
  // Zero width is refused before SDL is asked; refresh 0 below leaves the rate to SDL.
  EXPECT_FALSE(pw::setMainWindowFullScreen(0, 480, 60));
  ASSERT_TRUE(pw::setMainWindowFullScreen(800, 600, 0)) << pw::errorText();
  EXPECT_TRUE(pw::isMainWindowFullScreen());

  SDL_SetModState(KMOD_NONE);
  EXPECT_FALSE(pw::isShiftKeyDown());
  SDL_SetModState(KMOD_RSHIFT);
  EXPECT_TRUE(pw::isShiftKeyDown());
  SDL_SetModState(KMOD_NONE);
}

}  // namespace
