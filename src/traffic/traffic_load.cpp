// The traffic load of a race: the street list, the car slots drawn from it,
// every car's type (models, hull, geometry; the definition file is
// traffic_definition.cpp) and the freeing of all of it at the unload.

#include "traffic/traffic_load.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include <strings.h>

#include "cars/trailers.h"
#include "frame/debug_log.h"
#include "frame/random.h"
#include "frame/text_reader.h"
#include "physics/collision_file.h"
#include "physics/shapes.h"
#include "physics/world.h"
#include "render/models/model_registry.h"
#include "render/models/mox_loader.h"
#include "state/traffic_car.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_main.h"

int32_t TrafficCarCapacity = 0;
int32_t StreetTypeCount = 0;
float TrafficViewRadius = 0;
float TrafficSpawnDistance = 0;
float TrafficNearDistance = 0;
int32_t TrafficSpareValue = 0;
int32_t TrafficDensity = 50;
StreetListEntry* StreetListEntries = nullptr;
TrafficType* TrafficTypeArray = nullptr;
int32_t TrafficTypeCount = 0;
int32_t TrafficCarsBuilt = 0;
SortFloatPair* TrafficSoundSort = nullptr;
uint32_t TrafficTypeRandom = 7;

namespace {

// Most cars a street list may ask for; in race modes 1 and 2 a scenario has
// at most 250.
constexpr int32_t kMaxTrafficCars = 32767;
constexpr int32_t kMaxOpenRaceTrafficCars = 250;

// A model path of the type's folder: "Traffic\<t>\<t><suffix>.mox".
void TypeModelPath(char* out, size_t size, const char* type, const char* suffix) {
  std::snprintf(out, size, "Traffic\\%s\\%s%s.mox", type, type, suffix);
}

int32_t LoadTypeModel(const char* type, const char* suffix, const char* textures) {
  char path[260];
  TypeModelPath(path, sizeof path, type, suffix);
  return LoadModel(path, textures, false);
}

void FreeTypeModel(int32_t& slot, bool releaseHull) {
  if (slot >= 0) FreeModel(slot, releaseHull);
  slot = -1;
}

// The wheels of the type being built: "_r_h" (rear) and "_r_v" (front), each
// else "_r". The wheels carry no colour and nothing of a car, so the cars of
// one type share the wheel models of its first car, and a type whose two
// wheels are both "_r" loads it once.
void LoadTypeWheels(TrafficType& t, const char* type, const char* textures) {
  for (int32_t i = 0; i < TrafficTypeCount; ++i) {
    const TrafficType& earlier = TrafficTypeArray[i];
    if (strcasecmp(earlier.Name, t.Name) != 0) continue;
    t.RearWheelModel = earlier.RearWheelModel;
    t.FrontWheelModel = earlier.FrontWheelModel;
    return;
  }
  t.RearWheelModel = LoadTypeModel(type, "_r_h", textures);
  const bool rearIsPlain = t.RearWheelModel < 0;
  if (rearIsPlain) t.RearWheelModel = LoadTypeModel(type, "_r", textures);
  t.FrontWheelModel = LoadTypeModel(type, "_r_v", textures);
  if (t.FrontWheelModel < 0)
    t.FrontWheelModel =
        rearIsPlain && t.RearWheelModel >= 0 ? t.RearWheelModel : LoadTypeModel(type, "_r", textures);
}

// True when a type before `index`, or the rear wheel of type `index` itself
// for its front wheel, holds the slot: its first holder frees it.
bool WheelSlotHeldBefore(int32_t index, int32_t slot, bool front) {
  if (slot < 0) return false;
  if (front && TrafficTypeArray[index].RearWheelModel == slot) return true;
  for (int32_t i = 0; i < index; ++i)
    if (TrafficTypeArray[i].RearWheelModel == slot || TrafficTypeArray[i].FrontWheelModel == slot)
      return true;
  return false;
}

// Frees the wheel models of type `index` that no earlier holder frees.
void FreeWheelModels(int32_t index) {
  TrafficType& t = TrafficTypeArray[index];
  if (WheelSlotHeldBefore(index, t.FrontWheelModel, true))
    t.FrontWheelModel = -1;
  else
    FreeTypeModel(t.FrontWheelModel, false);
  if (WheelSlotHeldBefore(index, t.RearWheelModel, false))
    t.RearWheelModel = -1;
  else
    FreeTypeModel(t.RearWheelModel, false);
}

// An entry the draw may take: read whole, and not at its maximum.
bool EntryHasRoom(const StreetListEntry& e) {
  return e.usable && (e.maxCount <= 0 || e.builtCount < e.maxCount);
}

// The next draw of the type generator: an entry index.
int32_t DrawStreetEntryIndex() {
  TrafficTypeRandom *= 52137u;
  return int32_t((TrafficTypeRandom >> 8) & 0x7fffu) % StreetTypeCount;
}

}  // namespace

