// The trigger store: ".trg" files, adding volumes to the script world's
// records and grid, and the tree of trigger names.
//
// ".trg" file, little-endian: a 32-byte header (u32 magic "GIRT", u32
// version 0x00010001, u16 grid width and height in cells (0 for the level
// grid's), i32 record count, i32 cell links to reserve, u32 chunk size, 8
// bytes not read), the 128-byte records (3 floats centre, 9 floats
// half-axes, u32 flags, 76 bytes name) and the Lua chunk that defines the
// triggers' script tables.

#include <lauxlib.h>
#include <lua.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "frame/byte_reader.h"
#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "frame/script_budget.h"
#include "script/script_world.h"
#include "script/trigger_tables.h"
#include "script/triggers.h"

namespace {

constexpr uint32_t kTrgMagic = 0x54524947;  // "GIRT"
constexpr uint32_t kTrgVersion = 0x00010001;
constexpr uint32_t kTrgHeaderSize = 32;
constexpr uint32_t kTrgRecordSize = 128;

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int32_t& Height(TriggerRecord& r, bool left) {
  return left ? r.LeftHeight : r.RightHeight;
}

// Puts `to` where `from` hung (under its parent, or as the root).
void ReplaceChild(ScriptWorld& w, int32_t from, int32_t to) {
  const int32_t parent = w.Records[from].Parent;
  w.Records[to].Parent = parent;
  if (parent < 0)
    w.TreeRoot = to;
  else if (w.Records[parent].Left == from)
    w.Records[parent].Left = to;
  else
    w.Records[parent].Right = to;
}

}  // namespace

namespace {

int32_t& Child(TriggerRecord& r, bool left) {
  return left ? r.Left : r.Right;
}

// The single rotation that lifts the node's child on the other side of
// `left` into its place (toward the left: the right child rises).
void Rotate(int32_t node, bool left) {
  ScriptWorld& w = g_ScriptWorld;
  TriggerRecord& x = w.Records[node];
  const int32_t pivot = Child(x, !left);
  TriggerRecord& y = w.Records[pivot];
  ReplaceChild(w, node, pivot);
  const int32_t inner = Child(y, left);
  Child(x, !left) = inner;
  Height(x, !left) = Height(y, left);
  if (inner >= 0) w.Records[inner].Parent = node;
  Child(y, left) = node;
  x.Parent = pivot;
  Height(y, left) = 1 + std::max(x.LeftHeight, x.RightHeight);
}

}  // namespace

void TriggerTreeRotateLeft(int32_t node) {
  Rotate(node, true);
}

void TriggerTreeRotateRight(int32_t node) {
  Rotate(node, false);
}

void TriggerTreeInsert(int32_t record) {
  ScriptWorld& w = g_ScriptWorld;
  TriggerRecord& r = w.Records[record];
  if (w.TreeRoot < 0) {
    w.TreeRoot = record;
    return;
  }
  int32_t node = w.TreeRoot;
  for (;;) {
    TriggerRecord& n = w.Records[node];
    const int c = std::strcmp(r.Name, n.Name);
    if (c == 0) {
      r.First = node;
      return;
    }
    int32_t& child = c < 0 ? n.Left : n.Right;
    if (child < 0) {
      child = record;
      r.Parent = node;
      Height(n, c < 0) = 1;
      break;
    }
    node = child;
  }
  // Up from the new leaf's parent: one rotation restores the balance.
  for (;;) {
    TriggerRecord& n = w.Records[node];
    if (n.LeftHeight - n.RightHeight >= 2) {
      const TriggerRecord& left = w.Records[n.Left];
      if (left.RightHeight > left.LeftHeight) TriggerTreeRotateLeft(n.Left);
      TriggerTreeRotateRight(node);
      return;
    }
    if (n.RightHeight - n.LeftHeight >= 2) {
      const TriggerRecord& right = w.Records[n.Right];
      if (right.LeftHeight > right.RightHeight) TriggerTreeRotateRight(n.Right);
      TriggerTreeRotateLeft(node);
      return;
    }
    const int32_t parent = n.Parent;
    if (parent < 0) return;
    TriggerRecord& p = w.Records[parent];
    Height(p, p.Left == node) = 1 + std::max(n.LeftHeight, n.RightHeight);
    node = parent;
  }
}

bool IsScriptIdentifier(const char* name) {
  if (!name || !IsLetter(name[0])) return false;
  int length = 1;
  while (name[length] && (IsLetter(name[length]) || IsDigit(name[length]))) {
    if (++length > kTriggerNameSize - 1) return false;
  }
  return name[length] == '\0';
}

