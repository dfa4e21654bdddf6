// The reflection binding: reads and writes per type code, the error texts,
// proxies, extension tables, class preparation and collection.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

#include "binding_sample.h"
#include "script/lua_binding.h"
#include "script_fixture.h"

namespace {

using namespace binding_sample;

// Checks the script binding against one C++ record that scripts see through several handles. SetUp
// publishes `h` (writable), `ro` (read-only) and `ext` (with an extension table allowed), which
// all point at `record_`, and `inner`, which points at a record of another class. A test therefore
// writes on one side and looks on the other: it runs Lua text and inspects `record_`, or fills
// `record_` and evaluates an expression. The class tables and the counters are globals shared by
// the tests, so SetUp resets the counters each time.
class BindingTest : public script_fixture::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    record_ = Sample{};
    other_ = Inner{7, 2.5f};
    g_Pokes = g_Deletes = 0;
    Publish("h", &record_, true, kNoExtension);
    Publish("ro", &record_, false, kNoExtension);
    Publish("ext", &record_, true, kExtensionAllowed);
    ASSERT_TRUE(PushLuaObject(L(), InnerClass, &other_, true));
    lua_setglobal(L(), "inner");
  }

  // Pushes a handle, sets its extension mode while it is still on top of the stack, then lets
  // lua_setglobal pop it, so the stack ends as it began.
  void Publish(const char* name, Sample* record, bool writable, int32_t extension) {
    ASSERT_TRUE(PushLuaObject(L(), SampleClass, record, writable));
    static_cast<LuaObject*>(lua_touserdata(L(), -1))->Extension = extension;
    lua_setglobal(L(), name);
  }

  // The handles point at these members rather than at copies, so tests may change them directly or
  // assign them afresh in place.
  Sample record_{};
  Inner other_{};
};

TEST_F(BindingTest, EachTypeCodeReadsAndWritesAsItsWidth) {
  struct Case {
    const char* assignment;  // run on the handle h
    const char* readBack;    // tostring of the field afterwards
    // Looks at the stored C++ value, since the read-back alone can hide a difference: D reads back
    // in single precision although the field holds the full double 0.1.
    std::function<bool(const Sample&)> stored;
  };
  // Out-of-range numbers wrap to the field's width: 200 - 256 = -56 for I8, 300 - 256 = 44 for U8,
  // 70000 - 65536 = 4464 for I16. Fractions are cut toward zero, so -2.9 becomes -2. Script
  // indices start at 1, so Ints[2] lands in Ints[1] of the record.
  const Case cases[] = {
      {"h.Flag = 0", "true", [](const Sample& s) { return s.Flag == 1; }},  // only nil and false are false
      {"h.Flag = false", "false", [](const Sample& s) { return s.Flag == 0; }},
      {"h.Flag = nil", "false", [](const Sample& s) { return s.Flag == 0; }},
      {"h.I8 = 200", "-56", [](const Sample& s) { return s.I8 == -56; }},
      {"h.I8 = -1.9", "-1", [](const Sample& s) { return s.I8 == -1; }},
      {"h.U8 = 300", "44", [](const Sample& s) { return s.U8 == 44; }},
      {"h.I16 = 70000", "4464", [](const Sample& s) { return s.I16 == 4464; }},
      {"h.U16 = -1", "65535", [](const Sample& s) { return s.U16 == 65535; }},
      {"h.I32 = 2.9", "2", [](const Sample& s) { return s.I32 == 2; }},
      {"h.I32 = -2.9", "-2", [](const Sample& s) { return s.I32 == -2; }},
      {"h.I32 = '12'", "12", [](const Sample& s) { return s.I32 == 12; }},
      {"h.U32 = -1", "-1", [](const Sample& s) { return s.U32 == 0xFFFFFFFFu; }},
      {"h.I64 = -2", "-2", [](const Sample& s) { return s.I64 == -2; }},
      {"h.U64 = 5", "5", [](const Sample& s) { return s.U64 == 5; }},
      {"h.F = 0.1", "0.10000000149012", [](const Sample& s) { return s.F == 0.1f; }},
      {"h.D = 0.1", "0.10000000149012", [](const Sample& s) { return s.D == 0.1; }},
      {"h.Ints[2] = 9", "9", [](const Sample& s) { return s.Ints[1] == 9; }},
      {"h.Bools[1] = 'x'", "true", [](const Sample& s) { return s.Bools[0] == 1; }},
      {"h.Nested.b = 1.5", "1.5", [](const Sample& s) { return s.Nested.b == 1.5f; }},
  };
  for (const Case& c : cases) {
    // A fresh record for each case, so a value left by the case before cannot pass for this one's.
    record_ = Sample{};
    ASSERT_EQ(Run(c.assignment), "") << c.assignment;
    std::string field = c.assignment;
    // Takes the field expression from the assignment itself: "h.Ints[2] = 9" gives "h.Ints[2]".
    // The assignments must keep the space before the equals sign for this to work.
    field = field.substr(0, field.find(" ="));
    EXPECT_EQ(Eval(field), c.readBack) << c.assignment;
    EXPECT_TRUE(c.stored(record_)) << c.assignment;
  }
}

