/*
 * Translates between three views of a keyboard key: the layer's own key code, SDL's scancode and a
 * display name. One hand-written table holds a row per key, and BuildLookups turns it at compile
 * time into two arrays indexed by code and by scancode. The two public functions only check their
 * argument's range and index those arrays, so a lookup costs no search. A backend can pass an SDL
 * scancode through KeyCodeFromSdlScancode and the resulting code through KeyName. To add or rename
 * a key, change its row; both directions follow from it.
 */
#include "platform/input/keys.h"

#include <SDL2/SDL_scancode.h>

#include <array>

namespace platform::input {
namespace {

// A row of the table. The rows fill the members by position, so their order here must match the
// order in kKeys.
struct KeyEntry {
  // Used as an index into the 256 names, which its 8-bit type keeps in range. A constant above 255
  // in a row would be a narrowing error and not compile.
  uint8_t code;
  SDL_Scancode scancode;  // SDL_SCANCODE_UNKNOWN: SDL reports no such key
  // Points to a string literal, so a name handed out by KeyName stays valid for the whole run and
  // is not to be freed.
  const char* name;
};

// The one table of the keyboard: key code, SDL scancode and display name.
constexpr KeyEntry kKeys[] = {
    {kKeyEscape, SDL_SCANCODE_ESCAPE, "Esc"},
    {kKey1, SDL_SCANCODE_1, "1"},
    {kKey2, SDL_SCANCODE_2, "2"},
    {kKey3, SDL_SCANCODE_3, "3"},
    {kKey4, SDL_SCANCODE_4, "4"},
    {kKey5, SDL_SCANCODE_5, "5"},
    {kKey6, SDL_SCANCODE_6, "6"},
    {kKey7, SDL_SCANCODE_7, "7"},
    {kKey8, SDL_SCANCODE_8, "8"},
    {kKey9, SDL_SCANCODE_9, "9"},
    {kKey0, SDL_SCANCODE_0, "0"},
    {kKeyMinus, SDL_SCANCODE_MINUS, "-"},
    {kKeyEquals, SDL_SCANCODE_EQUALS, "="},
    {kKeyBack, SDL_SCANCODE_BACKSPACE, "Backspace"},
    {kKeyTab, SDL_SCANCODE_TAB, "Tab"},
    {kKeyQ, SDL_SCANCODE_Q, "Q"},
    {kKeyW, SDL_SCANCODE_W, "W"},
    {kKeyE, SDL_SCANCODE_E, "E"},
    {kKeyR, SDL_SCANCODE_R, "R"},
    {kKeyT, SDL_SCANCODE_T, "T"},
    {kKeyY, SDL_SCANCODE_Y, "Y"},
    {kKeyU, SDL_SCANCODE_U, "U"},
    {kKeyI, SDL_SCANCODE_I, "I"},
    {kKeyO, SDL_SCANCODE_O, "O"},
    {kKeyP, SDL_SCANCODE_P, "P"},
    {kKeyLBracket, SDL_SCANCODE_LEFTBRACKET, "["},
    {kKeyRBracket, SDL_SCANCODE_RIGHTBRACKET, "]"},
    {kKeyReturn, SDL_SCANCODE_RETURN, "Enter"},
    {kKeyLControl, SDL_SCANCODE_LCTRL, "Left Ctrl"},
    {kKeyA, SDL_SCANCODE_A, "A"},
    {kKeyS, SDL_SCANCODE_S, "S"},
    {kKeyD, SDL_SCANCODE_D, "D"},
    {kKeyF, SDL_SCANCODE_F, "F"},
    {kKeyG, SDL_SCANCODE_G, "G"},
    {kKeyH, SDL_SCANCODE_H, "H"},
    {kKeyJ, SDL_SCANCODE_J, "J"},
    {kKeyK, SDL_SCANCODE_K, "K"},
    {kKeyL, SDL_SCANCODE_L, "L"},
    {kKeySemicolon, SDL_SCANCODE_SEMICOLON, ";"},
    {kKeyApostrophe, SDL_SCANCODE_APOSTROPHE, "'"},
    {kKeyGrave, SDL_SCANCODE_GRAVE, "`"},
    {kKeyLShift, SDL_SCANCODE_LSHIFT, "Left Shift"},
    {kKeyBackslash, SDL_SCANCODE_BACKSLASH, "\\"},
    {kKeyZ, SDL_SCANCODE_Z, "Z"},
    {kKeyX, SDL_SCANCODE_X, "X"},
    {kKeyC, SDL_SCANCODE_C, "C"},
    {kKeyV, SDL_SCANCODE_V, "V"},
    {kKeyB, SDL_SCANCODE_B, "B"},
    {kKeyN, SDL_SCANCODE_N, "N"},
    {kKeyM, SDL_SCANCODE_M, "M"},
    {kKeyComma, SDL_SCANCODE_COMMA, ","},
    {kKeyPeriod, SDL_SCANCODE_PERIOD, "."},
    {kKeySlash, SDL_SCANCODE_SLASH, "/"},
    {kKeyRShift, SDL_SCANCODE_RSHIFT, "Right Shift"},
    {kKeyMultiply, SDL_SCANCODE_KP_MULTIPLY, "Num *"},
    {kKeyLAlt, SDL_SCANCODE_LALT, "Left Alt"},
    {kKeySpace, SDL_SCANCODE_SPACE, "Space"},
    {kKeyCapital, SDL_SCANCODE_CAPSLOCK, "Caps Lock"},
    {kKeyF1, SDL_SCANCODE_F1, "F1"},
    {kKeyF2, SDL_SCANCODE_F2, "F2"},
    {kKeyF3, SDL_SCANCODE_F3, "F3"},
    {kKeyF4, SDL_SCANCODE_F4, "F4"},
    {kKeyF5, SDL_SCANCODE_F5, "F5"},
    {kKeyF6, SDL_SCANCODE_F6, "F6"},
    {kKeyF7, SDL_SCANCODE_F7, "F7"},
    {kKeyF8, SDL_SCANCODE_F8, "F8"},
    {kKeyF9, SDL_SCANCODE_F9, "F9"},
    {kKeyF10, SDL_SCANCODE_F10, "F10"},
    {kKeyNumLock, SDL_SCANCODE_NUMLOCKCLEAR, "Num Lock"},
    {kKeyScroll, SDL_SCANCODE_SCROLLLOCK, "Scroll Lock"},
    {kKeyNumpad7, SDL_SCANCODE_KP_7, "Num 7"},
    {kKeyNumpad8, SDL_SCANCODE_KP_8, "Num 8"},
    {kKeyNumpad9, SDL_SCANCODE_KP_9, "Num 9"},
    {kKeySubtract, SDL_SCANCODE_KP_MINUS, "Num -"},
    {kKeyNumpad4, SDL_SCANCODE_KP_4, "Num 4"},
    {kKeyNumpad5, SDL_SCANCODE_KP_5, "Num 5"},
    {kKeyNumpad6, SDL_SCANCODE_KP_6, "Num 6"},
    {kKeyAdd, SDL_SCANCODE_KP_PLUS, "Num +"},
    {kKeyNumpad1, SDL_SCANCODE_KP_1, "Num 1"},
    {kKeyNumpad2, SDL_SCANCODE_KP_2, "Num 2"},
    {kKeyNumpad3, SDL_SCANCODE_KP_3, "Num 3"},
    {kKeyNumpad0, SDL_SCANCODE_KP_0, "Num 0"},
    {kKeyDecimal, SDL_SCANCODE_KP_PERIOD, "Num ."},
    {kKeyOem102, SDL_SCANCODE_NONUSBACKSLASH, "<"},
    {kKeyF11, SDL_SCANCODE_F11, "F11"},
    {kKeyF12, SDL_SCANCODE_F12, "F12"},
    {kKeyF13, SDL_SCANCODE_F13, "F13"},
    {kKeyF14, SDL_SCANCODE_F14, "F14"},
    {kKeyF15, SDL_SCANCODE_F15, "F15"},
    {kKeyKana, SDL_SCANCODE_INTERNATIONAL2, "Kana"},
    {kKeyAbntC1, SDL_SCANCODE_INTERNATIONAL1, "Ro"},
    {kKeyConvert, SDL_SCANCODE_INTERNATIONAL4, "Convert"},
    {kKeyNoConvert, SDL_SCANCODE_INTERNATIONAL5, "No Convert"},
    {kKeyYen, SDL_SCANCODE_INTERNATIONAL3, "Yen"},
    {kKeyAbntC2, SDL_SCANCODE_UNKNOWN, "Num . (ABNT)"},
    {kKeyNumpadEquals, SDL_SCANCODE_KP_EQUALS, "Num ="},
    {kKeyPrevTrack, SDL_SCANCODE_AUDIOPREV, "Previous Track"},
    {kKeyAt, SDL_SCANCODE_UNKNOWN, "@"},
    {kKeyColon, SDL_SCANCODE_UNKNOWN, ":"},
    {kKeyUnderline, SDL_SCANCODE_UNKNOWN, "_"},
    {kKeyKanji, SDL_SCANCODE_LANG2, "Kanji"},
    {kKeyStop, SDL_SCANCODE_STOP, "Stop"},
    {kKeyNextTrack, SDL_SCANCODE_AUDIONEXT, "Next Track"},
    {kKeyNumpadEnter, SDL_SCANCODE_KP_ENTER, "Num Enter"},
    {kKeyRControl, SDL_SCANCODE_RCTRL, "Right Ctrl"},
    {kKeyMute, SDL_SCANCODE_AUDIOMUTE, "Mute"},
    {kKeyCalculator, SDL_SCANCODE_CALCULATOR, "Calculator"},
    {kKeyPlayPause, SDL_SCANCODE_AUDIOPLAY, "Play/Pause"},
    {kKeyMediaStop, SDL_SCANCODE_AUDIOSTOP, "Media Stop"},
    {kKeyVolumeDown, SDL_SCANCODE_VOLUMEDOWN, "Volume Down"},
    {kKeyVolumeUp, SDL_SCANCODE_VOLUMEUP, "Volume Up"},
    {kKeyWebHome, SDL_SCANCODE_AC_HOME, "Web Home"},
    {kKeyNumpadComma, SDL_SCANCODE_KP_COMMA, "Num ,"},
    {kKeyDivide, SDL_SCANCODE_KP_DIVIDE, "Num /"},
    {kKeySysRq, SDL_SCANCODE_PRINTSCREEN, "Print Screen"},
    {kKeyRAlt, SDL_SCANCODE_RALT, "Right Alt"},
    {kKeyPause, SDL_SCANCODE_PAUSE, "Pause"},
    {kKeyHome, SDL_SCANCODE_HOME, "Home"},
    {kKeyUp, SDL_SCANCODE_UP, "Up"},
    {kKeyPrior, SDL_SCANCODE_PAGEUP, "Page Up"},
    {kKeyLeft, SDL_SCANCODE_LEFT, "Left"},
    {kKeyRight, SDL_SCANCODE_RIGHT, "Right"},
    {kKeyEnd, SDL_SCANCODE_END, "End"},
    {kKeyDown, SDL_SCANCODE_DOWN, "Down"},
    {kKeyNext, SDL_SCANCODE_PAGEDOWN, "Page Down"},
    {kKeyInsert, SDL_SCANCODE_INSERT, "Insert"},
    {kKeyDelete, SDL_SCANCODE_DELETE, "Delete"},
    {kKeyLWin, SDL_SCANCODE_LGUI, "Left Windows"},
    {kKeyRWin, SDL_SCANCODE_RGUI, "Right Windows"},
    {kKeyApps, SDL_SCANCODE_APPLICATION, "Menu"},
    {kKeyPower, SDL_SCANCODE_POWER, "Power"},
    {kKeySleep, SDL_SCANCODE_SLEEP, "Sleep"},
    {kKeyWake, SDL_SCANCODE_UNKNOWN, "Wake"},
    {kKeyWebSearch, SDL_SCANCODE_AC_SEARCH, "Web Search"},
    {kKeyWebFavorites, SDL_SCANCODE_AC_BOOKMARKS, "Web Favorites"},
    {kKeyWebRefresh, SDL_SCANCODE_AC_REFRESH, "Web Refresh"},
    {kKeyWebStop, SDL_SCANCODE_AC_STOP, "Web Stop"},
    {kKeyWebForward, SDL_SCANCODE_AC_FORWARD, "Web Forward"},
    {kKeyWebBack, SDL_SCANCODE_AC_BACK, "Web Back"},
    {kKeyMyComputer, SDL_SCANCODE_COMPUTER, "My Computer"},
    {kKeyMail, SDL_SCANCODE_MAIL, "Mail"},
    {kKeyMediaSelect, SDL_SCANCODE_MEDIASELECT, "Media Select"},
};

// The table turned into two direct indexes. The empty braces start the entries as null and 0, and
// those values remain for a code or scancode that no row mentions; the lookup functions return
// them as "no such key".
struct Lookups {
  std::array<const char*, 256> names{};
  std::array<uint8_t, SDL_NUM_SCANCODES> fromScancode{};
};

// Walks the rows in order and stores each under its code and its scancode. Two rows with the same
// code or scancode would not be reported: the later one would overwrite the earlier. Since this
// runs at compile time, an index outside either array would stop the build.
constexpr Lookups BuildLookups() {
  Lookups l;
  for (const KeyEntry& e : kKeys) {
    l.names[e.code] = e.name;
    // Rows without a scancode still get their name above but must not be entered here. They share
    // SDL_SCANCODE_UNKNOWN, which is 0, so without this test the last of them, kKeyWake, would
    // become the code for any key that SDL cannot identify.
    if (e.scancode != SDL_SCANCODE_UNKNOWN) l.fromScancode[e.scancode] = e.code;
  }
  return l;
}

// Being constexpr, the arrays are ready before any code runs, so initialisers of globals in other
// files can use the lookups as well.
constexpr Lookups kLookups = BuildLookups();

}  // namespace

// Gives null both for a code of 256 or more and for one below that without a row.
// GetKeyboardObjectInfo relies on the null to report that no key is there.
const char* KeyName(uint32_t code) {
  return code < 256 ? kLookups.names[code] : nullptr;
}

// Gives 0 for a scancode out of range and for one that no row uses, so a caller should test for 0
// before using the result as a key.
uint8_t KeyCodeFromSdlScancode(int scancode) {
  // The negative test has to come before the cast to size_t below, which would turn -1 into a huge
  // index.
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
  return kLookups.fromScancode[size_t(scancode)];
}

}  // namespace platform::input