int32_t ScriptWorld::AddTrigger(const float* centre, const float* halfAxes, uint32_t flags,
                                const char* name) {
  if (!Reserve(RecordsUsed + 1, 0)) return -1;
  flags |= kTriggerInUse;
  const TriggerCellRange range = GetTriggerCellRange(halfAxes, centre, GridWidth, GridHeight);
  if (int64_t(LinksUsed) + range.CellCount > kMaxTriggerLinks || !Reserve(0, LinksUsed + range.CellCount))
    return -1;
  const int32_t index = FreeRecord;
  TriggerRecord& r = Records[index];
  FreeRecord = r.First;
  ++RecordsUsed;
  r = TriggerRecord{};
  std::memcpy(r.Centre, centre, sizeof r.Centre);
  std::memcpy(r.HalfAxes, halfAxes, sizeof r.HalfAxes);
  r.Flags = flags;
  if (name) {
    const size_t n = strnlen(name, kTriggerNameSize - 1);
    std::memcpy(r.Name, name, n);
  }
  r.Callbacks[0] = r.Callbacks[1] = r.Callbacks[2] = LUA_NOREF;
  r.First = index;
  r.Parent = r.Left = r.Right = -1;
  if (IsScriptIdentifier(r.Name)) {
    TriggerTreeInsert(index);
    const int32_t first = Records[index].First;
    if (first == index) {
      PublishTriggerHandle(index);
    } else {
      // The last volume loaded of a name decides the categories and the
      // active bit of all of them.
      for (int32_t i = 0; i < RecordCapacity; ++i)
        if ((Records[i].Flags & kTriggerInUse) && Records[i].First == first) Records[i].Flags = flags;
    }
  }
  for (int32_t row = range.FirstRow; row <= range.LastRow; ++row) {
    for (int32_t column = range.FirstColumn; column <= range.LastColumn; ++column) {
      const int32_t cell = row * GridWidth + column;
      const int32_t link = FreeLink;
      FreeLink = Links[link].Next;
      ++LinksUsed;
      Links[link] = TriggerCellLink{index, -1};
      if (CellTails[cell] >= 0)
        Links[CellTails[cell]].Next = link;
      else
        CellHeads[cell] = link;
      CellTails[cell] = link;
    }
  }
  return index;
}

bool LoadTriggerFile(const char* path, bool bindTables) {
  GameFile* f = path ? OpenGameFile(path) : nullptr;
  if (!f) return false;
  uint8_t headerBytes[kTrgHeaderSize];
  if (ReadGameFile(f, headerBytes, kTrgHeaderSize) != kTrgHeaderSize) {
    DebugLog("Trigger file %s: the header is cut short; no triggers are loaded\n", path);
    CloseGameFile(f);
    return false;
  }
  const ByteReader header(headerBytes);
  if (header.U32(0) != kTrgMagic || header.U32(4) != kTrgVersion) {
    DebugLog(
        "Trigger file %s: not a trigger file of version 0x%08x (magic 0x%08x, version 0x%08x); no triggers "
        "are "
        "loaded\n",
        path, kTrgVersion, header.U32(0), header.U32(4));
    CloseGameFile(f);
    return false;
  }
  ScriptWorld& w = g_ScriptWorld;
  if (!w.CellHeads) {
    const uint16_t width = header.U16(8), height = header.U16(10);
    if (int64_t(width) * height > kMaxTriggerGridCells) {
      DebugLog("Trigger file %s: a grid of %u x %u cells is too large; the level grid's size is used\n", path,
               unsigned(width), unsigned(height));
      w.GridWidth = w.GridHeight = 0;
    } else {
      w.GridWidth = width;
      w.GridHeight = height;
    }
  }
  // Reserve no more records than the file holds: a count past its end fails
  // at the first missing record anyway.
  const int32_t count = std::max(header.S32(12), 0);
  const int32_t fitting = int32_t(std::min<int64_t>(count, f->left / kTrgRecordSize));
  // The links to reserve are a hint: never more than the volumes could use.
  bool reserved = w.Reserve(fitting, 0);
  if (reserved) {
    const int64_t usable = std::min<int64_t>(int64_t(fitting) * w.GridWidth * w.GridHeight, kMaxTriggerLinks);
    reserved = w.Reserve(0, int32_t(std::clamp<int64_t>(header.S32(16), 0, usable)));
  }
  if (!reserved) {
    DebugLog("Trigger file %s: no room for its %d triggers (or no grid); no triggers are loaded\n", path,
             count);
    CloseGameFile(f);
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    uint8_t bytes[kTrgRecordSize];
    if (ReadGameFile(f, bytes, kTrgRecordSize) != kTrgRecordSize) {
      DebugLog("Trigger file %s: cut short after %d of %d triggers\n", path, i, count);
      CloseGameFile(f);
      return false;
    }
    const ByteReader record(bytes);
    float centre[3], axes[9];
    record.Floats(centre, 0, 3);
    record.Floats(axes, 12, 9);
    char name[kTriggerNameSize];
    record.Copy(name, 52, kTriggerNameSize);
    name[kTriggerNameSize - 1] = '\0';
    if (w.AddTrigger(centre, axes, record.U32(48), name) < 0)
      DebugLog("Trigger file %s: trigger \"%s\" is left out (no room for it)\n", path, name);
  }
  const uint32_t chunkSize = header.U32(20);
  if (chunkSize > 0) {
    if (chunkSize > f->left) {
      DebugLog("Trigger file %s: its script is cut short\n", path);
      CloseGameFile(f);
      return false;
    }
    std::string chunk(chunkSize, '\0');
    const uint32_t got = ReadGameFile(f, chunk.data(), chunkSize);
    CloseGameFile(f);
    if (got != chunkSize) {
      DebugLog("Trigger file %s: its script is cut short\n", path);
      return false;
    }
    if (!AcceptLuaChunk(path, chunk.data(), chunk.size())) return false;
    lua_State* L = w.State;
    if (LoadScriptChunk(L, chunk.data(), chunk.size(), path) != 0) {
      const char* message = lua_tostring(L, -1);
      DebugLog("Trigger file %s: its script does not compile: %s\n", path,
               message ? message : "(no message)");
      lua_pop(L, 1);
      return false;
    }
    if (!ScriptPCall(L, 0, 0, path)) return false;
  } else {
    CloseGameFile(f);
  }
  if (bindTables) BindTriggerTables();
  return true;
}