bool TrafficDataNameOk(const char* name, size_t fieldSize) {
  const size_t n = std::strlen(name);
  if (n >= fieldSize) return false;
  if (std::strpbrk(name, "\\/:")) return false;
  return std::strstr(name, "..") == nullptr;
}

void FreeStreetList() {
  delete[] StreetListEntries;
  StreetListEntries = nullptr;
}

int32_t LoadStreetList(const char* scenarioName) {
  // 1.
  TrafficCarCapacity = 0;
  StreetTypeCount = 0;
  FreeStreetList();
  char path[260];
  std::snprintf(path, sizeof path, "Traffic\\Streets\\%s.slt", scenarioName);
  TextReader reader;
  if (!reader.Load(path) || !reader.NextLine()) {
    // A missing list means no traffic; one that is there and holds no line
    // (comments alone, line feeds without carriage returns) is named.
    if (reader.text) DebugLog("Traffic: %s holds no line; no traffic\n", path);
    RaceInfo.TrafficDensity = 0;
    return 0;
  }
  // 2. The header. A count that is no number ("1e38", "inf") would be read
  // as some large number: it counts as 0, so the list gives no traffic.
  reader.NextToken();
  int32_t cars = reader.TokenInt();
  if (!reader.TokenIsInteger()) {
    DebugLog("Traffic: %s: the car count \"%s\" is not a number; no traffic\n", path, reader.token);
    cars = 0;
  }
  reader.NextToken();
  TrafficViewRadius = reader.TokenFloat() * 10.0f;
  reader.NextToken();
  int32_t types = reader.TokenInt();
  const bool typesNamed = !reader.TokenIsInteger();
  if (typesNamed) {
    DebugLog("Traffic: %s: the type line count \"%s\" is not a number; no traffic\n", path, reader.token);
    types = 0;
  }
  reader.NextToken();
  TrafficSpawnDistance = reader.TokenFloat() * 10.0f;
  if (TrafficSpawnDistance == 0.0f) TrafficSpawnDistance = 2.0f * TrafficViewRadius;
  reader.NextToken();
  TrafficNearDistance = reader.TokenFloat() * 10.0f;
  if (TrafficNearDistance == 0.0f) TrafficNearDistance = 1.25f * TrafficViewRadius;
  reader.NextToken();
  TrafficSpareValue = reader.TokenInt();
  if (reader.NextToken()) TrafficDensity = std::min(reader.TokenInt(), 100);
  // 3. (the type line count first: without type lines the car count means
  // nothing)
  if (types < 1 || types > kMaxTrafficCars) {
    if (!typesNamed)
      DebugLog("Traffic: %s: the type line count %d is out of range (1 to %d); no traffic\n", path, types,
               kMaxTrafficCars);
    RaceInfo.TrafficDensity = 0;
    return 0;
  }
  const int32_t asked = cars;
  cars = std::clamp(cars, 0, kMaxTrafficCars);
  if ((RaceType == 1 || RaceType == 2) && cars > kMaxOpenRaceTrafficCars) cars = kMaxOpenRaceTrafficCars;
  if (asked != std::clamp(asked, 0, kMaxTrafficCars))
    DebugLog("Traffic: %s asks for %d cars; it gets %d\n", path, asked, cars);
  TrafficCarCapacity = cars;
  StreetListEntries = new (std::nothrow) StreetListEntry[size_t(types)];
  if (!StreetListEntries) {
    DebugLog("Traffic: %s: %d type lines cannot be kept\n", path, types);
    RaceInfo.TrafficDensity = 0;
    TrafficCarCapacity = 0;
    return 0;
  }
  StreetTypeCount = types;
  // 4. The type lines. A line missing from the file leaves its entry
  // unusable, and so does a name that does not fit its field or names a
  // folder.
  int32_t lines = 0;
  for (int32_t i = 0; i < types && reader.NextLine(); ++i, ++lines) {
    StreetListEntry& e = StreetListEntries[i];
    bool namesOk = true;
    auto name = [&](char* out, size_t size) {
      if (!TrafficDataNameOk(reader.token, size)) {
        DebugLog("Traffic: %s: type line %d: the name \"%s\" is refused\n", path, i + 1, reader.token);
        namesOk = false;
        return;
      }
      std::memcpy(out, reader.token, std::strlen(reader.token) + 1);
    };
    reader.NextToken();
    name(e.typeName, sizeof e.typeName);
    reader.NextToken();
    e.speedFactor = reader.TokenFloat();
    reader.NextToken();
    e.secondValue = reader.TokenFloat() + 1.0f;
    reader.NextToken();
    e.byteValue = uint8_t(reader.TokenInt());
    reader.NextToken();
    e.maxCount = int16_t(std::clamp(reader.TokenInt(), -1, int32_t(INT16_MAX)));
    if (reader.NextToken()) name(e.hornSound, sizeof e.hornSound);
    if (reader.NextToken()) {
      name(e.sirenSound, sizeof e.sirenSound);
      reader.NextToken();
      e.sirenTag = int16_t(std::clamp(reader.TokenInt(), -1, int32_t(INT16_MAX)));
    }
    e.usable = namesOk && e.typeName[0] != 0;
  }
  if (lines < types) DebugLog("Traffic: %s names %d types but has %d type lines\n", path, types, lines);
  return StreetTypeCount;
}

