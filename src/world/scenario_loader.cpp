// The scenario load: the files of the variant folder in their fixed order.

#include "world/scenario_loader.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "frame/random.h"
#include "frame/settings.h"
#include "frame/winmain.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "render/lighting_params.h"
#include "render/models/mox_model.h"
#include "render/renderer.h"
#include "render/targets.h"
#include "render/textures.h"
#include "state/scenario_light.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "world/draw/path_objects.h"
#include "world/draw/sky_dome.h"
#include "world/grass_file.h"
#include "world/obj_view_dists.h"
#include "world/object_collision.h"
#include "world/object_types.h"
#include "world/props.h"
#include "world/scenario_file_io.h"
#include "world/scenario_files.h"
#include "world/tree_models.h"

int32_t AtmosphereMode = 0;
float FogDensity = kFogDensityDefault;
bool DenseFogClear = false;
bool DenseFogRangeLimit = false;
int32_t ScenarioTrackNumber = 0;

using scenario_io::FormatPath;

namespace {

ScenarioStepRecorder g_StepRecorder = nullptr;
void* g_StepRecorderUser = nullptr;

// Why the last load failed (see ScenarioLoadFailure): room for a path and
// the absolute folder it was looked for in.
char g_ScenarioFailure[1024] = "";

// Names of the textures that are vegetation (surface flag 1).
const char* const kVegetationTextures[] = {
    "Busch2",      "Wald1",       "Wald2",       "Wald8",       "Wald10",      "Wald_Baum01",
    "Wald_Baum02", "Wald_Baum03", "Wald_Baum04", "Wald_Baum05", "Wald_Baum06", "Wald_Baum07",
};

// The sky cubes of the renderer from the sun and the sky colours, the static
// cube from "Extra\Env_Cube.TGA", and the dynamic cube cleared.
void FillEnvironmentCubes(ScenarioPaths& paths) {
  // Row i holds the arguments for SkyEnvCubes[i], so the order of the rows must follow the order
  // of the cubes.
  static const struct {
    int mode;
    bool ambient;
  } kSkyCubes[6] = {{0, false}, {1, false}, {0, false}, {1, false}, {0, true}, {2, false}};
  for (int i = 0; i < 6; ++i) GenerateSkyEnvCube(SkyEnvCubes[i], kSkyCubes[i].mode, kSkyCubes[i].ambient);
  // Generated before the file is loaded; the other way round would paint over the file's picture.
  GenerateSkyEnvCube(StaticEnvCube, 3, false);
  LoadEnvCubeTga(paths.Of("Extra\\Env_Cube.TGA"));
  GenerateSkyEnvCube(EnvCubeTarget, 3, false);
}

// The scenario's textures; each name maps to its loaded texture or to 0.
void LoadScenarioTextures(ScenarioPaths& paths) {
  ReleaseScenarioTextures();  // a load always starts unloaded; this keeps the table in bounds regardless
  // Of() returns the buffer inside `paths`, which the next Of() or Named() overwrites, so the
  // folder is copied.
  const char* folder = paths.Of("Textures");
  char textureFolder[260];
  FormatPath(textureFolder, "%s", folder);
  // Starts at zero, so a name whose texture fails to load falls back to texture 0.
  uint16_t map[kMaxScenarioTextures] = {};
  for (int32_t i = 0; i < TextureLoadCount && i < kMaxScenarioTextures; ++i) {
    char file[kQadNameSize + 8];
    FormatPath(file, "%s.tga", TextureNames[i]);
    uint32_t info = 0;
    gfx::Texture* texture = LoadTexture(file, textureFolder, &info);
    if (!texture) {
      DebugLog("Scenario texture %s\\%s is missing; texture 0 is used instead\n", textureFolder, file);
      continue;
    }
    // Only loaded textures take a slot, so the slots close up over missing names: with names A, B,
    // C and B missing, A gets 0, C gets 1 and the map reads 0, 0, 1.
    const int32_t index = ScenarioTextureCount++;
    ScenarioTextures[index] = texture;
    ScenarioTextureInfo[index] = info;
    TextureSurfaceFlags[index] = TextureSurfaceFlagsOf(TextureNames[i]);
    map[i] = uint16_t(index);
  }
  // The chunks hold name indices up to here and texture slots afterwards. This must run once per
  // grid read, as a second pass would take slots for name indices. An index at or past the name
  // count becomes 0.
  for (int32_t i = 0; i < TexChunkCount; ++i)
    for (uint16_t& t : TexChunks[i].textures) t = t < TextureLoadCount ? map[t] : 0;
}

// Key-path objects name their model by slot: a slot outside the model table
// draws nothing.
void CheckPathObjectModels(const char* path) {
  int32_t bad = 0;
  for (int32_t i = 0; i < PathObjectCount; ++i) {
    // Tests the upper end only; a negative slot stays as it is.
    if (PathObjects[i].model < kModelTableSize) continue;
    // Logs the first bad object only, so a damaged file cannot flood the log; the rest are still
    // mended.
    if (bad++ == 0)
      DebugLog("Key-path file %s: object %d (\"%s\") names model %d; it has none\n", path, i,
               PathObjects[i].name, PathObjects[i].model);
    PathObjects[i].model = -1;
  }
}

}  // namespace

