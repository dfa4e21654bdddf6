/*
 * Gives Win32-style window and message calls on top of SDL, with Linux signals and files behind
 * the close and single-instance features. SDL events, the close signal and raise requests from
 * other processes meet in FillQueue, which turns them into messages in one queue; GetMessage takes
 * them out and DispatchMessage hands them to the window's class procedure. Nearly all state sits
 * in the one LayerState behind S(). When a ScriptedWindowSystem is installed, input, cursor,
 * screen size and message boxes go through it instead of SDL. A class must be registered before a
 * window of it is created, and SDL video starts at the first call that needs it.
 */
#include "platform/window.h"

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/clock.h"
#include "platform/gfx/gl_device.h"
#include "platform/log.h"

namespace platform {

// Created by CreateWindowEx and freed by DestroyWindow; the pointer is the handle callers hold.
// With a scripted system sdl stays null and sdlId stays 0, so code here must test sdl before
// passing it to SDL.
struct Window {
  SDL_Window* sdl = nullptr;
  uint32_t sdlId = 0;
  const WindowClass* cls = nullptr;
  std::string title;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  // Right and bottom are exclusive edges. Move events keep the position current;
  // GetClientScreenRect asks SDL instead whenever there is an SDL window.
  Rect rect;  // client area on the screen
  bool visible = false;
  int showState = 0;
};

namespace {

struct LayerState {
  // Held by pointer so that a class keeps its address when the vector grows; every Window::cls
  // points at one of these.
  std::vector<std::unique_ptr<WindowClass>> classes;
  // Owning pointers in order of creation. The front one is the main window.
  std::vector<Window*> windows;
  std::deque<Msg> queue;
  WindowStats stats;
  int cursorCount = 0;
  bool videoUp = false;
  // Keeps closeWhenEmpty from posting WM_CLOSE again at each look at an empty queue. A new window,
  // a pushed event or a newly installed system clears it.
  bool closePostedForEmpty = false;
  ScriptedWindowSystem* scripted = nullptr;
  // -1 means that the lock is not held, and likewise below that there is no raise channel to read.
  int lockFd = -1;
  int raiseFd = -1;
  bool paintOpen = false;
};

LayerState& S() {
  static LayerState state;
  return state;
}

// Set in the signal handler and consumed by FillQueue, which turns it into WM_CLOSE in normal
// program flow, as the message queue must not be touched from a handler.
std::atomic<bool> g_CloseSignal{false};
std::atomic<bool> g_HandlersInstalled{false};

// Never reset, so the second signal in the life of the process counts as the second one even if
// the first was answered long before.
std::atomic<int> g_CloseSignalCount{0};

// The first close signal asks the game to close (at its next look at the
// queue). A second one ends the process at once, as the signal's default
// action does: the game did not answer the first (a frame or a shutdown that
// takes long). The saves are written whole or not at all, so none is left
// half-written.
void OnCloseSignal(int signal) {
  // fetch_add returns the value before the addition: 0 for the first signal, which skips this
  // branch, and 1 or more afterwards.
  if (g_CloseSignalCount.fetch_add(1) > 0) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(signal, &sa, nullptr);
    raise(signal);  // blocked in its own handler: delivered as it returns
    return;
  }
  g_CloseSignal.store(true);
}
// A signal handler may touch atomics only if they are lock-free; with a hidden lock, it could
// interrupt the holder and wait forever.
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// The oldest window still alive. When it is destroyed the next one takes its place; with none left
// the result is null, which Post ignores.
Window* MainWindow() {
  return S().windows.empty() ? nullptr : S().windows.front();
}

// SDL falls back to its offscreen driver when no display can be reached (no
// DISPLAY or WAYLAND_DISPLAY, or one that names no running server): the game
// then runs with nothing shown. Unless that driver was asked for, say so.
void SayWhenHeadlessByFallback() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)) return;
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (asked && std::strcmp(asked, driver) == 0) return;
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  // The %.200s limits keep a long display name from pushing the end of the sentence out of the
  // buffer.
  char why[300];
  if (x && *x)
    std::snprintf(why, sizeof why, "the display \"%.200s\" (DISPLAY) cannot be opened", x);
  else if (wl && *wl)
    std::snprintf(why, sizeof why, "the display \"%.200s\" (WAYLAND_DISPLAY) cannot be opened", wl);
  else
    std::snprintf(why, sizeof why, "no display is set (DISPLAY and WAYLAND_DISPLAY are empty)");
  std::fprintf(stderr,
               "Ember Chase: no window can be opened: %s. The game runs headless on SDL's \"%s\" video "
               "driver and shows nothing; end it with Ctrl-C. Start it on a display to play, or set "
               "SDL_VIDEODRIVER=offscreen to run it headless on purpose.\n",
               why, driver);
  Log("Window: no window can be opened (%s); running headless on SDL's \"%s\" video driver\n", why, driver);
}

