#include "script/lua_binding.h"

#include <lauxlib.h>
#include <lua.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "frame/script_budget.h"

namespace {

// Bytes per element of each type code (0 where the code has no plain size).
constexpr int32_t kTypeSize[] = {0, 0, 0, 1, 1, 1, 1, 2, 2, 4, 4, 8, 8, 4, 8};

// Inline records are aligned for any field.
constexpr size_t kInlineAlign = alignof(std::max_align_t);

int LuaObject_Type(lua_State* L);

BindingRecord CommonMethods[] = {
    {"Type", 0, kBindMethod, LuaObject_Type, nullptr, 0, 0},
    {nullptr, 0, 0, nullptr, nullptr, 0, 0},
};
constexpr int32_t kCommonMethodCount = 1;

bool NameLess(const BindingRecord& a, const BindingRecord& b) {
  return std::strcmp(a.Name, b.Name) < 0;
}

int32_t FindIn(const BindingRecord* members, int32_t count, const char* name) {
  int32_t lo = 0, hi = count - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    const int c = std::strcmp(name, members[mid].Name);
    if (c == 0) return mid + 1;
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return -1;
}

// A script number truncated toward zero; NaN gives 0 and values outside the
// range of 64-bit integers the nearest end.
lua_Integer TruncateNumber(lua_Number n) {
  if (!(n == n)) return 0;
  if (n >= 9.2233720368547758e18) return INT64_MAX;
  if (n <= -9.2233720368547758e18) return INT64_MIN;
  return lua_Integer(n);
}

// A script number as an array position 0..count-1, or -1 outside.
int32_t ElementIndex(lua_Number key, int32_t count) {
  if (!(key >= 1.0 && key < double(count) + 1.0)) return -1;
  return int32_t(key) - 1;
}

// The metatable is the closure's upvalue, so the check costs no look-up.
LuaObject* Self(lua_State* L) {
  if (lua_type(L, 1) != LUA_TUSERDATA || !lua_getmetatable(L, 1)) return nullptr;
  const bool ours = lua_rawequal(L, -1, lua_upvalueindex(1));
  lua_pop(L, 1);
  return ours ? static_cast<LuaObject*>(lua_touserdata(L, 1)) : nullptr;
}

// Each prepared class has a key table per state: its member names (and the
// common methods' names that no member hides) to the light userdata of the
// entry, kept in the metatable under the class header's light userdata. A
// record view carries its class's key table as its environment, so a look-up
// by an interned key string is one raw get.

bool IsCommonMethod(const BindingRecord* entry) {
  return entry >= CommonMethods && entry < CommonMethods + kCommonMethodCount;
}

// Pushes the key table of a class (of the common methods alone for a class
// that is not prepared); the metatable is at `metatable` (an absolute index).
void PushKeyTable(lua_State* L, int metatable, BindingRecord* header) {
  const bool prepared = header->Writable != 0;
  void* id = prepared ? static_cast<void*>(header) : static_cast<void*>(CommonMethods);
  lua_pushlightuserdata(L, id);
  lua_rawget(L, metatable);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  const int32_t members = prepared ? header->Count : 0;
  lua_createtable(L, 0, members + kCommonMethodCount);
  for (int32_t i = 0; i < kCommonMethodCount; ++i) {
    lua_pushlightuserdata(L, &CommonMethods[i]);
    lua_setfield(L, -2, CommonMethods[i].Name);
  }
  for (int32_t i = 0; i < members; ++i) {  // a member hides a common method of its name
    lua_pushlightuserdata(L, &header->Class[i]);
    lua_setfield(L, -2, header->Class[i].Name);
  }
  lua_pushlightuserdata(L, id);
  lua_pushvalue(L, -2);
  lua_rawset(L, metatable);
}

// The entry the string key (argument 2) names in the class of the handle
// (argument 1): a member or a common method; null for none.
const BindingRecord* FindKey(lua_State* L) {
  lua_getfenv(L, 1);
  lua_pushvalue(L, 2);
  lua_rawget(L, -2);
  const auto* entry =
      lua_islightuserdata(L, -1) ? static_cast<const BindingRecord*>(lua_touserdata(L, -1)) : nullptr;
  lua_pop(L, 2);
  return entry;
}

// The key at `index` as error messages print it: a string as is, a number
// converted, anything else "(null)".
const char* KeyText(lua_State* L, int index) {
  const int type = lua_type(L, index);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) return "(null)";
  lua_pushvalue(L, index);  // converting a copy leaves the key alone
  return lua_tostring(L, -1);
}

