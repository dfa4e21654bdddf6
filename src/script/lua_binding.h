#pragma once

#include <cstdint>

struct lua_State;
typedef int (*lua_CFunction)(lua_State* L);

// The reflection binding: mission scripts see engine records as handles of
// one userdata kind, "LuaObject". What a handle shows is described by a
// static binding class: a header entry, its members (fields with their offset
// and type code, methods with their C function) and a closing entry whose
// name is null. One metatable serves every class: reading fields by their
// type codes, writing them with fixed error texts, and letting a class free
// its record when the handle is collected. Keys a class does not know can be
// kept in a per-handle extension table.

// Type codes of a binding entry.
enum : int32_t {
  kBindHeader = 0,
  kBindMethod = 1,  // C function taking the handle as argument 1
  kBindRecord = 2,  // nested record of the class in `Class`
  kBindChars = 3,   // char array (Count = capacity), read as its text
  kBindBool = 4,
  kBindInt8 = 5,
  kBindUInt8 = 6,
  kBindInt16 = 7,
  kBindUInt16 = 8,
  kBindInt32 = 9,
  kBindUInt32 = 10,  // read as the bits of a signed 32-bit number
  kBindInt64 = 11,   // read as its low 32 bits, signed
  kBindUInt64 = 12,  // read as its low 32 bits, signed
  kBindFloat = 13,
  kBindDouble = 14,  // read in single precision
};

struct BindingRecord {
  // Member: its name as scripts write it. Header: the class name.
  const char* Name;
  // Member: offset of the field in the bound record (0 for methods).
  // Header: size of the bound record in bytes.
  int32_t Offset;
  int32_t Type;
  lua_CFunction Function;  // kBindMethod
  // kBindRecord: the nested class. Header: the first member, once prepared.
  BindingRecord* Class;
  // Member: array length, 0 for a single value. Header: the member count,
  // once prepared.
  int32_t Count;
  // Member: scripts may write the field. Header: the class is prepared.
  uint8_t Writable;
};

// Extension values of a handle.
enum : int32_t {
  kNoExtension = -2,       // none, and none may be made
  kExtensionAllowed = -1,  // made on the first write of an unknown key
};

// The userdata behind every handle. An inline record's storage follows it in
// the same userdata.
struct LuaObject {
  void* Record;          // the record, or an array proxy's first element
  int32_t Type;          // kBindRecord for a record view, else the element's code
  BindingRecord* Class;  // class of a record view or of nested elements
  int32_t Count;         // 0 for a record view, else the proxy's element count
  uint8_t Writable;      // scripts may assign through the handle
  int32_t Extension;     // registry reference of the extension table, or above
};

constexpr const char* kLuaObjectMetatable = "LuaObject";

// Validates and prepares a class once (members sorted by name). False for a
// class with a method without function, a nested class that does not
// prepare, a plain field with a pointer, a code outside 1..14, a member that
// reaches past the record, or two members of one name; such a class stays
// unprepared and is never shown to scripts.
bool PrepareBindingClass(BindingRecord* header);

// Pushes a record view of `record` (extension kNoExtension). False, with
// nothing pushed, when the class does not prepare.
bool PushLuaObject(lua_State* L, BindingRecord* header, void* record, bool writable);

// Pushes a handle whose record lives inside the userdata (not writable, no
// extension) and hands back the storage, aligned for any field. False, with
// nothing pushed, when the class does not prepare or no memory is left.
bool PushLuaObjectInline(lua_State* L, BindingRecord* header, void** storage, int32_t recordSize);

// Pushes a handle with exactly these fields and extension kNoExtension.
void PushLuaProxy(lua_State* L, void* record, int32_t type, BindingRecord* header, int32_t count,
                  bool writable);

// Position of the member `name` of a prepared class (1 for the first member
// after the header), or -1.
int32_t FindBindingMember(const BindingRecord* header, const char* name);
// The same over the common methods every class has (1 for "Type"), or -1.
int32_t FindCommonMethod(const char* name);

// Creates the registry metatable "LuaObject" once per state.
void RegisterLuaObjectMetatable(lua_State* L);

// The handle at `index` when it is a LuaObject, else null.
LuaObject* ToLuaObject(lua_State* L, int index);
// For methods: argument `index` must be a record view of `header`'s class;
// anything else raises the argument error "LuaObject expected, got ...".
LuaObject* CheckBoundRecord(lua_State* L, int index, const BindingRecord* header);

// Pushes the extension table of the LuaObject at `index`; nil when it has none.
void PushLuaObjectExtension(lua_State* L, int index);

// The engine's own reads and writes of globals (its handles and the tables
// they stand for) are raw: a script's metatable on the globals never runs
// outside a protected call. RawSetGlobal pops the value.
void RawGetGlobal(lua_State* L, const char* name);
void RawSetGlobal(lua_State* L, const char* name);
