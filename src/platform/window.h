#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;

// The game's window layer: one window class with its window procedure, the
// windows made from it, a message queue with the peek/get/translate/dispatch
// shape the start-up code is written against, cursor control, the screen
// size, message boxes and the single-instance lock.
//
// The real backend runs on SDL2: SDL events become the few messages the
// window procedure handles (close, key down/up with virtual-key codes, char,
// mouse move, paint, system commands). SIGINT and SIGTERM become a close
// request of the main window, so a signal shuts the game down in order.
//
// The scripted backend (tests) makes windows without SDL and takes its
// events from a queue the test fills.
namespace platform {

// Message numbers and parameters, with the values of the desktop system the
// game was designed on, so the window procedure reads as it was written there.
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;

constexpr uintptr_t SC_KEYMENU = 0xF100;
constexpr uintptr_t SC_SCREENSAVE = 0xF140;
constexpr uintptr_t SC_MONITORPOWER = 0xF170;

// Virtual-key codes the layer produces (letters and digits are their ASCII
// upper-case codes).
constexpr uint32_t VK_BACK = 0x08;
constexpr uint32_t VK_TAB = 0x09;
constexpr uint32_t VK_RETURN = 0x0D;
constexpr uint32_t VK_SHIFT = 0x10;
constexpr uint32_t VK_CONTROL = 0x11;
constexpr uint32_t VK_MENU = 0x12;  // Alt
constexpr uint32_t VK_ESCAPE = 0x1B;
constexpr uint32_t VK_SPACE = 0x20;
constexpr uint32_t VK_LEFT = 0x25;
constexpr uint32_t VK_UP = 0x26;
constexpr uint32_t VK_RIGHT = 0x27;
constexpr uint32_t VK_DOWN = 0x28;
constexpr uint32_t VK_F1 = 0x70;
constexpr uint32_t VK_F10 = 0x79;

// Window styles (only the ones the game names).
constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t WS_CAPTION = 0x00C00000u;
constexpr uint32_t WS_SYSMENU = 0x00080000u;
constexpr uint32_t WS_EX_CLIENTEDGE = 0x00000200u;
constexpr uint32_t CS_VREDRAW = 0x0001;
constexpr uint32_t CS_HREDRAW = 0x0002;

// ShowWindow commands.
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_RESTORE = 9;

// Message box styles (the icon only selects SDL's box kind).
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_ICONWARNING = 0x30;

struct Window;  // opaque window handle
using WndProc = intptr_t (*)(Window* hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam);

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct Point {
  int32_t x = 0, y = 0;
};

struct Msg {
  Window* hwnd = nullptr;
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

// lParam of a mouse message: x in the low, y in the high 16 bits, signed.
constexpr intptr_t MakeMouseLParam(int x, int y) {
  return intptr_t((uint32_t(uint16_t(int16_t(x)))) | (uint32_t(uint16_t(int16_t(y))) << 16));
}
constexpr int16_t MouseX(intptr_t lParam) {
  return int16_t(uint16_t(uint32_t(lParam) & 0xFFFF));
}
constexpr int16_t MouseY(intptr_t lParam) {
  return int16_t(uint16_t(uint32_t(lParam) >> 16));
}

struct WindowClass {
  uint32_t style = 0;
  WndProc proc = nullptr;
  int iconResource = 0;      // kept for completeness; the window system draws its own icon
  bool arrowCursor = false;  // the class shows the arrow cursor in its windows
  std::string className;
};

// Registers the one window class; false when a class of that name exists.
bool RegisterClass(const WindowClass& wc);
// Grows a client rectangle to the window rectangle. The window system sizes
// the client area itself and draws the frame outside it, so the rectangle is
// left as it is.
bool AdjustWindowRectEx(Rect* rect, uint32_t style, bool menu, uint32_t exStyle);
// Creates a hidden window of a registered class; null on failure.
Window* CreateWindowEx(uint32_t exStyle, const char* className, const char* title, uint32_t style, int x,
                       int y, int width, int height);
void DestroyWindow(Window* hwnd);
void ShowWindow(Window* hwnd, int command);
void SetForegroundWindow(Window* hwnd);
void BringWindowToTop(Window* hwnd);
void SetActiveWindow(Window* hwnd);
void SetFocus(Window* hwnd);
// The SDL window behind a handle (null in the scripted backend); the graphics
// device creates its GL context on it.
SDL_Window* GetSdlWindow(Window* hwnd);
// Position and size of the window's client area on the screen.
Rect GetClientScreenRect(Window* hwnd);

// The message queue. PeekMessage looks without removing; GetMessage removes
// the next message, waiting for one when the queue is empty.
bool PeekMessage(Msg* msg);
bool GetMessage(Msg* msg);
// Adds the WM_CHAR of the keys that type a control character (backspace,
// tab, enter, escape); printable characters arrive as text input.
void TranslateMessage(const Msg& msg);
intptr_t DispatchMessage(const Msg& msg);
intptr_t SendMessage(Window* hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam);
void PostMessage(Window* hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t DefWindowProc(Window* hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Waits until a message is available or `timeoutMs` has passed; true when one
// is. Idle loops call it instead of spinning.
bool WaitMessage(uint32_t timeoutMs);

// Painting: BeginPaint/EndPaint bracket a paint; FillClientBlack fills the
// client area. The window is made for the GL device, which owns its pixels;
// before the device exists the window system's background shows.
void BeginPaint(Window* hwnd);
void FillClientBlack(Window* hwnd);
void EndPaint(Window* hwnd);

// Cursor: a display counter like the desktop system's (shown while >= 0);
// returns the new count.
int ShowCursor(bool show);
bool SetCursorPos(int x, int y);
bool ClientToScreen(Window* hwnd, Point* point);
bool ScreenToClient(Window* hwnd, Point* point);
int GetScreenWidth();
int GetScreenHeight();
// Whether an Alt key is held at this moment (the keyboard's modifier state,
// not a message); false before the video system is up.
bool AltKeyHeld();

// A message box with an OK button, modal; without a display the text goes to
// stderr.
void MessageBox(Window* owner, const char* text, const char* caption, uint32_t style);

// SIGINT and SIGTERM become a close request of the main window (WM_CLOSE at
// the next look at the queue); a second one of either ends the process at
// once, as the signal does by default. Idempotent.
void InstallCloseSignalHandlers();
// True when a close signal arrived and was not yet turned into a message.
bool CloseSignalPending();

// Single instance: an exclusive lock on "<name>.lock" in `folder`, held until
// ReleaseInstanceLock or the end of the process. The holder also listens on
// "<name>.raise": a later instance writes a byte there and the holder
// restores and raises its window at its next look at the queue.
enum class InstanceLock { Acquired, HeldElsewhere, Failed };
// Failed (errno tells why) when the lock file cannot be made or locked.
InstanceLock AcquireInstanceLock(const std::string& folder, const std::string& name);
void ReleaseInstanceLock();
// Asks the lock holder to raise its window; false when nobody listens.
bool SignalRunningInstance(const std::string& folder, const std::string& name);

// Sees every SDL event the queue takes in, before it is translated (the
// input layer reads wheel and device events through it). One observer.
using EventObserver = void (*)(const SDL_Event& event, void* user);
void SetEventObserver(EventObserver observer, void* user);

// Shuts SDL's video down after the last window (keeps nothing alive between
// tests).
void ShutdownWindowSystem();

// Counters of the layer, for tests and the log.
struct WindowStats {
  int classesRegistered = 0;
  int windowsCreated = 0;
  int windowsDestroyed = 0;
  int paints = 0;
  int raiseRequests = 0;
};
WindowStats GetWindowStats();

// The scripted backend. While one is installed, windows are plain records,
// events come from `events` (SDL_Event values built by the test), message
// boxes are recorded instead of shown and the cursor is a recorded state.
struct ScriptedWindowSystem {
  ScriptedWindowSystem();
  ~ScriptedWindowSystem();
  ScriptedWindowSystem(const ScriptedWindowSystem&) = delete;
  ScriptedWindowSystem& operator=(const ScriptedWindowSystem&) = delete;

  void PushEvent(const SDL_Event& event);
  void PushKey(bool down, int sdlKeycode, int sdlScancode, uint16_t modifiers = 0);
  void PushText(const char* utf8);
  void PushMouseMotion(int x, int y);
  void PushQuit();

  std::deque<SDL_Event>* events;  // owned
  // When the queue runs dry, post a close of the main window (so a run under
  // test always ends).
  bool closeWhenEmpty = true;
  int screenWidth = 1920;
  int screenHeight = 1080;
  Point windowOrigin;                     // screen position of the client area
  std::vector<std::string> messageBoxes;  // "caption|text"
  std::vector<Point> cursorMoves;         // SetCursorPos targets
  int cursorCount = 0;
  bool failWindowCreation = false;
  bool altHeld = false;  // what AltKeyHeld reports
};
// Installs (or with null removes) the scripted backend.
void InstallScriptedWindowSystem(ScriptedWindowSystem* system);

}  // namespace platform