void PushValue(lua_State* L, const uint8_t* p, int32_t type) {
  switch (type) {
    case kBindBool:
      lua_pushboolean(L, *p != 0);
      return;
    case kBindInt8:
      lua_pushnumber(L, int8_t(*p));
      return;
    case kBindUInt8:
      lua_pushnumber(L, *p);
      return;
    case kBindInt16: {
      int16_t v;
      std::memcpy(&v, p, 2);
      lua_pushnumber(L, v);
      return;
    }
    case kBindUInt16: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      lua_pushnumber(L, v);
      return;
    }
    case kBindInt32:
    case kBindUInt32:
    case kBindInt64:  // the low half (little-endian)
    case kBindUInt64: {
      int32_t v;
      std::memcpy(&v, p, 4);
      lua_pushnumber(L, v);
      return;
    }
    case kBindFloat: {
      float v;
      std::memcpy(&v, p, 4);
      lua_pushnumber(L, v);
      return;
    }
    case kBindDouble: {
      double v;
      std::memcpy(&v, p, 8);
      lua_pushnumber(L, float(v));
      return;
    }
    default:
      lua_pushnil(L);
  }
}

// Writes the assigned value (argument 3) into a plain field.
void WriteValue(lua_State* L, uint8_t* p, int32_t type) {
  switch (type) {
    case kBindBool:
      *p = lua_toboolean(L, 3) ? 1 : 0;
      return;
    case kBindInt8:
    case kBindUInt8:
      *p = uint8_t(TruncateNumber(luaL_checknumber(L, 3)));
      return;
    case kBindInt16:
    case kBindUInt16: {
      const uint16_t v = uint16_t(TruncateNumber(luaL_checknumber(L, 3)));
      std::memcpy(p, &v, 2);
      return;
    }
    case kBindInt32:
    case kBindUInt32: {
      const uint32_t v = uint32_t(TruncateNumber(luaL_checknumber(L, 3)));
      std::memcpy(p, &v, 4);
      return;
    }
    case kBindInt64:
    case kBindUInt64: {
      const int64_t v = TruncateNumber(luaL_checknumber(L, 3));
      std::memcpy(p, &v, 8);
      return;
    }
    case kBindFloat: {
      const float v = float(luaL_checknumber(L, 3));
      std::memcpy(p, &v, 4);
      return;
    }
    case kBindDouble: {
      const double v = luaL_checknumber(L, 3);
      std::memcpy(p, &v, 8);
      return;
    }
    default:  // char arrays are never written
      return;
  }
}

// Copies the record of the handle assigned (argument 3) into `destination`;
// it must be a record view of `header`'s class.
void CopyRecordFrom(lua_State* L, void* destination, const BindingRecord* header) {
  const auto* source = static_cast<LuaObject*>(luaL_checkudata(L, 3, kLuaObjectMetatable));
  if (source->Type != kBindRecord || source->Count != 0 || source->Class != header)
    luaL_argerror(L, 3, lua_pushfstring(L, "LuaObject:%s expected", header->Name));
  if (source->Record != destination && header->Offset > 0)
    std::memmove(destination, source->Record, size_t(header->Offset));
}

int32_t ElementSize(int32_t type, const BindingRecord* header) {
  if (type == kBindRecord) return header ? header->Offset : 0;
  return type >= 0 && type <= kBindDouble ? kTypeSize[type] : 0;
}