TEST_F(BindingTest, WideAndUnsignedFieldsReadTheirLowThirtyTwoBitsSigned) {
  record_.U32 = 4294967295u;
  // One bit above the low half: only the 5 in the low 32 bits comes back. U64 below has its whole
  // upper half set and reads as 7.
  record_.I64 = 0x100000005LL;
  record_.U64 = 0xFFFFFFFF00000007ULL;
  record_.D = 0.1;
  EXPECT_EQ(Eval("h.U32"), "-1");
  EXPECT_EQ(Eval("h.I64"), "5");
  EXPECT_EQ(Eval("h.U64"), "7");
  EXPECT_EQ(Eval("h.D"), "0.10000000149012");  // single precision
}

TEST_F(BindingTest, ReadsNeverFail) {
  // Filled from C++ because no script can do it: Name is read-only and Label cannot be written as
  // a whole. The five bytes include the terminator.
  std::memcpy(record_.Name, "Gate", 5);
  std::memcpy(record_.Label, "12345678", 8);  // fills the array: no terminator
  record_.Ints[0] = 4;
  // A missing member, a key of the wrong type and an index outside 1 to the count give nil instead
  // of an error. A fractional index is cut first, so 1.7 reads element 1.
  const struct {
    const char* expression;
    const char* value;
  } cases[] = {
      {"h.Name", "Gate"},
      {"h.Label", "12345678"},
      {"h.Unknown", "nil"},
      {"h[5]", "nil"},
      {"h.Ints[1]", "4"},
      {"h.Ints['1']", "nil"},  // a numeric string is no index
      {"h.Ints[1.7]", "4"},
      {"h.Ints[0]", "nil"},
      {"h.Ints[4]", "nil"},
      {"h.Pairs[3]", "nil"},
      {"type(h.Poke)", "function"},
      {"h:Type()", "Sample"},
      {"h.Nested:Type()", "Inner"},
      {"h.Pairs[1]:Type()", "Inner"},
      // An array proxy takes number keys only: its Type comes from elsewhere.
      {"h.Ints.Type", "nil"},
      {"h.Type(h.Ints)", "number"},
      {"h.Type(h.Bools)", "boolean"},
      {"h.Type(h.Pairs)", "number"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.expression), c.value) << c.expression;
}

TEST_F(BindingTest, WritesRaiseTheFixedTexts) {
  // The cases also fix the order of the checks. A read-only handle is refused before its key is
  // looked up, so even ro.Unknown reports the object. A member's own write flag comes before the
  // array rule: Name and Label are both character arrays, but only the writable Label gets the
  // array text. The index 0.5 is cut to 0 before the bounds check, and a boolean key has no string
  // form, hence '(null)'.
  const struct {
    const char* code;
    const char* message;
  } cases[] = {
      {"ro.I32 = 1", "Object is not writable!"},
      {"ro.Unknown = 1", "Object is not writable!"},
      {"h.Ints[4] = 1", "Array index 4 is out of bounds, only 1 to 3 allowed!"},
      {"h.Ints[0.5] = 1", "Array index 0 is out of bounds, only 1 to 3 allowed!"},
      {"h.Ints.x = 1", "Key 'x' is not available!"},
      {"h[5] = 1", "Key '5' is not available!"},
      {"h[true] = 1", "Key '(null)' is not available!"},
      {"h.Unknown = 1", "Key 'Unknown' is not available!"},
      {"h.Type = 1", "Key 'Type' is not writable!"},
      {"h.Poke = 1", "Key 'Poke' is not writable!"},
      {"h.ReadOnly = 1", "Key 'ReadOnly' is not writable!"},
      {"h.Name = 'x'", "Key 'Name' is not writable!"},
      {"h.Label = 'x'", "Array 'Label' is not writable as a whole!"},
      {"h.Ints = {}", "Array 'Ints' is not writable as a whole!"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.code), c.message) << c.code;
  // The refused write must also have left the field untouched.
  EXPECT_EQ(record_.ReadOnly, 0);
}