// Starts SDL video once, at first need. A failure is not remembered, so a later call tries again.
// A scripted system needs no video and reports success.
bool EnsureVideo() {
  LayerState& s = S();
  if (s.scripted) return true;
  if (s.videoUp) return true;
  // Must come before the init, during which SDL would otherwise install its own SIGINT and SIGTERM
  // handlers.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "window: SDL video init failed: %s\n", SDL_GetError());
    return false;
  }
  s.videoUp = true;
  SayWhenHeadlessByFallback();
  return true;
}

const WindowClass* FindClass(const char* name) {
  for (const auto& c : S().classes)
    if (c->className == name) return c.get();
  return nullptr;
}

Window* FindBySdlId(uint32_t id) {
  for (Window* w : S().windows)
    if (w->sdlId == id) return w;
  return nullptr;
}

// A null window drops the message, so callers can pass MainWindow() without checking whether there
// is one.
void Post(Window* hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!hwnd) return;
  S().queue.push_back(Msg{hwnd, message, wParam, lParam});
}

// Virtual-key code of an SDL key: letters and digits by the key's symbol (so
// the keyboard layout counts, as on the desktop system), everything else by
// its position.
uint32_t VirtualKey(SDL_Keycode sym, SDL_Scancode sc) {
  // The symbol is tried before the position: on a French keyboard the key at the US Q position has
  // the symbol a and gives 'A', not 'Q'.
  if (sym >= SDLK_a && sym <= SDLK_z) return uint32_t('A' + (sym - SDLK_a));
  if (sym >= SDLK_0 && sym <= SDLK_9) return uint32_t('0' + (sym - SDLK_0));
  // Reached when the symbol is no Latin letter or digit. With a Cyrillic layout the key at the A
  // position still gives 'A', and a French top-row key whose symbol is '&' gives '1' by the next
  // line.
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return uint32_t('A' + (sc - SDL_SCANCODE_A));
  // SDL numbers the digit keys 1 to 9 and then 0, so 0 cannot join this range and is handled in
  // the switch; the keypad digits below follow the same pattern.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return uint32_t('1' + (sc - SDL_SCANCODE_1));
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return VK_F1 + uint32_t(sc - SDL_SCANCODE_F1);
  // SDL's codes for F13 to F24 do not follow on from F12, hence a range of their own. The results
  // do follow on: F12 gives 0x7B and F13 gives 0x7C.
  if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return 0x7C + uint32_t(sc - SDL_SCANCODE_F13);
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return 0x61 + uint32_t(sc - SDL_SCANCODE_KP_1);
  switch (sc) {
    case SDL_SCANCODE_0:
      return '0';
    case SDL_SCANCODE_BACKSPACE:
      return VK_BACK;
    case SDL_SCANCODE_TAB:
      return VK_TAB;
    case SDL_SCANCODE_RETURN:
      return VK_RETURN;
    case SDL_SCANCODE_KP_ENTER:
      return VK_RETURN;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
      return VK_SHIFT;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
      return VK_CONTROL;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
      return VK_MENU;
    case SDL_SCANCODE_PAUSE:
      return 0x13;
    case SDL_SCANCODE_CAPSLOCK:
      return 0x14;
    case SDL_SCANCODE_ESCAPE:
      return VK_ESCAPE;
    case SDL_SCANCODE_SPACE:
      return VK_SPACE;
    case SDL_SCANCODE_PAGEUP:
      return 0x21;
    case SDL_SCANCODE_PAGEDOWN:
      return 0x22;
    case SDL_SCANCODE_END:
      return 0x23;
    case SDL_SCANCODE_HOME:
      return 0x24;
    case SDL_SCANCODE_LEFT:
      return VK_LEFT;
    case SDL_SCANCODE_UP:
      return VK_UP;
    case SDL_SCANCODE_RIGHT:
      return VK_RIGHT;
    case SDL_SCANCODE_DOWN:
      return VK_DOWN;
    case SDL_SCANCODE_PRINTSCREEN:
      return 0x2C;
    case SDL_SCANCODE_INSERT:
      return 0x2D;
    case SDL_SCANCODE_DELETE:
      return 0x2E;
    case SDL_SCANCODE_LGUI:
      return 0x5B;
    case SDL_SCANCODE_RGUI:
      return 0x5C;
    case SDL_SCANCODE_APPLICATION:
      return 0x5D;
    case SDL_SCANCODE_KP_0:
      return 0x60;
    case SDL_SCANCODE_KP_MULTIPLY:
      return 0x6A;
    case SDL_SCANCODE_KP_PLUS:
      return 0x6B;
    case SDL_SCANCODE_KP_MINUS:
      return 0x6D;
    case SDL_SCANCODE_KP_PERIOD:
      return 0x6E;
    case SDL_SCANCODE_KP_DIVIDE:
      return 0x6F;
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return 0x90;
    case SDL_SCANCODE_SCROLLLOCK:
      return 0x91;
    case SDL_SCANCODE_SEMICOLON:
      return 0xBA;
    case SDL_SCANCODE_EQUALS:
      return 0xBB;
    case SDL_SCANCODE_COMMA:
      return 0xBC;
    case SDL_SCANCODE_MINUS:
      return 0xBD;
    case SDL_SCANCODE_PERIOD:
      return 0xBE;
    case SDL_SCANCODE_SLASH:
      return 0xBF;
    case SDL_SCANCODE_GRAVE:
      return 0xC0;
    case SDL_SCANCODE_LEFTBRACKET:
      return 0xDB;
    case SDL_SCANCODE_BACKSLASH:
      return 0xDC;
    case SDL_SCANCODE_RIGHTBRACKET:
      return 0xDD;
    case SDL_SCANCODE_APOSTROPHE:
      return 0xDE;
    case SDL_SCANCODE_NONUSBACKSLASH:
      return 0xE2;
    default:
      // 0 means that the key has no code here; TranslateEvent then posts nothing for it.
      return 0;
  }
}