// Takes the name and variant at construction, so both must be set before; a later change does not
// reach folder_.
ScenarioPaths::ScenarioPaths() {
  FormatPath(folder_, "Scenarios\\%s\\V%i\\", ScenarioName, ScenarioVariant);
}

// Expands `rest` first, then puts the folder in front: for scenario "Demo", variant 1, "%s.sky"
// gives "Scenarios\Demo\V1\Demo.sky". The name is passed twice, enough for two "%s". The result is
// valid until the next call on this object.
const char* ScenarioPaths::Named(const char* rest) {
  char tail[160];
  FormatPath(tail, rest, ScenarioName, ScenarioName);
  FormatPath(path_, "%s%s", folder_, tail);
  return path_;
}

// Takes `rest` as plain text, so a '%' in it is not expanded. Shares its result buffer with
// Named().
const char* ScenarioPaths::Of(const char* rest) {
  FormatPath(path_, "%s%s", folder_, rest);
  return path_;
}

// last_ copies start_, which is declared first and so already set; the first End() thus measures
// from construction.
ScenarioLoadSteps::ScenarioLoadSteps() : start_(platform::TimeGetTime()), last_(start_) {}

// Takes no time mark, so several Begin() calls before one End() are timed as a single span.
void ScenarioLoadSteps::Begin(const char* step) {
  RecordScenarioStep(step);
}

void ScenarioLoadSteps::End() {
  LogLoadTime(start_, &last_);
  LogMemoryDelta();
}

// Stores the reason before logging it, and returns false so that a caller can fail and report in
// one return statement.
bool ScenarioLoadFailed(const char* what, const char* path) {
  if (!path) {
    std::snprintf(g_ScenarioFailure, sizeof g_ScenarioFailure, "%s", what);
  } else {
    // An empty result means that the whole path exists, so the fault is put down to the file's
    // content or to reading it.
    const std::string missing = MissingGameFilePart(path);
    std::snprintf(g_ScenarioFailure, sizeof g_ScenarioFailure, "the %s \"%s\" %s%s", what,
                  platform::ResolvePath(path).c_str(),
                  missing.empty() ? "cannot be read or is damaged" : "cannot be opened: ", missing.c_str());
  }
  DebugLog("Loading Scenario \"%s\" failed: %s\n", ScenarioName, g_ScenarioFailure);
  return false;
}

const char* ScenarioLoadFailure() {
  return g_ScenarioFailure;
}

// Releases the scenario's textures (each release that frees its texture
// lowers the live-texture count).
void ReleaseScenarioTextures() {
  // Walks the whole table rather than the counted part, so it does not depend on
  // ScenarioTextureCount being right.
  for (int32_t i = 0; i < kMaxScenarioTextures; ++i) {
    ReleaseTexture(ScenarioTextures[i]);
    ScenarioTextureInfo[i] = 0;
    TextureSurfaceFlags[i] = 0;
  }
  ScenarioTextureCount = 0;
}

void SetScenarioStepRecorder(ScenarioStepRecorder recorder, void* user) {
  g_StepRecorder = recorder;
  g_StepRecorderUser = user;
}

void RecordScenarioStep(const char* step) {
  if (g_StepRecorder) g_StepRecorder(step, g_StepRecorderUser);
}

// Needs AtmosphereMode set first. Modes 2 and 3 override the level's density with 0.001 and set
// all three flags; mode 1 keeps the level's density and only dims the sun. The level is held to
// 0..2, so 5 counts as 2 and gives 0.00024.
void ApplyShadowFogQuality() {
  static const float kFogByLevel[3] = {0.00014f, 0.000175f, 0.00024f};
  const int32_t level = ViewDistanceLevel < 0 ? 0 : ViewDistanceLevel > 2 ? 2 : ViewDistanceLevel;
  const bool denseFog = AtmosphereMode == 2 || AtmosphereMode == 3;
  FogDensity = denseFog ? 0.001f : kFogByLevel[level];
  DenseFogClear = denseFog;
  DenseFogRangeLimit = denseFog;
  SunDimmed = denseFog || AtmosphereMode == 1;
}

