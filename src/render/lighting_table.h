#pragma once

#include <cstdint>

// The table of the scenario lighting parameters (the globals of
// render/lighting_params.h), the scenario's lighting file that overrides
// them and the developer overlay that lists them.
//
// Lighting file "Scenarios\<name>\V<variant>\<name>_00.prc": a sequence of
// 36-byte records without header or count, each a 32-byte name (a row's
// name, blanks included, the rest of the field zero) and the 4-byte
// little-endian value in the row's type. Names compare without regard to
// case; a record of an unknown name is skipped. The declared minimum and
// maximum only inform: a value outside them is stored as it stands. A float
// that is not a number or infinite keeps the row's default (logged).

enum LightingParamType : int32_t { kLightingFloat = 0, kLightingInt = 1 };

struct LightingParamRow {
  char name[9];  // 8 characters, some with leading blanks
  void* value;   // float* or int32_t*
  int32_t type;  // LightingParamType
  float minimum, maximum;
  uint32_t defaultBits;  // the built-in value, as its 32 bits
};

constexpr int kLightingParamCount = 42;
constexpr int kLightingNameBytes = 32;
constexpr int kLightingRecordBytes = 36;
extern LightingParamRow LightingParams[kLightingParamCount];

// The row of the overlay drawn in green.
extern int32_t LightingOverlaySelection;

// Reads the lighting file of the loaded scenario (ScenarioName,
// ScenarioVariant). Without the file every value stays as it is; with it the
// values start from their defaults and the file's records override them.
void LoadLightingParams();
// The same for a file path (relative to the current folder).
void LoadLightingParamsFile(const char* path);
// Every parameter back to its built-in value.
void ResetLightingParams();
// Lists every parameter ("NAME: value") in the fixed font from the current
// view's clipped top-left corner, a column of 12-pixel rows that continues
// 128 pixels further right at the top when it reaches the bottom edge.
void DrawLightingParamsOverlay();

// The row of a name (compared without regard to case, blanks included), or -1.
int FindLightingParam(const char* name);