TEST_F(BindingTest, NestedRecordsCopyOnlyFromTheirOwnClass) {
  ASSERT_EQ(Run("h.Nested = inner"), "");
  EXPECT_EQ(record_.Nested.a, 7);
  EXPECT_EQ(record_.Nested.b, 2.5f);
  // Copies between two fields of the same record, then a field onto itself; both must keep the
  // values 7 and 2.5.
  ASSERT_EQ(Run("h.Pairs[2] = h.Nested; h.Nested = h.Nested"), "");
  EXPECT_EQ(record_.Pairs[1].a, 7);
  // Three kinds of wrong source: a plain number, a handle of another class, and an array proxy,
  // which is refused although its elements are Inner records.
  EXPECT_NE(ErrorOf("h.Nested = 5").find("LuaObject expected, got number"), std::string::npos);
  EXPECT_NE(ErrorOf("h.Nested = h").find("LuaObject:Inner expected"), std::string::npos);
  EXPECT_NE(ErrorOf("h.Pairs[1] = h.Pairs").find("LuaObject:Inner expected"), std::string::npos);
  EXPECT_NE(ErrorOf("h.I32 = 'abc'").find("number expected"), std::string::npos);
}

TEST_F(BindingTest, MethodsRefuseHandlesOfOtherClasses) {
  ASSERT_EQ(Run("h:Poke()"), "");
  EXPECT_EQ(g_Pokes, 1);
  EXPECT_NE(ErrorOf("h.Poke(inner)").find("LuaObject expected, got userdata"), std::string::npos);
  EXPECT_NE(ErrorOf("h.Poke(h.Nested)").find("LuaObject expected, got userdata"), std::string::npos);
  EXPECT_NE(ErrorOf("h.Poke(3)").find("LuaObject expected, got number"), std::string::npos);
  // Still 1: CheckBoundRecord raises its error before Poke reaches the counter.
  EXPECT_EQ(g_Pokes, 1);
}

TEST_F(BindingTest, UnknownKeysLiveInTheExtensionTable) {
  EXPECT_EQ(Run("ext.Score = 12; ext.Score = ext.Score + 1"), "");
  EXPECT_EQ(Eval("ext.Score"), "13");
  EXPECT_EQ(Eval("h.Score"), "nil");  // the same record through a handle without one
  // A handle that took over something other than a table keeps nothing.
  lua_getglobal(L(), "ext");
  // The pointer stays valid after the handle is popped below, because the global `ext` still
  // refers to it.
  auto* handle = static_cast<LuaObject*>(lua_touserdata(L(), -1));
  lua_pushnumber(L(), 5);
  // luaL_ref pops the number it stores, which leaves only the handle on the stack for the single
  // pop that follows.
  handle->Extension = luaL_ref(L(), LUA_REGISTRYINDEX);
  lua_pop(L(), 1);
  EXPECT_EQ(Eval("ext.Score"), "nil");
  EXPECT_EQ(ErrorOf("ext.Score = 1"), "Key 'Score' is not available!");
}

TEST_F(BindingTest, MetamethodsCalledDirectlyTakeOnlyHandles) {
  // Scripts cannot reach the metatable (see below); the engine's own code
  // may still hand its methods anything.
  luaL_getmetatable(L(), kLuaObjectMetatable);
  lua_setglobal(L(), "mt");
  // Reading from something that is no handle yields nil, writing raises an error, and collecting
  // does nothing.
  EXPECT_EQ(Eval("(mt.__index(5, 'I32'))"), "nil");
  EXPECT_NE(ErrorOf("mt.__newindex({}, 'I32', 1)").find("LuaObject expected"), std::string::npos);
  EXPECT_EQ(Run("mt.__gc(5); mt.__gc({})"), "");
}

TEST_F(BindingTest, ScriptsGetNoWritableMetatable) {
  // Scripts see false in place of the table, so the attempt below to replace __gc fails on
  // indexing a boolean.
  EXPECT_EQ(Eval("getmetatable(h)"), "false");
  EXPECT_NE(ErrorOf("setmetatable(h, {})").find("table expected"), std::string::npos);
  EXPECT_NE(ErrorOf("getmetatable(h).__gc = function() while true do end end").find("index a boolean"),
            std::string::npos);
}