bool LoadTrafficModels(const char* typeName) {
  // 1.
  if (!TrafficTypeArray || TrafficTypeCount >= TrafficCarCapacity) return false;
  if (!LoadTrafficDefinition(typeName)) return false;
  TrafficType& t = TrafficTypeArray[TrafficTypeCount];
  char textures[260], path[260];
  std::snprintf(textures, sizeof textures, "Traffic\\%s\\Textures", typeName);

  // 2. The body picks one of its colour sets.
  RandomColourSets = true;
  TypeModelPath(path, sizeof path, typeName, "");
  t.BodyModel = LoadModel(path, textures, true);
  const int32_t colourSet = ColourSet;
  MoxModel* body = ModelAt(t.BodyModel);
  if (!body) {
    DebugLog("Traffic: type \"%s\" has no model %s\n", typeName, path);
    t.BodyModel = -1;
    return false;
  }

  // 3. and 4. The hull.
  std::snprintf(path, sizeof path, "Traffic\\%s\\%s_colli.cpo", typeName, typeName);
  t.Shapes = LoadCollisionCpo(path);
  if (!t.Shapes) {
    DebugLog("Traffic: type \"%s\" has no hull %s\n", typeName, path);
    FreeTypeModel(t.BodyModel, false);
    return false;
  }
  BindCollisionGroupsToModel(t.Shapes, body);
  ModelHullTable[t.BodyModel] = t.Shapes;
  Vec3 lo{0, 0, 0}, hi{0, 0, 0};
  GetShapeListBounds(t.Shapes, &lo, &hi);
  t.BoxMin[0] = lo.x, t.BoxMin[1] = lo.y, t.BoxMin[2] = lo.z;
  t.BoxMax[0] = hi.x, t.BoxMax[1] = hi.y, t.BoxMax[2] = hi.z;

  // 5. The other detail levels show the body's colours; the wheels.
  ColourSetRequest = colourSet;
  t.LowModel = LoadTypeModel(typeName, "_low", textures);
  ColourSetRequest = colourSet;
  t.MediumModel = LoadTypeModel(typeName, "_med", textures);
  LoadTypeWheels(t, typeName, textures);
  if (t.RearWheelModel < 0 || t.FrontWheelModel < 0) {
    DebugLog("Traffic: type \"%s\" has no wheel model\n", typeName);
    FreeTypeModel(t.BodyModel, true);
    t.Shapes = nullptr;
    FreeTypeModel(t.LowModel, false);
    FreeTypeModel(t.MediumModel, false);
    FreeWheelModels(TrafficTypeCount);
    return false;
  }

  // 6. Values of the hull's box.
  const float w = (t.BoxMax[0] - t.BoxMin[0]) * 0.1f;
  const float h = (t.BoxMax[1] - t.BoxMin[1]) * 0.1f;
  const float l = (t.BoxMax[2] - t.BoxMin[2]) * 0.1f;
  t.TurnInertia = (l * l + w * w) * (1.0f / 9.0f) * t.Mass;
  t.DragFactor = h * w * 0.3f;

  // 7. and 8.
  LoadCarDamageTextures(t.BodyModel, nullptr, false);
  t.HitchPoint[0] = t.HitchPoint[1] = 0.0f;
  t.HitchPoint[2] = body->BoxMin[2] * 0.1f - 0.05f;

  // 9. The wheels: the model's wheel markers, else the axles of "REIF".
  int32_t markers = 0;
  for (int32_t k = 0; k < body->MarkerCount; ++k)
    markers += body->Markers[k].Kind == 20 && body->Markers[k].Position[0] > 0.0f;
  if (markers == 0) {
    t.WheelCount = 4;
    const float f = t.FrontHalfTrack, r = t.RearHalfTrack;
    const float points[4][3] = {
        {-f, 0, t.FrontAxle}, {f, 0, t.FrontAxle}, {-r, 0, t.RearAxle}, {r, 0, t.RearAxle}};
    for (int i = 0; i < 4; ++i)
      for (int c = 0; c < 3; ++c) t.WheelPoints[i][c] = points[i][c] * 0.1f;
  } else {
    t.WheelCount = 0;
    t.FrontAxle = t.RearAxle = 0.0f;
    for (int32_t k = 0; k < body->MarkerCount; ++k) {
      const MoxMarker& m = body->Markers[k];
      const float* p = m.Position;
      if (m.Kind == 20 && p[0] > 0.0f && t.WheelCount < 8) {
        const float pair[2][3] = {{-p[0], p[1], p[2]}, {p[0], p[1], p[2]}};
        for (const auto& q : pair) {
          for (int c = 0; c < 3; ++c) t.WheelPoints[t.WheelCount][c] = q[c] * 0.1f;
          ++t.WheelCount;
        }
        (p[2] > 0.0f ? t.FrontHalfTrack : t.RearHalfTrack) = p[0];
        t.FrontAxle = std::max(t.FrontAxle, p[2]);
        t.RearAxle = std::min(t.RearAxle, p[2]);
      } else if (m.Kind == 24) {
        for (int c = 0; c < 3; ++c) t.HitchPoint[c] = p[c] * 0.1f;
      }
    }
    if (const MoxModel* wheel = ModelAt(t.FrontWheelModel)) t.WheelRadius = wheel->BoxMax[1] * 0.98f;
  }

  // 10.
  t.TrailerType = t.TrailerName[0] ? LoadTrailerType(t.TrailerName) : -1;

  // 11.
  ++TrafficTypeCount;
  return true;
}

