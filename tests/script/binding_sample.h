#pragma once

// A record with a field of every type code of the binding, arrays, nested
// records and methods, with its binding classes: the tests of the binding
// and its fuzz target bind it.

#include <cstddef>
#include <cstdint>

#include "script/lua_binding.h"

namespace binding_sample {

struct Inner {
  int32_t a;
  float b;
};

struct Sample {
  char Name[8];
  char Label[8];
  uint8_t Flag;
  int8_t I8;
  uint8_t U8;
  int16_t I16;
  uint16_t U16;
  int32_t I32;
  uint32_t U32;
  int64_t I64;
  uint64_t U64;
  float F;
  double D;
  int32_t Ints[3];
  uint8_t Bools[2];
  Inner Nested;
  Inner Pairs[2];
  int32_t ReadOnly;
};

inline int g_Pokes = 0;
inline int g_Deletes = 0;

inline int Poke(lua_State* L);
inline int Delete(lua_State*) {
  ++g_Deletes;
  return 0;
}

#define FIELD(name, type, count, writable) \
  { #name, int32_t(offsetof(Sample, name)), type, nullptr, nullptr, count, writable }

inline BindingRecord InnerClass[] = {
    {"Inner", int32_t(sizeof(Inner)), kBindHeader, nullptr, nullptr, 0, 0},
    {"a", int32_t(offsetof(Inner, a)), kBindInt32, nullptr, nullptr, 0, 1},
    {"b", int32_t(offsetof(Inner, b)), kBindFloat, nullptr, nullptr, 0, 1},
    {nullptr, 0, 0, nullptr, nullptr, 0, 0},
};

inline BindingRecord SampleClass[] = {
    {"Sample", int32_t(sizeof(Sample)), kBindHeader, nullptr, nullptr, 0, 0},
    FIELD(Name, kBindChars, 8, 0),
    FIELD(Label, kBindChars, 8, 1),
    FIELD(Flag, kBindBool, 0, 1),
    FIELD(I8, kBindInt8, 0, 1),
    FIELD(U8, kBindUInt8, 0, 1),
    FIELD(I16, kBindInt16, 0, 1),
    FIELD(U16, kBindUInt16, 0, 1),
    FIELD(I32, kBindInt32, 0, 1),
    FIELD(U32, kBindUInt32, 0, 1),
    FIELD(I64, kBindInt64, 0, 1),
    FIELD(U64, kBindUInt64, 0, 1),
    FIELD(F, kBindFloat, 0, 1),
    FIELD(D, kBindDouble, 0, 1),
    FIELD(Ints, kBindInt32, 3, 1),
    FIELD(Bools, kBindBool, 2, 1),
    {"Nested", int32_t(offsetof(Sample, Nested)), kBindRecord, nullptr, InnerClass, 0, 1},
    {"Pairs", int32_t(offsetof(Sample, Pairs)), kBindRecord, nullptr, InnerClass, 2, 1},
    FIELD(ReadOnly, kBindInt32, 0, 0),
    {"Poke", 0, kBindMethod, Poke, nullptr, 0, 0},
    {nullptr, 0, 0, nullptr, nullptr, 0, 0},
};

inline int Poke(lua_State* L) {
  CheckBoundRecord(L, 1, SampleClass);
  ++g_Pokes;
  return 0;
}

// A class whose records live in their handles and are freed through "__delete".
inline BindingRecord InlineClass[] = {
    {"Blob", 40, kBindHeader, nullptr, nullptr, 0, 0},
    {"x", 0, kBindFloat, nullptr, nullptr, 0, 1},
    {"__delete", 0, kBindMethod, Delete, nullptr, 0, 0},
    {nullptr, 0, 0, nullptr, nullptr, 0, 0},
};

#undef FIELD

}  // namespace binding_sample
