/*
 * Ties each lighting global to a name, a type, a range and a saved default, and moves values
 * through that table as raw 32-bit patterns, so floats and integers take the same path. The
 * defaults are saved during static initialisation. Loading a file puts them all back first and
 * then applies the records one by one, while the overlay reads the same rows for display.
 */
#include "render/lighting_table.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "render/draw2d.h"
#include "render/lighting_params.h"
#include "state/scenario_records.h"
#include "state/views.h"

namespace {

constexpr int32_t F = kLightingFloat;
constexpr int32_t I = kLightingInt;

}  // namespace

// The row order is also the overlay's order and what LightingOverlaySelection counts in. A row's
// type must match its global, because `value` is untyped and the overlay casts it by `type` alone.
// The closing 0 is filled in by CaptureDefaults.
LightingParamRow LightingParams[kLightingParamCount] = {
    {"Exposure", &Exposure, F, 0.0625f, 10.0f, 0}, {"ExpLevel", &ExpLevel, F, 0.0f, 5.0f, 0},
    {" ExpoFin", &ExpoFin, F, 0.0f, 2.0f, 0},      {"Contrast", &Contrast, F, 1.0f, 5.0f, 0},
    {"Compress", &Compress, I, 0.0f, 1.0f, 0},     {"TexDeCol", &TexDeCol, I, 0.0f, 100.0f, 0},
    {"SunCol-R", &SunColR, F, 0.0f, 2.0f, 0},      {"SunCol-G", &SunColG, F, 0.0f, 2.0f, 0},
    {"SunCol-B", &SunColB, F, 0.0f, 2.0f, 0},      {"SunLevel", &SunLevel, F, 0.0f, 10.0f, 0},
    {"AmbLevel", &AmbLevel, F, 0.0f, 15.0f, 0},    {"AmbObL-R", &AmbObLR, F, 0.0f, 2.0f, 0},
    {"AmbObL-G", &AmbObLG, F, 0.0f, 2.0f, 0},      {"AmbObL-B", &AmbObLB, F, 0.0f, 2.0f, 0},
    {"AmbObH-R", &AmbObHR, F, 0.0f, 2.0f, 0},      {"AmbObH-G", &AmbObHG, F, 0.0f, 2.0f, 0},
    {"AmbObH-B", &AmbObHB, F, 0.0f, 2.0f, 0},      {" AmbLObj", &AmbLObj, F, 0.0f, 15.0f, 0},
    {" AmbLTrx", &AmbLTrx, F, 0.0f, 15.0f, 0},     {"GrsAmb-R", &GrsAmbR, F, 0.0f, 2.0f, 0},
    {"GrsAmb-G", &GrsAmbG, F, 0.0f, 2.0f, 0},      {"GrsAmb-B", &GrsAmbB, F, 0.0f, 2.0f, 0},
    {"GrassAmb", &GrassAmb, F, 0.0f, 15.0f, 0},    {"GrsSun-R", &GrsSunR, F, 0.0f, 2.0f, 0},
    {"GrsSun-G", &GrsSunG, F, 0.0f, 2.0f, 0},      {"GrsSun-B", &GrsSunB, F, 0.0f, 2.0f, 0},
    {"GrassSun", &GrassSun, F, 0.0f, 15.0f, 0},    {"FogCol-R", &FogColR, F, 0.0f, 2.0f, 0},
    {"FogCol-G", &FogColG, F, 0.0f, 2.0f, 0},      {"FogCol-B", &FogColB, F, 0.0f, 2.0f, 0},
    {"FogLevel", &FogLevel, F, 0.0f, 2.0f, 0},     {"SkyCol1R", &SkyCol1R, F, 0.0f, 2.0f, 0},
    {"SkyCol1G", &SkyCol1G, F, 0.0f, 2.0f, 0},     {"SkyCol1B", &SkyCol1B, F, 0.0f, 2.0f, 0},
    {"SkyCol2R", &SkyCol2R, F, 0.0f, 2.0f, 0},     {"SkyCol2G", &SkyCol2G, F, 0.0f, 2.0f, 0},
    {"SkyCol2B", &SkyCol2B, F, 0.0f, 2.0f, 0},     {"SkyLevel", &SkyLevel, F, 0.0f, 5.0f, 0},
    {" SkyRefl", &SkyRefl, F, 0.0f, 10.0f, 0},     {"ColBlend", &ColBlend, F, 0.0f, 1.0f, 0},
    {"   Bloom", &Bloom, F, 0.0f, 5.0f, 0},        {"     Sun", &SunBloom, F, 0.0f, 100.0f, 0},
};

int32_t LightingOverlaySelection = 0;