// Text input arrives as UTF-8; the game takes 8-bit characters of the
// Western code page. Code points that have no such byte become '?'.
void PostText(Window* hwnd, const char* utf8) {
  // Read as unsigned bytes: where char is signed, a byte of 0x80 or more would be negative and
  // pass the test for plain ASCII below.
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p) {
    uint32_t cp;
    int extra;
    if (*p < 0x80) {
      cp = *p;
      extra = 0;
    } else if ((*p & 0xE0) == 0xC0) {
      // The lead byte gives the top bits and each following byte adds six. For C3 A9, cp starts as
      // 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9, which is posted as that one byte.
      cp = *p & 0x1F;
      extra = 1;
    } else if ((*p & 0xF0) == 0xE0) {
      cp = *p & 0x0F;
      extra = 2;
    } else if ((*p & 0xF8) == 0xF0) {
      cp = *p & 0x07;
      extra = 3;
    } else {
      // A continuation byte without a lead, or a byte that cannot start a sequence, is skipped
      // without posting anything.
      ++p;
      continue;
    }
    ++p;
    bool ok = true;
    for (int i = 0; i < extra; ++i, ++p) {
      // The terminating zero fails this test too, so a sequence cut short never reads past the end
      // of the string. The failing byte is not consumed; the outer loop looks at it again as a
      // possible start.
      if ((*p & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (*p & 0x3F);
    }
    if (!ok) continue;
    // The euro sign is the one code point above 0xFF with its own mapping: E2 82 AC decodes to
    // 0x20AC and is sent as 0x80.
    uint32_t ch = cp <= 0xFF ? cp : cp == 0x20AC ? 0x80 : uint32_t('?');
    Post(hwnd, WM_CHAR, ch, 1);
  }
}

void RaiseWindow(Window* w) {
  if (!w) return;
  ShowWindow(w, SW_RESTORE);
  SetForegroundWindow(w);
  BringWindowToTop(w);
}

// The screen saver and monitor power-down follow the window procedure's
// answer to the matching system commands while the window has the focus.
void ApplyScreenSaverPolicy(Window* w, bool focused) {
  if (S().scripted || !S().videoUp) return;
  // SendMessage calls the procedure right here, in the middle of event translation. Both answers
  // must be nonzero to hold the screen saver off; without the focus the procedure is not asked and
  // the saver is allowed again.
  bool refuse = focused && SendMessage(w, WM_SYSCOMMAND, SC_SCREENSAVE, 0) != 0 &&
                SendMessage(w, WM_SYSCOMMAND, SC_MONITORPOWER, 2) != 0;
  if (refuse)
    SDL_DisableScreenSaver();
  else
    SDL_EnableScreenSaver();
}

// Called with every event before it is translated, including those that lead to no message.
EventObserver g_Observer = nullptr;
void* g_ObserverUser = nullptr;

// One event may give no message, one, or several (text gives one per character), which is why
// FillQueue loops until the queue holds something.
void TranslateEvent(const SDL_Event& e) {
  if (g_Observer) g_Observer(e, g_ObserverUser);
  switch (e.type) {
    case SDL_QUIT:
      Post(MainWindow(), WM_CLOSE, 0, 0);
      break;
    case SDL_WINDOWEVENT: {
      // Scripted events carry no real SDL window id, so they all go to the main window. A real
      // event whose id matches no living window is dropped.
      Window* w = S().scripted ? MainWindow() : FindBySdlId(e.window.windowID);
      if (!w) break;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          Post(w, WM_CLOSE, 0, 0);
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          Post(w, WM_PAINT, 0, 0);
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          ApplyScreenSaverPolicy(w, true);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          ApplyScreenSaverPolicy(w, false);
          break;
        case SDL_WINDOWEVENT_MOVED:
          // Right and bottom move by the distance travelled, so they must be changed while left
          // and top still hold the old position. A window from 100 to 900 moved to 150 gets right
          // = 900 + 50 = 950, and then left = 150.
          w->rect.right += e.window.data1 - w->rect.left;
          w->rect.bottom += e.window.data2 - w->rect.top;
          w->rect.left = e.window.data1;
          w->rect.top = e.window.data2;
          break;
        default:
          break;
      }
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      Window* w = S().scripted ? MainWindow() : FindBySdlId(e.key.windowID);
      // Keys of an unknown window go to the main window, as text does; mouse events in that case
      // are dropped.
      if (!w) w = MainWindow();
      uint32_t vk = VirtualKey(e.key.keysym.sym, e.key.keysym.scancode);
      if (!vk) break;
      bool down = e.type == SDL_KEYDOWN;
      bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
      // Alt and F10 (and keys pressed with Alt) are system keys.
      bool sys = alt || vk == VK_MENU || vk == VK_F10;
      // Builds the Win32 key lParam: repeat count 1 in the low word, scan code in bits 16 to 23,
      // Alt in bit 29, key was down before in bit 30, release in bit 31. The scan code is SDL's
      // own: releasing A, code 4, without Alt gives 0xC0040001.
      uint32_t l = 1u | (uint32_t(e.key.keysym.scancode & 0xFF) << 16);
      if (alt) l |= 1u << 29;
      if (!down || e.key.repeat) l |= 1u << 30;
      if (!down) l |= 1u << 31;
      uint32_t message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
      Post(w, message, vk, intptr_t(l));
      break;
    }
    case SDL_TEXTINPUT: {
      Window* w = S().scripted ? MainWindow() : FindBySdlId(e.text.windowID);
      PostText(w ? w : MainWindow(), e.text.text);
      break;
    }
    case SDL_MOUSEMOTION: {
      Window* w = S().scripted ? MainWindow() : FindBySdlId(e.motion.windowID);
      if (!w) break;
      uintptr_t keys = 0;
      // The bits must be mapped one by one, since SDL orders its masks left, middle, right while
      // the message uses 1 for left, 2 for right and 0x10 for middle.
      if (e.motion.state & SDL_BUTTON_LMASK) keys |= 0x1;
      if (e.motion.state & SDL_BUTTON_RMASK) keys |= 0x2;
      if (e.motion.state & SDL_BUTTON_MMASK) keys |= 0x10;
      Post(w, WM_MOUSEMOVE, keys, MakeMouseLParam(e.motion.x, e.motion.y));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.button != SDL_BUTTON_LEFT) break;
      Window* w = S().scripted ? MainWindow() : FindBySdlId(e.button.windowID);
      if (!w) break;
      Post(w, e.type == SDL_MOUSEBUTTONDOWN ? WM_LBUTTONDOWN : WM_LBUTTONUP,
           e.type == SDL_MOUSEBUTTONDOWN ? 1 : 0, MakeMouseLParam(e.button.x, e.button.y));
      break;
    }
    default:
      break;
  }
}