// __index(handle, key). A field read runs for every access a script makes,
// so it makes as few calls into Lua as it can: what it pushes on the way is
// left on the stack (only the value on the top is returned).
int LuaObjectIndex(lua_State* L) {
  if (lua_type(L, 1) != LUA_TUSERDATA || !lua_getmetatable(L, 1) || !lua_rawequal(L, -1, lua_upvalueindex(1)))
    return 0;
  auto* o = static_cast<LuaObject*>(lua_touserdata(L, 1));
  if (o->Count > 0) {
    if (lua_type(L, 2) != LUA_TNUMBER) return 0;
    const int32_t i = ElementIndex(lua_tonumber(L, 2), o->Count);
    if (i < 0) return 0;
    auto* element = static_cast<uint8_t*>(o->Record) + size_t(i) * size_t(ElementSize(o->Type, o->Class));
    if (o->Type == kBindRecord) {
      if (!o->Class) return 0;
      PushLuaProxy(L, element, kBindRecord, o->Class, 0, o->Writable);
    } else {
      PushValue(L, element, o->Type);
    }
    return 1;
  }
  if (!o->Class) return 0;
  // The key table (the handle's environment) holds string keys only, so a
  // key of any other type finds nothing here.
  lua_getfenv(L, 1);
  lua_pushvalue(L, 2);
  lua_rawget(L, -2);
  const auto* entry = static_cast<const BindingRecord*>(lua_touserdata(L, -1));
  if (entry && !IsCommonMethod(entry)) {
    const BindingRecord& m = *entry;
    auto* field = static_cast<uint8_t*>(o->Record) + m.Offset;
    if (m.Count == 0 && m.Type != kBindMethod && m.Type != kBindRecord) {
      PushValue(L, field, m.Type);
      return 1;
    }
    const bool writable = o->Writable && m.Writable;
    if (m.Count > 0) {
      if (m.Type == kBindChars) {
        const auto* text = reinterpret_cast<const char*>(field);
        lua_pushlstring(L, text, strnlen(text, size_t(m.Count)));
      } else {
        PushLuaProxy(L, field, m.Type, m.Type == kBindRecord ? m.Class : nullptr, m.Count, writable);
      }
    } else if (m.Type == kBindMethod) {
      lua_pushcfunction(L, m.Function);
    } else {
      PushLuaProxy(L, field, kBindRecord, m.Class, 0, writable);
    }
    return 1;
  }
  if (entry) {
    lua_pushcfunction(L, entry->Function);
    return 1;
  }
  if (o->Extension < 0 || lua_type(L, 2) != LUA_TSTRING) return 0;
  lua_rawgeti(L, LUA_REGISTRYINDEX, o->Extension);
  if (!lua_istable(L, -1)) return 0;
  lua_pushvalue(L, 2);
  lua_rawget(L, -2);
  return 1;
}

// __newindex(handle, key, value).
int LuaObjectNewIndex(lua_State* L) {
  LuaObject* o = Self(L);
  if (!o) return luaL_typerror(L, 1, kLuaObjectMetatable);
  if (!o->Writable) return luaL_error(L, "Object is not writable!");
  if (o->Count > 0) {
    if (lua_type(L, 2) != LUA_TNUMBER) return luaL_error(L, "Key '%s' is not available!", KeyText(L, 2));
    const lua_Number key = lua_tonumber(L, 2);
    const int32_t i = ElementIndex(key, o->Count);
    if (i < 0) {
      const lua_Integer k = std::clamp<lua_Integer>(TruncateNumber(key), INT32_MIN, INT32_MAX);
      return luaL_error(L, "Array index %d is out of bounds, only 1 to %d allowed!", int(k), int(o->Count));
    }
    auto* element = static_cast<uint8_t*>(o->Record) + size_t(i) * size_t(ElementSize(o->Type, o->Class));
    if (o->Type == kBindRecord) {
      if (o->Class) CopyRecordFrom(L, element, o->Class);
    } else {
      WriteValue(L, element, o->Type);
    }
    return 0;
  }
  if (lua_type(L, 2) != LUA_TSTRING) return luaL_error(L, "Key '%s' is not available!", KeyText(L, 2));
  const char* key = lua_tostring(L, 2);
  const BindingRecord* entry = o->Class ? FindKey(L) : nullptr;
  if (entry && !IsCommonMethod(entry)) {
    const BindingRecord& m = *entry;
    if (!m.Writable) return luaL_error(L, "Key '%s' is not writable!", key);
    if (m.Count > 0) return luaL_error(L, "Array '%s' is not writable as a whole!", key);
    auto* field = static_cast<uint8_t*>(o->Record) + m.Offset;
    if (m.Type == kBindRecord)
      CopyRecordFrom(L, field, m.Class);
    else
      WriteValue(L, field, m.Type);
    return 0;
  }
  if (entry) return luaL_error(L, "Key '%s' is not writable!", key);
  if (o->Extension == kNoExtension) return luaL_error(L, "Key '%s' is not available!", key);
  if (o->Extension == kExtensionAllowed) {
    lua_newtable(L);
    o->Extension = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, o->Extension);
  // A value the handle took over that is no table keeps nothing.
  if (!lua_istable(L, -1)) return luaL_error(L, "Key '%s' is not available!", key);
  lua_pushvalue(L, 2);
  lua_pushvalue(L, 3);
  lua_rawset(L, -3);
  return 0;
}

