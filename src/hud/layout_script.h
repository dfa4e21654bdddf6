#pragma once

#include <cstddef>
#include <cstdint>

struct lua_State;

// The common frame of the HUD's layout scripts ("stdstuff\event.lua" and the
// others): each is run once at start-up in a Lua state of its own (base with
// coroutine, table, string and math), and its globals are then read, key by
// key, into the static layout values of one element class. A value that is
// missing or of another form keeps its default. A script that does not
// compile runs nothing; one that fails while running keeps what it assigned
// before the failure. Errors go to the debug log and are dropped.
//
// Value forms:
//   number     a number, or a string that converts to one (as a float)
//   list of n  a table; each of the entries 1..n that is a number replaces
//              its own default
//   colour     a table {r, g, b, a}: each component starts at 255, an entry
//              that is a number replaces it (truncated toward zero) and it is
//              clamped to 0..255; stored as ARGB. Not a table: the default.
//   alignment  "left", "center", "right" in any case (a number counts as its
//              text): 0, 1, 2; anything else keeps the default
//   switch     a boolean only
//   file name  a string (or a number), at most size - 1 characters
//   group      a table holding further keys; while a group is missing or not
//              a table every key inside it keeps its default
//
// A number (in any of these forms) that is not finite or lies outside
// -kLayoutNumberLimit..kLayoutNumberLimit keeps its default, with a line
// naming the script and the key.
constexpr double kLayoutNumberLimit = 1.0e6;

class LayoutReader {
 public:
  explicit LayoutReader(lua_State* state, const char* path = "") : L(state), path_(path ? path : "") {}

  // True when `value` of `key` is a number a layout may hold (see above);
  // otherwise logs it and gives false.
  bool Usable(const char* key, double value) const;

  // Each returns true when the script's value was taken.
  bool Number(const char* key, float* value);
  bool List(const char* key, float* values, int count);
  bool Colour(const char* key, uint32_t* argb);
  bool Alignment(const char* key, int32_t* align);
  bool Switch(const char* key, uint8_t* value);
  bool FileName(const char* key, char* name, size_t size);

  // Keys read after EnterGroup come from the group's table until LeaveGroup.
  // While the group is missing every read keeps its default (and returns
  // false). Groups nest.
  void EnterGroup(const char* key);
  void LeaveGroup();
  bool InGroupThatIsMissing() const { return missingDepth_ > 0; }

  // The raw state, for the few keys of a form of their own. The value of
  // `key` is pushed (nil while in a missing group); pop it when done.
  void Push(const char* key);
  lua_State* State() const { return L; }

 private:
  lua_State* L;
  const char* path_;
  int depth_ = 0;         // group tables on the stack
  int missingDepth_ = 0;  // nested groups entered while a group was missing
};

// The layout space "ReferenceRect" (x0, y0, x1, y1) and the element's size
// in HUD units ("ElementWidth", "ElementHeight"): when the script gives no
// height, the height keeps the space's proportions to the width; when it
// gives only a height, the width does. A space without area derives nothing.
void ReadLayoutSpace(LayoutReader& reader, float* rect, float* width, float* height);

// A colour from four components (each clamped to 0..255), as ARGB.
uint32_t LayoutColour(double r, double g, double b, double a);

// Runs the frame for the script `path` (read from its ".lc" file): a fresh
// state, the chunk loaded under the name `path` and run, then read(reader)
// with the globals as the scope, the state closed. An error while reading
// stops the reading (logged); what was read stays. False, with nothing run
// or read, when the script file cannot be opened.
//
// The run and the reading each have LayoutScriptInstructionLimit Lua
// instructions: a script that runs longer (a loop that never ends, also one
// inside pcall or in a metatable the reading calls) is stopped with an error
// that is logged as any other, so the start-up goes on with what it
// assigned before.
bool RunLayoutScript(const char* path, void (*read)(LayoutReader& reader));
extern int64_t LayoutScriptInstructionLimit;  // 100 million