// Empties the raise FIFO without blocking. However many bytes have gathered, the window is raised
// once and one request is counted.
void CheckRaiseRequests() {
  LayerState& s = S();
  if (s.raiseFd < 0) return;
  char buf[64];
  bool requested = false;
  for (;;) {
    ssize_t n = read(s.raiseFd, buf, sizeof buf);
    if (n > 0) {
      requested = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Ends on 0, when no process has the FIFO open for writing, as well as on an error such as
    // EAGAIN, when a writer is there but has sent nothing.
    break;
  }
  if (requested) {
    ++s.stats.raiseRequests;
    RaiseWindow(MainWindow());
  }
}

bool PollEvent(SDL_Event* e) {
  LayerState& s = S();
  if (s.scripted) {
    if (s.scripted->events->empty()) return false;
    *e = s.scripted->events->front();
    s.scripted->events->pop_front();
    return true;
  }
  if (!s.videoUp) return false;
  return SDL_PollEvent(e) == 1;
}

// Moves pending events into the message queue until it holds something or
// the sources are dry.
void FillQueue() {
  LayerState& s = S();
  // New input is fetched only once the queue is empty, so waiting messages keep their place and a
  // close signal is looked at after them.
  if (!s.queue.empty()) return;
  // Without a window the flag stays set, so a signal that arrives early closes the first window
  // created later.
  if (g_CloseSignal.load() && MainWindow()) {
    g_CloseSignal.store(false);
    Post(MainWindow(), WM_CLOSE, 0, 0);
    return;
  }
  CheckRaiseRequests();
  SDL_Event e;
  while (s.queue.empty() && PollEvent(&e)) TranslateEvent(e);
  if (s.queue.empty() && s.scripted && s.scripted->closeWhenEmpty && !s.closePostedForEmpty && MainWindow()) {
    s.closePostedForEmpty = true;
    Post(MainWindow(), WM_CLOSE, 0, 0);
  }
}

// Looks at the environment alone and starts nothing in SDL, so MessageBox can ask it before video
// is up.
bool HasDisplay() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return false;
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wl && *wl);
}