namespace {

// Copying bytes reads a float or an integer alike without breaking the aliasing rules.
uint32_t Bits(const LightingParamRow& row) {
  uint32_t bits;
  std::memcpy(&bits, row.value, 4);
  return bits;
}

void SetBits(const LightingParamRow& row, uint32_t bits) {
  std::memcpy(row.value, &bits, 4);
}

// The default column holds the built-in values. They are taken when the
// program starts (the globals are constant-initialised), not when a lighting
// file is first read: by then the first scenario's start view has already
// set the sun, sky, fog and grass colours, which would otherwise become the
// defaults of every scenario after it.
bool CaptureDefaults() {
  for (LightingParamRow& row : LightingParams) row.defaultBits = Bits(row);
  return true;
}
// Exists so that its initialiser calls CaptureDefaults.
const bool g_DefaultsCaptured = CaptureDefaults();

// The loop runs while either string has characters left, so a prefix fails: "Sun" against
// "SunLevel" compares the terminator with 'L'. The casts keep negative chars out of tolower, which
// does not accept them.
bool SameName(const char* a, const char* b) {
  for (; *a || *b; ++a, ++b)
    if (std::tolower(uint8_t(*a)) != std::tolower(uint8_t(*b))) return false;
  return true;
}

}  // namespace

int FindLightingParam(const char* name) {
  if (!name) return -1;
  // Leading blanks count: "Bloom" finds nothing, since the row is named "   Bloom".
  for (int i = 0; i < kLightingParamCount; ++i)
    if (SameName(name, LightingParams[i].name)) return i;
  return -1;
}

void ResetLightingParams() {
  (void)g_DefaultsCaptured;
  for (const LightingParamRow& row : LightingParams) SetBits(row, row.defaultBits);
}

void LoadLightingParamsFile(const char* path) {
  GameFile* file = OpenGameFile(path);
  if (!file) return;
  // Done only once the file is open. Parameters the file does not name then fall back to their
  // defaults instead of keeping the previous scenario's values.
  ResetLightingParams();
  if (file->size == 0) DebugLog("Lighting file %s is empty; every parameter takes its default\n", path);
  char field[kLightingNameBytes + 1];
  uint32_t got = 0;
  // A read of 0 bytes is the normal end; 1 to 31 bytes mean a cut record, which is logged after
  // the loop.
  while ((got = ReadGameFile(file, field, kLightingNameBytes)) == kLightingNameBytes) {
    field[kLightingNameBytes] = '\0';
    // A field with no zero in its 32 bytes counts as an unknown name.
    int row = std::memchr(field, 0, kLightingNameBytes) ? FindLightingParam(field) : -1;
    if (row < 0) {
      DebugLog("Lighting file %s: no parameter \"%.32s\", record skipped\n", path, field);
      // Steps over the value so that the next read starts on a record boundary.
      SkipGameFile(file, 4);
      continue;
    }
    uint32_t bits = 0;
    if (ReadGameFile(file, &bits, 4) != 4) {
      DebugLog("Lighting file %s: ends inside the value of \"%s\"\n", path, LightingParams[row].name);
      break;
    }
    const LightingParamRow& p = LightingParams[row];
    if (p.type == kLightingFloat) {
      float value;
      std::memcpy(&value, &bits, 4);
      // The value's bytes are already consumed, so the loop goes on at the next record.
      if (!std::isfinite(value)) {
        DebugLog("Lighting file %s: \"%s\" is not a number, default kept\n", path, p.name);
        continue;
      }
    }
    // If a name occurs twice, the later record wins.
    SetBits(p, bits);
  }
  if (got > 0 && got < kLightingNameBytes)
    DebugLog("Lighting file %s: ends inside the name of a record; that record is not read\n", path);
  CloseGameFile(file);
}

void LoadLightingParams() {
  // ScenarioName may fill its whole array without a terminator, hence the bounded length and the
  // extra byte.
  char name[sizeof ScenarioName + 1];
  size_t n = strnlen(ScenarioName, sizeof ScenarioName);
  std::memcpy(name, ScenarioName, n);
  name[n] = '\0';
  char path[260];
  // For a scenario "Alps" with variant 1 this gives Scenarios\Alps\V1\Alps_00.prc.
  int len = std::snprintf(path, sizeof path, "Scenarios\\%s\\V%i\\%s_%02i.prc", name, int(ScenarioVariant),
                          name, 0);
  // snprintf returns the length it needed, so a path that would be cut short is dropped rather
  // than opened under a wrong name.
  if (len < 0 || size_t(len) >= sizeof path) return;
  LoadLightingParamsFile(path);
}

void DrawLightingParamsOverlay() {
  const ViewRecord& v = CurrentView ? *CurrentView : Views[0];
  const float left = float(v.ClipRect[0]), top = float(v.ClipRect[1]), bottom = float(v.ClipRect[3]);
  float x = left, y = top;
  for (int i = 0; i < kLightingParamCount; ++i) {
    const LightingParamRow& row = LightingParams[i];
    char text[96];
    if (row.type == kLightingFloat)
      std::snprintf(text, sizeof text, "%.8s: %.4f", row.name, double(*static_cast<const float*>(row.value)));
    else
      std::snprintf(text, sizeof text, "%.8s: %04d", row.name, int(*static_cast<const int32_t*>(row.value)));
    for (char* c = text; *c; ++c) *c = char(std::toupper(uint8_t(*c)));
    DrawFixedFontText(i == LightingOverlaySelection ? 0xFF00FF00u : 0xFF808080u, text, x, y);
    y += 12.0f;
    // Starts a new column when another full row would cross the bottom edge. A view 240 pixels
    // high holds 20 rows per column, so the 42 parameters take three columns.
    if (y + 12.0f > bottom) {
      y = top;
      x += 128.0f;
    }
  }
}