// __gc(handle): the class frees its record through "__delete", then the
// extension table goes.
int LuaObjectGc(lua_State* L) {
  LuaObject* o = Self(L);
  if (!o) return 0;
  if (o->Class && o->Class->Writable) {
    const int32_t i = FindIn(o->Class->Class, o->Class->Count, "__delete");
    if (i > 0 && o->Class->Class[i - 1].Type == kBindMethod) {
      lua_pushcfunction(L, o->Class->Class[i - 1].Function);
      lua_pushvalue(L, 1);
      if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
    }
  }
  if (o->Extension >= 0) luaL_unref(L, LUA_REGISTRYINDEX, o->Extension);
  o->Extension = kNoExtension;
  return 0;
}

int LuaObject_Type(lua_State* L) {
  const auto* o = static_cast<LuaObject*>(luaL_checkudata(L, 1, kLuaObjectMetatable));
  if (o->Count == 0 && o->Type == kBindRecord && o->Class)
    lua_pushstring(L, o->Class->Name);
  else
    lua_pushstring(L, o->Count > 0 && o->Type == kBindBool ? "boolean" : "number");
  return 1;
}

// Gives the new handle on the top its metatable and, for a record view, its
// class's key table as its environment.
void SetMetatable(lua_State* L, const LuaObject* o) {
  luaL_getmetatable(L, kLuaObjectMetatable);
  if (o->Count == 0 && o->Class && lua_istable(L, -1)) {
    PushKeyTable(L, lua_gettop(L), o->Class);
    lua_setfenv(L, -3);
  }
  lua_setmetatable(L, -2);
}

}  // namespace

bool PrepareBindingClass(BindingRecord* header) {
  if (!header || header->Type != kBindHeader) return false;
  if (header->Count > 0 && header->Writable) return true;
  header->Writable = 0;
  header->Class = header + 1;
  header->Count = 0;
  BindingRecord* m = header + 1;
  for (; m->Name; ++m) {
    int64_t size = 0;
    bool checkBounds = true;
    if (m->Type == kBindMethod) {
      if (!m->Function || m->Class) return false;
      size = 0;
    } else if (m->Type == kBindRecord) {
      if (!m->Class || m->Function || !PrepareBindingClass(m->Class)) return false;
      size = m->Class->Offset;
      checkBounds = size > 0;
    } else {
      if (m->Class || m->Function || m->Type < kBindChars || m->Type > kBindDouble) return false;
      size = kTypeSize[m->Type];
    }
    if (checkBounds) {
      const uint64_t end =
          uint64_t(uint32_t(m->Offset)) + uint64_t(size) * uint64_t(m->Count > 0 ? m->Count : 1);
      if (end > uint64_t(uint32_t(header->Offset))) return false;
    }
    ++header->Count;
  }
  std::sort(header->Class, m, NameLess);
  for (BindingRecord* p = header->Class; p + 1 < m; ++p)
    if (std::strcmp(p->Name, (p + 1)->Name) == 0) return false;
  header->Writable = 1;
  return true;
}