void LogLoadTime(uint32_t startMark, uint32_t* lastMark) {
  // The marks are unsigned milliseconds, so the differences stay right across a timer wrap. With
  // start 1000, last 4000 and now 5500 the line shows 4.50 and 1.50.
  const uint32_t now = platform::TimeGetTime();
  DebugLog("+++ TimeTotal: %.2f Last: %.2f\n", double(now - startMark) * 0.001,
           double(now - *lastMark) * 0.001);
  *lastMark = now;
}

// Goes from cell to draw group to triangle, because a triangle's indices count from the start of
// its cell's vertex slot and mean nothing without it. Needs the .geo and .qad records; FaceNormals
// is indexed by triangle number.
void ComputeFaceNormals() {
  for (int32_t c = 0; c < QuadGrid.cellCount; ++c) {
    const Quad& q = QuadGrid.cells[c];
    const TerrainChunk& slot = TerrainChunks[q.terrainChunk];
    if (slot.vertexCount <= 0) continue;
    for (int32_t k = 0; k < q.quadChunkCount; ++k) {
      const QuadChunk& chunk = QuadChunks[q.firstQuadChunk + k];
      for (int32_t t = chunk.firstTriangle; t < chunk.firstTriangle + chunk.triangleCount; ++t) {
        // Three indices per triangle; the product is taken in 64 bits so that a large triangle
        // number cannot overflow.
        const uint16_t* idx = TerrainIndices + int64_t(t) * 3;
        const TerrainVertex& a = slot.vertices[idx[0]];
        const TerrainVertex& b = slot.vertices[idx[1]];
        const TerrainVertex& v = slot.vertices[idx[2]];
        // The vertex order decides which side the normal points to: (0,0,0), (0,0,1), (1,0,0)
        // gives (0,1,0), straight up.
        const Vec3 n = Cross(Vec3{b.x - a.x, b.y - a.y, b.z - a.z}, Vec3{v.x - a.x, v.y - a.y, v.z - a.z});
        float length = Length(n);
        // A triangle with no area has no direction; dividing by 1 keeps its near-zero vector and
        // avoids a division by zero.
        if (length - 1e-8f < 0) length = 1;
        FaceNormals[t] = n * (1.0f / length);
      }
    }
  }
}

// Case is ignored throughout. Vegetation and "Feld_Bremse" need the whole name and return at once;
// kerbs and guard rails need only the first six letters, so "bsteig_02" is a kerb.
uint8_t TextureSurfaceFlagsOf(const char* name) {
  for (const char* vegetation : kVegetationTextures)
    if (strcasecmp(name, vegetation) == 0) return kSurfaceVegetation;
  if (strcasecmp(name, "Feld_Bremse") == 0) return kSurfaceBrakingField;
  uint8_t flags = 0;
  if (strncasecmp(name, "BSteig", 6) == 0) flags |= kSurfaceKerb;
  if (strncasecmp(name, "Leitpl", 6) == 0) flags |= kSurfaceGuardRail;
  return flags;
}