// Drivers without a window system to wait on make SDL poll every
// millisecond; a plain sleep is cheaper there.
bool DriverCanWait() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

void SetEventObserver(EventObserver observer, void* user) {
  g_Observer = observer;
  g_ObserverUser = user;
}

bool RegisterClass(const WindowClass& wc) {
  // Refuses an empty name, a missing procedure and a name already registered. The class is copied,
  // so the caller need not keep its own.
  if (wc.className.empty() || !wc.proc || FindClass(wc.className.c_str())) return false;
  S().classes.push_back(std::make_unique<WindowClass>(wc));
  ++S().stats.classesRegistered;
  return true;
}

// Leaves the rectangle as it is, because sizes here are client sizes, as SDL's are; there is no
// frame to add.
bool AdjustWindowRectEx(Rect* rect, uint32_t, bool, uint32_t) {
  return rect != nullptr;
}

// Returns null on an unknown class, an empty size or a failure of SDL. The window starts hidden
// until ShowWindow, and the class procedure gets no message about its creation.
Window* CreateWindowEx(uint32_t exStyle, const char* className, const char* title, uint32_t style, int x,
                       int y, int width, int height) {
  LayerState& s = S();
  const WindowClass* cls = FindClass(className);
  if (!cls || width <= 0 || height <= 0) return nullptr;
  auto w = std::make_unique<Window>();
  w->cls = cls;
  w->title = title ? title : "";
  w->style = style;
  w->exStyle = exStyle;
  w->rect = Rect{x, y, x + width, y + height};
  if (s.scripted) {
    if (s.scripted->failWindowCreation) return nullptr;
    s.scripted->windowOrigin = Point{x, y};
  } else {
    if (!EnsureVideo()) return nullptr;
    SDL_SetHint("SDL_VIDEO_X11_WMCLASS", className);
    // The window is made with the attributes of the device's context: an EGL
    // surface keeps the configuration chosen when its window was made, and a
    // context chosen after other windows (the device's probe) must match it.
    gfx::SetGlContextAttributes();
    w->sdl = SDL_CreateWindow(w->title.c_str(), x, y, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!w->sdl) {
      std::fprintf(stderr, "window: cannot create the window: %s\n", SDL_GetError());
      return nullptr;
    }
    w->sdlId = SDL_GetWindowID(w->sdl);
    if (!cls->arrowCursor) SDL_ShowCursor(SDL_DISABLE);
    // SDL sends SDL_TEXTINPUT events only while text input is on, and the typed characters of
    // WM_CHAR come from those.
    SDL_StartTextInput();
  }
  s.closePostedForEmpty = false;
  ++s.stats.windowsCreated;
  // Ownership passes to the list only here, after the last step that can fail; on the earlier
  // returns the unique_ptr frees the window.
  Window* raw = w.release();
  s.windows.push_back(raw);
  return raw;
}

void DestroyWindow(Window* hwnd) {
  LayerState& s = S();
  auto it = std::find(s.windows.begin(), s.windows.end(), hwnd);
  // The handle is looked up before it is used, so null and windows no longer in the list are
  // ignored.
  if (it == s.windows.end()) return;
  s.windows.erase(it);
  // Messages still queued for this window must go with it, or DispatchMessage would later call
  // through a freed pointer.
  s.queue.erase(std::remove_if(s.queue.begin(), s.queue.end(), [&](const Msg& m) { return m.hwnd == hwnd; }),
                s.queue.end());
  if (hwnd->sdl) SDL_DestroyWindow(hwnd->sdl);
  ++s.stats.windowsDestroyed;
  delete hwnd;
}

void ShowWindow(Window* hwnd, int command) {
  if (!hwnd) return;
  hwnd->showState = command;
  hwnd->visible = true;
  // A scripted window has no SDL window, so the command is just recorded.
  if (!hwnd->sdl) return;
  switch (command) {
    case SW_SHOWMINIMIZED:
      SDL_ShowWindow(hwnd->sdl);
      SDL_MinimizeWindow(hwnd->sdl);
      break;
    case SW_SHOWMAXIMIZED:
      SDL_ShowWindow(hwnd->sdl);
      SDL_MaximizeWindow(hwnd->sdl);
      break;
    case SW_RESTORE:
      SDL_RestoreWindow(hwnd->sdl);
      SDL_ShowWindow(hwnd->sdl);
      break;
    default:
      SDL_ShowWindow(hwnd->sdl);
      SDL_RestoreWindow(hwnd->sdl);
      break;
  }
}