void LoadTraffic(const RaceInfoRecord& info) {
  // 1. and 2. (What a previous load left is freed first.)
  if (TrafficCarArray || TrafficTypeArray) FreeTrafficTypes();
  CreateTrafficMain();
  TrafficCarsBuilt = 0;
  TrafficCarCount = 0;
  TrafficTypeCount = 0;
  LoadStreetList(info.ScenarioName);
  if (TrafficCarCapacity == 0) {
    FreeStreetList();
    return;
  }

  // 3. and 4. Cars built in place, parked; types zero-filled, so a section
  // a definition leaves out reads 0.
  TrafficCarArray = new (std::nothrow) TrafficCar[size_t(TrafficCarCapacity)];
  TrafficTypeArray = new (std::nothrow) TrafficType[size_t(TrafficCarCapacity)]();
  TrafficSoundSort = new (std::nothrow) SortFloatPair[size_t(TrafficCarCapacity)]();
  if (!TrafficCarArray || !TrafficTypeArray || !TrafficSoundSort) {
    DebugLog("Traffic: no memory for %d traffic cars\n", TrafficCarCapacity);
    FreeTrafficTypes();
    FreeStreetList();
    TrafficCarCapacity = 0;
    CreateTrafficMain();
    return;
  }

  // 5. One street-list entry per car slot.
  int32_t built = 0;
  for (int32_t slot = 0; slot < TrafficCarCapacity; ++slot) {
    // a. Every entry at its maximum (or unusable) ends the build.
    bool room = false;
    for (int32_t e = 0; e < StreetTypeCount && !room; ++e) room = EntryHasRoom(StreetListEntries[e]);
    if (!room) {
      DebugLog("Traffic: no street-list type has room for more cars; %d of %d built\n", built,
               TrafficCarCapacity);
      break;
    }
    int32_t index = DrawStreetEntryIndex();
    while (!EntryHasRoom(StreetListEntries[index])) index = DrawStreetEntryIndex();
    StreetListEntry& e = StreetListEntries[index];
    // b.
    const char* name = e.typeName;
    if (std::strcmp(name, "lkw_FARBE") == 0) {
      static const char* const kColours[4] = {"lkw_gruen", "lkw_rot", "lkw_blau", "lkw_gelb"};
      name = kColours[RandomInt() % 4];
    }
    // c. and d.
    if (!LoadTrafficModels(name)) continue;
    TrafficType& t = TrafficTypeArray[TrafficTypeCount - 1];
    t.SpeedFactor = e.speedFactor;
    t.SecondStreetValue = e.secondValue;
    t.StreetByte = e.byteValue;
    std::memcpy(t.HornSound, e.hornSound, sizeof t.HornSound);
    std::memcpy(t.SirenSound, e.sirenSound, sizeof t.SirenSound);
    t.SirenTag = e.sirenTag;
    SpawnTrafficCar(TrafficTypeCount - 1, built, 1);
    ++e.builtCount;
    ++built;
  }

  // 6.
  TrafficCarsBuilt = built;
  TrafficCarCount = int32_t(int64_t(built) * info.TrafficDensity / 100);
  TrafficCarCount = std::clamp(TrafficCarCount, 0, built);
  DebugLog("Traffic: %d cars built of %d types, %d active\n", built, TrafficTypeCount, TrafficCarCount);

  // 7. to 9.
  for (int32_t i = 0; i < TrafficTypeCount; ++i) LoadTrafficEngineSound(&TrafficTypeArray[i]);
  FreeStreetList();
  if (TrafficManagerOwner) TrafficManagerOwner->Init();
}