TEST_F(BindingTest, PreparationRefusesBrokenClasses) {
  // Each class below declares a record of 8 bytes and breaks one rule, so a refusal can be traced
  // to that rule.
  auto header = [](int32_t size) { return BindingRecord{"Bad", size, kBindHeader, nullptr, nullptr, 0, 0}; };
  const BindingRecord end{nullptr, 0, 0, nullptr, nullptr, 0, 0};
  BindingRecord twoOfOneName[] = {header(8),
                                  {"x", 0, kBindInt32, nullptr, nullptr, 0, 1},
                                  {"x", 4, kBindInt32, nullptr, nullptr, 0, 1},
                                  end};
  BindingRecord methodWithoutFunction[] = {header(8), {"m", 0, kBindMethod, nullptr, nullptr, 0, 0}, end};
  BindingRecord fieldWithPointer[] = {header(8), {"x", 0, kBindInt32, nullptr, InnerClass, 0, 1}, end};
  BindingRecord codeAbove14[] = {header(8), {"x", 0, 15, nullptr, nullptr, 0, 1}, end};
  // A double at offset 4 would end at byte 12, past the 8 declared. The array in the next class
  // also needs 12 bytes, three times 4.
  BindingRecord pastTheRecord[] = {header(8), {"x", 4, kBindDouble, nullptr, nullptr, 0, 1}, end};
  BindingRecord arrayPastTheRecord[] = {header(8), {"x", 0, kBindInt32, nullptr, nullptr, 3, 1}, end};
  // The outer class is sound by itself; the refusal has to come up from the nested class with its
  // code of 15.
  BindingRecord nestedBroken[] = {header(8), {"n", 0, kBindRecord, nullptr, codeAbove14, 0, 1}, end};
  BindingRecord* classes[] = {twoOfOneName,  methodWithoutFunction, fieldWithPointer, codeAbove14,
                              pastTheRecord, arrayPastTheRecord,    nestedBroken};
  for (BindingRecord* c : classes) {
    // A refused push must leave nothing on the stack, not even nil.
    const int top = lua_gettop(L());
    EXPECT_FALSE(PrepareBindingClass(c)) << c[1].Name;
    EXPECT_FALSE(PushLuaObject(L(), c, &record_, true)) << c[1].Name;
    EXPECT_EQ(lua_gettop(L()), top);
    EXPECT_EQ(c->Writable, 0);  // stays unprepared, fails again
  }
  // Members are found by name once sorted.
  EXPECT_TRUE(PrepareBindingClass(SampleClass));
  // Greater than 0 because index 0 is the class header, which is no member.
  EXPECT_GT(FindBindingMember(SampleClass, "Flag"), 0);
  EXPECT_EQ(SampleClass[FindBindingMember(SampleClass, "Flag")].Name, std::string("Flag"));
  EXPECT_EQ(FindBindingMember(SampleClass, "Nope"), -1);
  EXPECT_EQ(FindCommonMethod("Type"), 1);
  // Poke belongs to Sample alone; the common methods are those that handles of different classes
  // share, such as Type.
  EXPECT_EQ(FindCommonMethod("Poke"), -1);
}

TEST_F(BindingTest, InlineRecordsAreAlignedReadOnlyAndFreedWithTheirHandle) {
  void* storage = nullptr;
  // The size matches the 40 bytes in the Blob header. The binding hands back the address inside
  // the handle, and the test fills the record there.
  ASSERT_TRUE(PushLuaObjectInline(L(), InlineClass, &storage, 40));
  ASSERT_NE(storage, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(storage) % alignof(std::max_align_t), 0u);
  *static_cast<float*>(storage) = 3.5f;
  lua_setglobal(L(), "blob");
  EXPECT_EQ(Eval("blob.x"), "3.5");
  // The field x is marked writable in its class, so the refusal comes from the handle.
  EXPECT_EQ(ErrorOf("blob.x = 1"), "Object is not writable!");
  // Clearing the global drops the last reference, so the full collection runs the class's __delete
  // once.
  ASSERT_EQ(Run("blob = nil; collectgarbage('collect')"), "");
  EXPECT_EQ(g_Deletes, 1);
  // Closing the state collects the rest.
  ASSERT_TRUE(PushLuaObjectInline(L(), InlineClass, nullptr, 40));
  // Kept reachable on purpose: only the closing of the state can free this one, which brings the
  // count to 2.
  lua_setglobal(L(), "blob2");
  g_ScriptWorld.Clear(false, false);
  EXPECT_EQ(g_Deletes, 2);
}

}  // namespace