void SetForegroundWindow(Window* hwnd) {
  if (hwnd && hwnd->sdl) SDL_RaiseWindow(hwnd->sdl);
}
void BringWindowToTop(Window* hwnd) {
  if (hwnd && hwnd->sdl) SDL_RaiseWindow(hwnd->sdl);
}
void SetActiveWindow(Window* hwnd) {
  if (hwnd && hwnd->sdl) SDL_RaiseWindow(hwnd->sdl);
}
void SetFocus(Window* hwnd) {
  // A hidden window is skipped, as X11 does not let an unmapped window take the input focus.
  if (hwnd && hwnd->sdl && (SDL_GetWindowFlags(hwnd->sdl) & SDL_WINDOW_SHOWN))
    SDL_SetWindowInputFocus(hwnd->sdl);
}

SDL_Window* GetSdlWindow(Window* hwnd) {
  return hwnd ? hwnd->sdl : nullptr;
}

Rect GetClientScreenRect(Window* hwnd) {
  if (!hwnd) return Rect{};
  if (hwnd->sdl) {
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(hwnd->sdl, &x, &y);
    SDL_GetWindowSize(hwnd->sdl, &w, &h);
    return Rect{x, y, x + w, y + h};
  }
  return hwnd->rect;
}

// Does not remove the message: repeated calls see the same one until GetMessage takes it. It never
// waits.
bool PeekMessage(Msg* msg) {
  FillQueue();
  if (S().queue.empty()) return false;
  if (msg) *msg = S().queue.front();
  return true;
}

// Waits until there is a message. False means that none will come, because no window is left or
// the script has run dry, and so ends a message loop; there is no quit message.
bool GetMessage(Msg* msg) {
  LayerState& s = S();
  for (;;) {
    FillQueue();
    if (!s.queue.empty()) {
      if (msg) *msg = s.queue.front();
      s.queue.pop_front();
      return true;
    }
    if (s.scripted || !MainWindow()) return false;
    // Waits in slices of 10 ms because SDL does not watch the close flag or the raise FIFO; each
    // turn lets FillQueue check them. The null argument leaves the event in SDL's queue for
    // PollEvent.
    if (s.videoUp)
      SDL_WaitEventTimeout(nullptr, 10);
    else
      platform::Sleep(10);
  }
}

// Supplies WM_CHAR for the four keys for which SDL sends no text event. Other characters come
// through PostText, and translating them here as well would double them.
void TranslateMessage(const Msg& msg) {
  if (msg.message != WM_KEYDOWN) return;
  switch (msg.wParam) {
    case VK_BACK:
      Post(msg.hwnd, WM_CHAR, 8, msg.lParam);
      break;
    case VK_TAB:
      Post(msg.hwnd, WM_CHAR, 9, msg.lParam);
      break;
    case VK_RETURN:
      Post(msg.hwnd, WM_CHAR, 13, msg.lParam);
      break;
    case VK_ESCAPE:
      Post(msg.hwnd, WM_CHAR, 27, msg.lParam);
      break;
    default:
      break;
  }
}

// Calls the procedure directly and returns its answer, bypassing the queue. A null window gives 0.
intptr_t SendMessage(Window* hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!hwnd || !hwnd->cls || !hwnd->cls->proc) return 0;
  return hwnd->cls->proc(hwnd, message, wParam, lParam);
}