TrafficType* CarTrafficType(const TrafficCar& car) {
  if (!TrafficTypeArray || car.TypeIndex < 0 || car.TypeIndex >= TrafficTypeCount) return nullptr;
  return &TrafficTypeArray[car.TypeIndex];
}

void FreeTrafficTypes() {
  if (TrafficTypeArray) {
    for (int32_t i = 0; i < TrafficTypeCount; ++i) {
      TrafficType& t = TrafficTypeArray[i];
      // The body's slot holds the hull.
      FreeTypeModel(t.BodyModel, true);
      t.Shapes = nullptr;
      FreeTypeModel(t.MediumModel, false);
      FreeTypeModel(t.LowModel, false);
    }
    // Last to first: a shared wheel is freed by its first holder, whose
    // slot number the later ones are checked against.
    for (int32_t i = TrafficTypeCount - 1; i >= 0; --i) FreeWheelModels(i);
  }
  delete[] TrafficTypeArray;
  TrafficTypeArray = nullptr;
  delete[] TrafficSoundSort;
  TrafficSoundSort = nullptr;
  if (TrafficCarArray) {
    for (int32_t i = 0; i < TrafficCarsBuilt; ++i) {
      TrafficCar& car = TrafficCarArray[i];
      // A world that still runs must not keep the body.
      if (CurrentPhysicsWorld && car.worldSlot >= 0) CurrentPhysicsWorld->RemoveBody(&car);
      car.wheels = nullptr;
      car.wheelCount = 0;
    }
  }
  // The destructors free the deformation histories.
  delete[] TrafficCarArray;
  TrafficCarArray = nullptr;
  TrafficCarCount = TrafficCarsBuilt = TrafficTypeCount = 0;
  DeleteTrafficMain();
}

void FreeTrafficBuffers() {
  FreeStreetList();
  StreetTypeCount = 0;
}