bool PushLuaObject(lua_State* L, BindingRecord* header, void* record, bool writable) {
  if (!PrepareBindingClass(header)) return false;
  PushLuaProxy(L, record, kBindRecord, header, 0, writable);
  return true;
}

bool PushLuaObjectInline(lua_State* L, BindingRecord* header, void** storage, int32_t recordSize) {
  if (recordSize < 0 || !PrepareBindingClass(header)) return false;
  const size_t bytes = sizeof(LuaObject) + kInlineAlign - 1 + size_t(recordSize);
  auto* o = static_cast<LuaObject*>(lua_newuserdata(L, bytes));
  const uintptr_t after = reinterpret_cast<uintptr_t>(o + 1);
  void* record = reinterpret_cast<void*>((after + kInlineAlign - 1) & ~uintptr_t(kInlineAlign - 1));
  std::memset(record, 0, size_t(recordSize));
  *o = LuaObject{record, kBindRecord, header, 0, 0, kNoExtension};
  SetMetatable(L, o);
  if (storage) *storage = record;
  return true;
}

void PushLuaProxy(lua_State* L, void* record, int32_t type, BindingRecord* header, int32_t count,
                  bool writable) {
  auto* o = static_cast<LuaObject*>(lua_newuserdata(L, sizeof(LuaObject)));
  *o = LuaObject{record, type, header, count, uint8_t(writable ? 1 : 0), kNoExtension};
  SetMetatable(L, o);
}

int32_t FindBindingMember(const BindingRecord* header, const char* name) {
  if (!header || !header->Writable || !name) return -1;
  return FindIn(header->Class, header->Count, name);
}

int32_t FindCommonMethod(const char* name) {
  return name ? FindIn(CommonMethods, kCommonMethodCount, name) : -1;
}

void RegisterLuaObjectMetatable(lua_State* L) {
  if (!luaL_newmetatable(L, kLuaObjectMetatable)) {
    lua_pop(L, 1);
    return;
  }
  const struct {
    const char* name;
    lua_CFunction fn;
  } methods[] = {{"__index", LuaObjectIndex}, {"__newindex", LuaObjectNewIndex}, {"__gc", LuaObjectGc}};
  for (const auto& m : methods) {
    lua_pushvalue(L, -1);
    lua_pushcclosure(L, m.fn, 1);
    lua_setfield(L, -2, m.name);
  }
  ProtectScriptMetatable(L, -1);
  lua_pop(L, 1);
}

LuaObject* ToLuaObject(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return nullptr;
  luaL_getmetatable(L, kLuaObjectMetatable);
  const bool ours = lua_rawequal(L, -1, -2);
  lua_pop(L, 2);
  return ours ? static_cast<LuaObject*>(lua_touserdata(L, index)) : nullptr;
}

LuaObject* CheckBoundRecord(lua_State* L, int index, const BindingRecord* header) {
  auto* o = static_cast<LuaObject*>(luaL_checkudata(L, index, kLuaObjectMetatable));
  if (o->Type != kBindRecord || o->Count != 0 || o->Class != header)
    luaL_typerror(L, index, kLuaObjectMetatable);
  return o;
}

void PushLuaObjectExtension(lua_State* L, int index) {
  const LuaObject* o = ToLuaObject(L, index);
  if (o && o->Extension >= 0)
    lua_rawgeti(L, LUA_REGISTRYINDEX, o->Extension);
  else
    lua_pushnil(L);
}

void RawGetGlobal(lua_State* L, const char* name) {
  lua_pushstring(L, name);
  lua_rawget(L, LUA_GLOBALSINDEX);
}

void RawSetGlobal(lua_State* L, const char* name) {
  lua_pushstring(L, name);
  lua_insert(L, -2);
  lua_rawset(L, LUA_GLOBALSINDEX);
}