intptr_t DispatchMessage(const Msg& msg) {
  return SendMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

void PostMessage(Window* hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  Post(hwnd, message, wParam, lParam);
}

intptr_t DefWindowProc(Window* hwnd, uint32_t message, uintptr_t wParam, intptr_t) {
  switch (message) {
    case WM_SYSKEYUP:
      // Releasing Alt or F10 opens the window menu on the desktop system.
      if (wParam == VK_MENU || wParam == VK_F10) SendMessage(hwnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
      return 0;
    case WM_CLOSE:
      // Frees the window, so a procedure that passes WM_CLOSE on to here must not use the handle
      // afterwards.
      DestroyWindow(hwnd);
      return 0;
    default:
      return 0;
  }
}

// Tells whether a message is waiting and leaves it in the queue. It can return false before the
// time is up, when the wait ends on an event that gives no message.
bool WaitMessage(uint32_t timeoutMs) {
  LayerState& s = S();
  FillQueue();
  if (!s.queue.empty()) return true;
  if (!s.scripted && s.videoUp && DriverCanWait()) {
    SDL_WaitEventTimeout(nullptr, int(timeoutMs));
  } else {
    platform::Sleep(timeoutMs);
  }
  FillQueue();
  return !s.queue.empty();
}

void BeginPaint(Window*) {
  S().paintOpen = true;
}

// Counts a paint only between BeginPaint and EndPaint.
void FillClientBlack(Window* hwnd) {
  // The client area belongs to the GL device made on this window; drawing
  // into it from here would fight the device's frames. The window system
  // shows its background until the first frame is presented.
  if (S().paintOpen && hwnd) ++S().stats.paints;
}

void EndPaint(Window*) {
  S().paintOpen = false;
}

// Works by a counter, as on Windows: the cursor shows while it is 0 or more. Two hides from 0 lead
// to -2, and it takes two shows to bring the cursor back.
int ShowCursor(bool show) {
  LayerState& s = S();
  s.cursorCount += show ? 1 : -1;
  if (s.scripted)
    s.scripted->cursorCount = s.cursorCount;
  else if (s.videoUp)
    SDL_ShowCursor(s.cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return s.cursorCount;
}

bool SetCursorPos(int x, int y) {
  LayerState& s = S();
  if (s.scripted) {
    s.scripted->cursorMoves.push_back(Point{x, y});
    return true;
  }
  if (!s.videoUp) return false;
  if (SDL_WarpMouseGlobal(x, y) == 0) return true;
  // Some drivers, such as Wayland, may refuse a global move. The target is then given relative to
  // the main window: screen x 500 with the window's left at 100 becomes 400.
  Window* w = MainWindow();
  if (!w || !w->sdl) return false;
  Rect r = GetClientScreenRect(w);
  SDL_WarpMouseInWindow(w->sdl, x - r.left, y - r.top);
  return true;
}

namespace {
Point ClientOrigin(Window* hwnd) {
  if (S().scripted) return S().scripted->windowOrigin;
  Rect r = GetClientScreenRect(hwnd);
  return Point{r.left, r.top};
}
}  // namespace

bool ClientToScreen(Window* hwnd, Point* point) {
  if (!hwnd || !point) return false;
  Point origin = ClientOrigin(hwnd);
  point->x += origin.x;
  point->y += origin.y;
  return true;
}

bool ScreenToClient(Window* hwnd, Point* point) {
  if (!hwnd || !point) return false;
  Point origin = ClientOrigin(hwnd);
  point->x -= origin.x;
  point->y -= origin.y;
  return true;
}

namespace {
// Size of the first display, starting SDL video if needed. On failure the outputs are left alone
// and the two callers below report 0.
bool DesktopSize(int* w, int* h) {
  if (S().scripted) {
    *w = S().scripted->screenWidth;
    *h = S().scripted->screenHeight;
    return true;
  }
  if (!EnsureVideo()) return false;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  *w = mode.w;
  *h = mode.h;
  return true;
}
}  // namespace

int GetScreenWidth() {
  int w = 0, h = 0;
  return DesktopSize(&w, &h) ? w : 0;
}

int GetScreenHeight() {
  int w = 0, h = 0;
  return DesktopSize(&w, &h) ? h : 0;
}

bool AltKeyHeld() {
  const LayerState& s = S();
  if (s.scripted) return s.scripted->altHeld;
  if (!s.videoUp) return false;
  return (SDL_GetModState() & KMOD_ALT) != 0;
}

void MessageBox(Window* owner, const char* text, const char* caption, uint32_t style) {
  LayerState& s = S();
  if (s.scripted) {
    s.scripted->messageBoxes.push_back(std::string(caption ? caption : "") + "|" + (text ? text : ""));
    return;
  }
  // Written to stderr before the display check, so the text can be read even when no box can be
  // shown.
  std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
  if (!HasDisplay()) return;
  uint32_t flags = (style & MB_ICONWARNING) ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
  SDL_ShowSimpleMessageBox(flags, caption ? caption : "", text ? text : "", owner ? owner->sdl : nullptr);
}

void InstallCloseSignalHandlers() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // exchange returns the old value, so the handlers are installed on the first call and later
  // calls change nothing.
  if (g_HandlersInstalled.exchange(true)) return;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnCloseSignal;
  sigemptyset(&sa.sa_mask);
  // Lets system calls interrupted by the signal resume where they can, rather than fail with
  // EINTR.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

// True from the signal until FillQueue has turned it into WM_CLOSE, and false again after that.
bool CloseSignalPending() {
  return g_CloseSignal.load();
}

// The lock is the flock on the open file, not the file's existence. The kernel drops it when the
// process ends, so a file left by a crash does not block the next start.
InstanceLock AcquireInstanceLock(const std::string& folder, const std::string& name) {
  LayerState& s = S();
  // One lock per process: while it is held, a further call succeeds without looking at the folder
  // or name.
  if (s.lockFd >= 0) return InstanceLock::Acquired;
  std::string lockPath = JoinPath(folder, name + ".lock");
  int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return InstanceLock::Failed;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // close may change errno, so the reason flock failed is saved first, both for the test below
    // and for the caller.
    int err = errno;
    close(fd);
    errno = err;
    return err == EWOULDBLOCK ? InstanceLock::HeldElsewhere : InstanceLock::Failed;
  }
  s.lockFd = fd;
  // Emptied only once the lock is held; doing it earlier would wipe the pid of the instance that
  // holds it.
  if (ftruncate(fd, 0) == 0) {
    char pid[32];
    int n = std::snprintf(pid, sizeof pid, "%ld\n", long(getpid()));
    if (write(fd, pid, size_t(n)) < 0) {
      // The pid is only a hint for people looking at the folder.
    }
  }
  // The raise channel: created by the lock holder only, so no two instances
  // race on it. Anything that is not a FIFO under that name is left alone.
  std::string fifoPath = JoinPath(folder, name + ".raise");
  // A missing raise channel does not cost the lock: the game runs, but other instances cannot
  // bring it to the front.
  if (mkfifo(fifoPath.c_str(), 0600) != 0 && errno != EEXIST) return InstanceLock::Acquired;
  // Without O_NONBLOCK, opening a FIFO for reading would hang until some process opened it for
  // writing.
  int rfd = open(fifoPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (rfd >= 0) {
    struct stat st;
    if (fstat(rfd, &st) == 0 && S_ISFIFO(st.st_mode))
      s.raiseFd = rfd;
    else
      close(rfd);
  }
  return InstanceLock::Acquired;
}

// Closing the descriptor releases the lock. Both files stay on disk, and resetting to -1 allows
// the lock to be acquired again.
void ReleaseInstanceLock() {
  LayerState& s = S();
  if (s.raiseFd >= 0) close(s.raiseFd);
  if (s.lockFd >= 0) close(s.lockFd);
  s.raiseFd = -1;
  s.lockFd = -1;
}

bool SignalRunningInstance(const std::string& folder, const std::string& name) {
  std::string fifoPath = JoinPath(folder, name + ".raise");
  // A non-blocking open for writing fails when no process has the FIFO open for reading, so a
  // leftover file without a running instance gives false here.
  int fd = open(fifoPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
  if (ok) {
    // The reader ignores the value; the arrival of any byte is the request.
    const char byte = 'R';
    ok = write(fd, &byte, 1) == 1;
  }
  close(fd);
  return ok;
}

// Windows go before the video subsystem they belong to. Registered classes, the counters and the
// instance lock stay, and EnsureVideo can start video again.
void ShutdownWindowSystem() {
  LayerState& s = S();
  while (!s.windows.empty()) DestroyWindow(s.windows.back());
  s.queue.clear();
  s.cursorCount = 0;
  if (s.videoUp) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    s.videoUp = false;
  }
}

WindowStats GetWindowStats() {
  return S().stats;
}

ScriptedWindowSystem::ScriptedWindowSystem() : events(new std::deque<SDL_Event>) {}
ScriptedWindowSystem::~ScriptedWindowSystem() {
  // Uninstalls itself first, so that S() is not left pointing at a destroyed object; this also
  // destroys the windows still open.
  if (S().scripted == this) InstallScriptedWindowSystem(nullptr);
  delete events;
}

void ScriptedWindowSystem::PushEvent(const SDL_Event& event) {
  events->push_back(event);
  // New input re-arms the automatic close, so WM_CLOSE can be posted again once this event is used
  // up.
  S().closePostedForEmpty = false;
}

void ScriptedWindowSystem::PushKey(bool down, int sdlKeycode, int sdlScancode, uint16_t modifiers) {
  SDL_Event e;
  // Zeroing clears the repeat field too, so each pushed key press counts as a fresh one and not as
  // auto-repeat.
  std::memset(&e, 0, sizeof e);
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = sdlKeycode;
  e.key.keysym.scancode = SDL_Scancode(sdlScancode);
  e.key.keysym.mod = modifiers;
  PushEvent(e);
}

void ScriptedWindowSystem::PushText(const char* utf8) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_TEXTINPUT;
  // Longer text is cut to the size of SDL's event buffer. If that splits a character, PostText
  // drops the incomplete rest.
  std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
  PushEvent(e);
}

void ScriptedWindowSystem::PushMouseMotion(int x, int y) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  PushEvent(e);
}

void ScriptedWindowSystem::PushQuit() {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_QUIT;
  PushEvent(e);
}

// Null returns to the real system. Windows of the previous system are destroyed while it is still
// in place, and queue, cursor count and close flag start afresh; registered classes and counters
// carry over.
void InstallScriptedWindowSystem(ScriptedWindowSystem* system) {
  LayerState& s = S();
  while (!s.windows.empty()) DestroyWindow(s.windows.back());
  s.queue.clear();
  s.cursorCount = 0;
  s.closePostedForEmpty = false;
  s.scripted = system;
}

}  // namespace platform
