// The start view file (.lvl, binary): start camera pose and sun direction in
// the first 64 bytes; an optional second block of 64 bytes carries four
// colours for the lighting parameters.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "frame/random.h"
#include "render/lighting_params.h"
#include "state/scenario_light.h"
#include "world/scenario_file_io.h"
#include "world/scenario_files.h"

using namespace scenario_io;

namespace {

constexpr uint32_t kLvlBlockSize = 64;

// Converts into a local array first because the three targets are separate variables, while
// ColorToLinearRGB fills consecutive floats.
void SetLinear(float* r, float* g, float* b, uint32_t colour) {
  float linear[3];
  ColorToLinearRGB(linear, colour);
  *r = linear[0];
  *g = linear[1];
  *b = linear[2];
}

}  // namespace

bool ReadLvlFile(const char* path) {
  GameFile* f = OpenGameFile(path);
  if (!f) {
    DebugLog("Start view file %s: cannot be opened\n", path);
    return false;
  }
  const uint32_t size = f->size;
  // Zeroed so that the fields a short file lacks read as 0.
  uint8_t bytes[kLvlBlockSize] = {};
  const ByteReader block(bytes);
  if (size == 0 || ReadGameFile(f, bytes, kLvlBlockSize) == 0) {
    DebugLog("Start view file %s: empty\n", path);
    CloseGameFile(f);
    return false;
  }
  if (size < kLvlBlockSize)
    DebugLog("Start view file %s: only %u of 64 bytes; the rest count as 0\n", path, size);
  // Layout of the first block: position at byte 0, nine rotation values at 12, sun direction at
  // 48. The last four bytes are not used.
  block.Floats(StartCameraPose.position, 0, 3);
  block.Floats(StartCameraPose.rotation, 12, 9);
  {
    char label[300];
    std::snprintf(label, sizeof label, "Start view file %s", path);
    FarValues far(label);
    far.Check(StartCameraPose.position, 3, "the start camera's position");
    far.Check(StartCameraPose.rotation, 9, "the start camera's orientation");
  }
  float sun[3];
  block.Floats(sun, 48, 3);
  const float length = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
  // Only a usable vector is scaled to length 1: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
  // A zero vector, an infinity or a NaN takes the default instead of spoiling the direction
  // through the division.
  if (std::isfinite(length) && length > 1e-6f) {
    for (int i = 0; i < 3; ++i) SunDirection[i] = sun[i] / length;
  } else {
    DebugLog("Start view file %s: no sun direction; the default is taken\n", path);
    for (int i = 0; i < 3; ++i) SunDirection[i] = kSunDirectionDefault[i];
  }

  // The second block goes into the same buffer: bytes the file does not
  // have keep those of the first block.
  if (size > kLvlBlockSize && size < 2 * kLvlBlockSize)
    DebugLog("Start view file %s: the colour block holds %u of 64 bytes; the first block's fill the rest\n",
             path, size - kLvlBlockSize);
  // Without a colour block the lighting parameters keep their present values and the load still
  // succeeds.
  if (size > kLvlBlockSize && ReadGameFile(f, bytes, kLvlBlockSize) > 0) {
    // The four colours start at byte 4; the first four bytes of this block are skipped.
    SetLinear(&SunColR, &SunColG, &SunColB, block.U32(4));
    SetLinear(&SkyCol1R, &SkyCol1G, &SkyCol1B, block.U32(8));
    SetLinear(&SkyCol2R, &SkyCol2G, &SkyCol2B, block.U32(12));
    SetLinear(&FogColR, &FogColG, &FogColB, block.U32(16));
    // Has to follow the conversion of the sun colour above, as the grass takes over its linear
    // values.
    GrsSunR = SunColR;
    GrsSunG = SunColG;
    GrsSunB = SunColB;
    GrassSun = SunLevel;
  }
  CloseGameFile(f);
  return true;
}