// A required file that fails ends the load at once, and what earlier steps filled stays for
// UnloadScenario to release. Sky, shadow map, textures and key paths may fail without stopping it.
bool LoadScenarioFiles(const RaceInfoRecord& race, ScenarioLoadSteps& steps) {
  // 1. Identity.
  steps.Begin("identity");
  // The race info's name may fill its whole field: it is cut to fit.
  std::memcpy(ScenarioName, race.ScenarioName, sizeof ScenarioName);
  ScenarioName[sizeof ScenarioName - 1] = 0;
  ScenarioVariant = race.ScenarioVariant >= 1 && race.ScenarioVariant <= 3 ? race.ScenarioVariant : 1;
  // Emptied so that an earlier load's reason is not reported for this one.
  g_ScenarioFailure[0] = '\0';
  // Must be drawn before ReadSkyFile, which uses it to choose a section.
  SkySectionPick = uint32_t(RandomInt());
  DebugLog("Loading Scenario \"%s\"\n", ScenarioName);
  ScenarioPaths paths;

  // 2. Sky colours and the sky dome.
  steps.Begin("sky");
  ReadSkyFile(paths.Named("%s.sky"));
  BuildSkyDome();
  steps.End();

  // 3. Shadow map.
  steps.Begin("shadow map");
  ReadShadowMapFile(paths.Of("Extra\\ShdwMap.smp"));
  steps.End();

  // 4. Start view and sun; the start camera becomes view 0's camera.
  steps.Begin("start view");
  if (!ReadLvlFile(paths.Named("%s.lvl")))
    return ScenarioLoadFailed("start view file", paths.Named("%s.lvl"));
  std::memcpy(Views[0].CamPos, StartCameraPose.position, sizeof(Views[0].CamPos));
  std::memcpy(Views[0].CamRot, StartCameraPose.rotation, sizeof(Views[0].CamRot));

  // 5. Environment cubes.
  steps.Begin("environment cubes");
  // Comes after the sky and start view files, since the cubes are made from the colours and sun
  // those set.
  FillEnvironmentCubes(paths);
  steps.End();

  // 6. Terrain geometry.
  steps.Begin("terrain");
  if (!ReadGeoFile(paths.Named("%s.geo"))) return ScenarioLoadFailed("terrain file", paths.Named("%s.geo"));
  steps.End();

  // 7. Grid and objects; the terrain buffers take the indices as the grid's
  // checks left them.
  steps.Begin("grid");
  // Must follow ReadGeoFile, because the grid is checked against its vertices and indices.
  if (!ReadQadFile(paths.Named("%s.qad"))) return ScenarioLoadFailed("grid file", paths.Named("%s.qad"));
  steps.Begin("terrain buffers");
  if (!CreateTerrainBuffers(DeviceD3D)) return ScenarioLoadFailed("terrain buffers cannot be created");
  DebugLog("TexChunks: %i\n", TexChunkCount);
  DebugLog("QuadChunks: %i\n", QuadChunkCount);
  DebugLog("Quads: %i\n", QuadGrid.cellCount);
  DebugLog("SortList: %i\n", QuadChunkCount);
  DebugLog("Objects: %i\n", ObjectTypeCount);
  DebugLog("ObjPos: %i\n", PlacedObjectCount);
  DebugLog("ObjPosBB: %i\n", PlacedObjectCount);
  DebugLog("LedObjectsPosNum: %i\n", LightObjectCount);
  steps.End();

  // 8. Textures.
  steps.Begin("textures");
  // Needs the texture names and chunks of the .qad, so it runs before FreeQadNameBlocks.
  LoadScenarioTextures(paths);
  DebugLog("TexChunksNum: %i (%i)\n", TexChunkCount, ScenarioTextureCount);
  steps.End();

  // 9. Key-path objects.
  steps.Begin("key paths");
  // Points into `paths`; no other path may be built before its last use on the next line.
  const char* sni = paths.Named("%s.sni");
  if (ReadSniFile(sni)) CheckPathObjectModels(sni);
  steps.End();

  // 10. Face normals.
  steps.Begin("face normals");
  ComputeFaceNormals();
  // Stands outside the block below, so a scenario without object types also drops the slots of the
  // one before.
  for (int16_t& slot : SpecialModelSlots) slot = -1;

  // 11. Object types: models, view distances, the props' box, collision.
  if (ObjectTypeCount > 0) {
    steps.Begin("object types");
    const uint32_t typesStart = platform::TimeGetTime();
    // Models come before collision, since a collision list binds only to types that have a loaded
    // model.
    LoadObjectTypeModels();
    AssignObjViewDists();
    if (!CreatePropUnitBox()) DebugLog("Scenario: no memory for the props' shared box\n");
    steps.Begin("collision");
    LoadObjectTypeCollision();
    MarkUnkickableObjectTypes();
    steps.Begin("vegetation");
    BuildVegetationBuffers();
    DebugLog("Time GetKickObjects: %i\n", int(platform::TimeGetTime() - typesStart));
    DebugLog(" Num Objects: %i\n", ObjectTypeCount);
    steps.End();
  }

  // 12. The name blocks are no longer needed; every draw group draws from
  // its cell's vertex slot.
  steps.Begin("names");
  // Waits until textures and collision are done, as both look things up by these names.
  FreeQadNameBlocks();
  for (int32_t c = 0; c < QuadGrid.cellCount; ++c) {
    const Quad& q = QuadGrid.cells[c];
    for (int32_t k = 0; k < q.quadChunkCount; ++k)
      QuadChunks[q.firstQuadChunk + k].terrainChunk = q.terrainChunk;
  }

  // 13. Road-side objects.
  steps.Begin("road-side objects");
  MergeRoadSideObjects();
  steps.End();

  // 14. Grass.
  if (GrassDetail > 0) {
    steps.Begin("grass");
    LoadScenarioGrass(GrassDetail);
    steps.End();
  }

  return true;
}
