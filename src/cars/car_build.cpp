/*
 * Builds a car from its race entry and poses its moving axle parts. BuildCar renews the record,
 * reads the parameters, has LoadCarFiles fetch models, textures, hull and trailer, and only then
 * sets up the rigid body and the starting values, which depend on what was loaded. The model
 * loader takes part of its input from globals such as ColourSetRequest and VinylName, so these are
 * set just before a LoadMox call and put back right after it. A missing file does not stop the
 * build. FindAxleParts notes the axle nodes during loading, and AnimateAxleParts turns them later
 * from wheel travel and steering; LoadCockpit adds the interior when it is called.
 */
#include "cars/car_build.h"

#include "cars/car_lamps.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "cars/breakable_parts.h"
#include "cars/car_handling.h"
#include "cars/car_hooks.h"
#include "cars/car_params.h"
#include "cars/car_record.h"
#include "cars/car_tuning.h"
#include "cars/trailers.h"
#include "frame/data/data_set.h"
#include "frame/debug_log.h"
#include "frame/random.h"
#include "frame/text_reader.h"
#include "physics/collision_file.h"
#include "physics/world.h"
#include "platform/clock.h"
#include "render/models/model_registry.h"
#include "render/obj_values.h"
#include "render/textures.h"
#include "state/engine_frame.h"
#include "state/engine_link.h"

// A hook may be left empty; the code here tests each one before calling it.
CarHooks g_CarHooks;

namespace {

// Table numbers of the data set. PickRandomVinyl takes the number of vinyls from the first and a
// vinyl's name and add-on id from the other two.
constexpr int kModelTable = 30;
constexpr int kVinylNames = 120;
constexpr int kVinylAddOns = 140;

// A path or name into a fixed buffer; one that does not fit is cut and logged.
template <size_t N, class... Args>
void Format(char (&out)[N], const char* format, Args... args) {
  // snprintf returns the length the whole text needs, so a result of N or more means it was cut.
  // The buffer is ended with a zero in that case too.
  const int n = std::snprintf(out, N, format, args...);
  if (n < 0 || size_t(n) >= N) DebugLog("Car: \"%s\" is too long, cut to %zu characters\n", out, N - 1);
}

const char* CarFolder(const AutoStruct* car) {
  return car->Params->AddOnId != 0 ? "AddOns\\Autos" : "Autos";
}

// The model loader's settings back to "none" after every load.
void ResetCarLoadSettings() {
  // These are globals that LoadMox reads. Left set, they would give the next model this car's
  // colour, vinyl or texture folder.
  ColourSetRequest = 0;
  RandomColourSets = false;
  PoseVariantFiles = false;
  VinylCount = 0;
  VinylName[0] = 0;
  PrivateTextureFolder[0] = 0;
}

// The position of an extra in the model's space: its own position through
// its node's rest transform.
void ExtraPosition(const MoxModel* model, const MoxMarker& m, float* out) {
  const float* p = m.Position;
  // Markers are listed per owning node; the owner is found through the lists.
  {
    // The marker is found by address, so it must be an element of this model's own table and not a
    // copy.
    for (int32_t n = 0; n < model->NodeCount; ++n) {
      for (int32_t k = model->Nodes[n].FirstMarker; k >= 0 && k < model->MarkerCount;
           k = model->Markers[k].NextMarker) {
        if (&model->Markers[k] != &m) continue;
        const float* w = model->Nodes[n].World;
        // The point is a row vector and the translation sits in elements 12 to 14. A marker at (1,
        // 0, 0) on an unturned node at (0, 5, 0) comes out at (1, 5, 0).
        for (int c = 0; c < 3; ++c) out[c] = p[0] * w[c] + p[1] * w[4 + c] + p[2] * w[8 + c] + w[12 + c];
        return;
      }
    }
  }
  // A marker that no node lists keeps its own position.
  for (int c = 0; c < 3; ++c) out[c] = p[c];
}

// Step 2 of the file loading: a random vinyl of the model, or none.
void PickRandomVinyl(AutoStruct* car, const KTB::CF_NDDataSet& data) {
  CarIdentity& id = car->Identity;
  const int model = car->Params->ModelType;
  const int32_t count = data.GetCellAt(kModelTable, 77, model).ToInt();
  if (count < 1) return;
  // One outcome more than there are vinyls: with 3 the result is 0 to 3, where 0 means no vinyl
  // and is stored under the name "nix".
  const int32_t r = RandomInt() % (count + 1);
  if (r == 0) {
    std::snprintf(id.VinylName, sizeof id.VinylName, "nix");
    id.VinylIndex = 0;
    return;
  }
  id.VinylIndex = r;
  const KTB::CF_NDCell& name = data.GetCellAt(kVinylNames, model, r);
  // An empty cell gives an empty name. Spaces are replaced because the name becomes part of a
  // folder path for add-on vinyls.
  SpacesToUnderscores(id.VinylName, sizeof id.VinylName, name.IsNull() ? "" : name.GetText());
  const KTB::CF_NDCell& addOn = data.GetCellAt(kVinylAddOns, model, r);
  id.VinylAddOnId = HexToUInt64(addOn.IsNull() ? "" : addOn.GetText());
}

// Step 11: a wheel model fitted to the tyre size of its axle.
int32_t LoadWheel(const char* path, const char* textures, float width, float tyre, float rim) {
  const TyreFit fit = WheelTyreFit(width, tyre, rim);
  const int32_t slot = LoadMox(path, textures, false, nullptr, &fit);
  ResetCarLoadSettings();
  return slot;
}

}  // namespace

// Turns the tyre sizes into a fit that always has some side wall. A rim less than 0.05 smaller
// than the tyre is set to 80% of it, and the outer radius grows by 5% of the wall. Tyre 3.0 with
// rim 2.0 gives 3.05; tyre 3.0 with rim 3.0 gives rim 2.4 and outer 3.03.
TyreFit WheelTyreFit(float width, float tyre, float rim) {
  TyreFit fit;
  fit.Width = std::max(width, 0.1f);
  const float r = std::max(tyre, 0.1f);
  float f = std::max(rim, 0.1f);
  if (r - f < 0.05f) f = 0.8f * r;
  fit.RimRadius = f;
  fit.OuterRadius = r + 0.05f * (r - f);
  return fit;
}

// Needs Params and SlotIndex already set. The data set is the caller's, else the engine's, else an
// empty one, so the code below never meets null.
bool LoadCarFiles(AutoStruct* car, bool keepVinyl, const KTB::CF_NDDataSet* data) {
  static const KTB::CF_NDDataSet kEmpty;
  if (!data) data = EngineLink.DataSet ? EngineLink.DataSet : &kEmpty;
  CarParams& p = *car->Params;
  CarIdentity& id = car->Identity;
  CarModels& m = car->Models;
  const char* folder = CarFolder(car);
  const char* name = p.ModelFolder;

  // 1.
  const uint32_t start = platform::TimeGetTime();
  DebugLog("Loading car: \"%s\"\n", name);

  // 2. A random vinyl for a car that chose none.
  if (!keepVinyl && id.VinylIndex <= 0) PickRandomVinyl(car, *data);

  // 3. The texture set of an earlier car of the same model folder.
  m.SharedTextures = nullptr;
  // Only lower slots are searched, so the cars have to be built in slot order for this to find a
  // match. A car that joins a set counts itself in RefCount.
  for (int32_t j = 0; j < car->SlotIndex && j < kCarSlots; ++j) {
    const AutoStruct& other = CarArray[j];
    if (other.Models.SharedTextures && strcasecmp(other.Params->ModelFolder, name) == 0) {
      m.SharedTextures = other.Models.SharedTextures;
      ++m.SharedTextures->RefCount;
      break;
    }
  }
  // A view that borrows the set's arrays for the LoadMox call below.
  TextureList shared;
  const TextureList* sharedList = nullptr;
  if (m.SharedTextures) {
    shared.Count = m.SharedTextures->Count;
    shared.Textures = m.SharedTextures->Textures;
    shared.Names = m.SharedTextures->Names;
    sharedList = &shared;
  }

  // 4. The body model, with the colour and the vinyl handed to the loader.
  char path[260], textures[260];
  Format(path, "%s\\%s\\%s.mox", folder, name, name);
  Format(textures, "%s\\%s\\Textures", folder, name);
  ColourSetRequest = id.ColourIndex;
  if (id.VinylIndex > 0) {
    VinylCount = 1;
    // An add-on vinyl goes to the loader under the car's folder name, with its textures in a
    // folder named after the vinyl. A built-in one is passed by its own name.
    if (id.VinylAddOnId != 0) {
      std::snprintf(VinylName, sizeof VinylName, "%s", name);
      std::snprintf(PrivateTextureFolder, sizeof PrivateTextureFolder, "AddOns\\Vinyls\\%s", id.VinylName);
    } else {
      std::snprintf(VinylName, sizeof VinylName, "%s", id.VinylName);
    }
  }
  m.BodyModel = LoadMox(path, textures, true, sharedList, nullptr);
  MoxModel* body = ModelAt(m.BodyModel);
  if (body) {
    body->ObjValue = GetObjValue(path);
    ComputeNodeVolumeShares(body);
  }
  ResetCarLoadSettings();
  if (!body) DebugLog("Car \"%s\": no body model \"%s\"\n", name, path);

  // 5. Shadow.
  m.ShadowTexture = LoadTexture("Shadow.tga", textures, nullptr);
  // Has to be noted before the fallback below fills ShadowTexture, or the default could no longer
  // be told from the car's own.
  m.ShadowIsDefault = m.ShadowTexture == nullptr;
  if (m.ShadowIsDefault)
    DebugLog("Car \"%s\": no shadow in \"%s\", the default one is used\n", name, textures);
  if (!m.ShadowTexture && GlobalTextures[kTexCarShadow]) {
    m.ShadowTexture = GlobalTextures[kTexCarShadow];
    // The record now holds the global texture as well, so it takes a reference of its own.
    m.ShadowTexture->AddRef();
  }

  // 6. Collision hull.
  char hullPath[260];
  Format(hullPath, "%s\\%s\\%s_colli.cpo", folder, name, name);
  m.CollisionHull = LoadCollisionCpo(hullPath);
  if (!m.CollisionHull) DebugLog("Car \"%s\": no collision hull \"%s\"\n", name, hullPath);
  BindCollisionGroupsToModel(m.CollisionHull, body);
  // The table is indexed by model number, so it is written only when the body model did load.
  if (body) ModelHullTable[m.BodyModel] = m.CollisionHull;

  // 7.
  if (body) LoadCarDamageTextures(m.BodyModel, textures, m.SharedTextures != nullptr);

  // 8. Breakable parts.
  car->Parts.Model = m.BodyModel;
  car->Parts.FlapTimer = car->Parts.SpinTimer = 0.0f;
  car->Parts.Body = &car->Body;
  if (body) {
    InitBreakableParts(body, &car->Parts);
  } else {
    car->Parts.ModelData = nullptr;
    // A count of 0 makes both UpdateBreakableParts and FindAxleParts return early.
    car->Parts.PartCount = 0;
  }

  // 9. and 10.
  FindAxleParts(car);
  m.WreckExtraCount = 0;
  if (body) {
    // Extras beyond the available slots are left out.
    for (int32_t k = 0; k < body->MarkerCount && m.WreckExtraCount < kWreckExtraSlots; ++k) {
      if (body->Markers[k].Kind != kExtraWreckSmoke) continue;
      m.WreckExtras[m.WreckExtraCount++] = WreckExtra{k, {0, 0, 0, 0}, 0};
    }
  }

  // 11. Wheels: rear left, rear right, front left, front right.
  char wheelFolder[260], wheelName[64];
  if (id.RimIndex > 0) {
    Format(wheelFolder, "%s\\%s", id.RimAddOnId != 0 ? "AddOns\\3DFelgen" : "3DFelgen", id.RimName);
    Format(wheelName, "%s", id.RimName);
  } else {
    Format(wheelFolder, "%s\\%s", folder, name);
    Format(wheelName, "%s", name);
  }
  char wheelTextures[260];
  Format(wheelTextures, "%s\\Textures", wheelFolder);
  static constexpr const char* kWheelSuffix[4] = {"hl", "hr", "vl", "vr"};
  // The files are loaded rear first, while wheel indices 0 and 1 are the front: "hl" goes to slot
  // 2 and "vr" to slot 1.
  static constexpr int kWheelSlot[4] = {2, 3, 0, 1};
  for (int w = 0; w < 4; ++w) {
    const bool rear = w < 2;
    Format(path, "%s\\%s_r_%s.mox", wheelFolder, wheelName, kWheelSuffix[w]);
    m.WheelModels[kWheelSlot[w]] = rear ? LoadWheel(path, wheelTextures, p.RfBreitH, p.ReifRadH, p.FelgeH)
                                        : LoadWheel(path, wheelTextures, p.RfBreitV, p.ReifRadV, p.FelgeV);
    if (m.WheelModels[kWheelSlot[w]] < 0) DebugLog("Car \"%s\": no wheel model \"%s\"\n", name, path);
  }

  // 12. Detail slots and the driver.
  for (int32_t& d : m.DetailModels) d = -1;
  char driverTextures[260];
  Format(driverTextures, "%s\\%s\\Driver\\Textures", folder, name);
  const int32_t n = id.DriverNumber;
  // A numbered driver is loaded by a path without an ending, as PoseVariantFiles is on, and has a
  // separate head. Otherwise one fixed file of driver 00 is loaded and there is no head model.
  if (n > 0) {
    Format(path, "%s\\%s\\Driver\\%s_dr%02d", folder, name, name, n);
    PoseVariantFiles = true;
    m.DriverModel = LoadMox(path, driverTextures, false, nullptr, nullptr);
    ResetCarLoadSettings();
    Format(path, "%s\\%s\\Driver\\%s_hd%02d.mox", folder, name, name, n);
    m.DriverHeadModel = LoadMox(path, driverTextures, false, nullptr, nullptr);
    ResetCarLoadSettings();
  } else {
    Format(path, "%s\\%s\\Driver\\%s_dr%02d_1.mox", folder, name, name, 0);
    m.DriverModel = LoadMox(path, driverTextures, false, nullptr, nullptr);
    ResetCarLoadSettings();
    m.DriverHeadModel = -1;
  }

  // 13.
  SetCarSoundSlotsNone(car->Sounds);
  m.SirenPhase = 1.0f - 0.0237f * float(car->SlotIndex);
  // Stays -1 unless a trailer is created in step 14.
  id.TrailerIndex = -1;
  m.HasSirenLamps = m.HasMidAxle = m.HighHitch = m.IsMinilader = 0;

  // 14. Siren lamps, the hitch and the trailer, the middle axle.
  if (body) {
    // With several hitch extras the last one counts. The point is stored in body units, a tenth of
    // the model's, and a hitch more than 5 above the wheel mounts is a high one.
    for (int32_t k = 0; k < body->MarkerCount; ++k) {
      const MoxMarker& x = body->Markers[k];
      if (x.Kind == kExtraSirenLamp1 || x.Kind == kExtraSirenLamp2) m.HasSirenLamps = 1;
      if (x.Kind == kExtraHitch) {
        float at[3];
        ExtraPosition(body, x, at);
        for (int c = 0; c < 3; ++c) id.HitchPoint[c] = at[c] * 0.1f;
        m.HighHitch = at[1] > p.ReifYpos + 5.0f;
      }
    }
  }
  // Comes after the loop above, because the trailer is created at the hitch point found there.
  if (p.TrailerTypeName[0]) {
    const int32_t type = LoadTrailerType(p.TrailerTypeName);
    if (type >= 0) id.TrailerIndex = CreateTrailer(type, &car->Body, id.HitchPoint);
  }
  if (body) {
    for (int32_t k = 0; k < body->MarkerCount; ++k) {
      if (body->Markers[k].Kind != kExtraMidAxle) continue;
      float at[3];
      ExtraPosition(body, body->Markers[k], at);
      m.HasMidAxle = 1;
      m.MidAxleZ = at[2];
      // The first middle-axle extra decides. This count makes the record's wheel loops cover six
      // wheels.
      m.WheelCount = 6;
      break;
    }
  }

  // 15.
  DeriveSirenPhase(car);

  DebugLog("CarTotalTime: %.2f\n", double(platform::TimeGetTime() - start) * 0.001);
  return true;
}

// Expects a constructed record, as it is destroyed first. The order of the steps matters:
// parameters, then files, then the body and the values taken from them.
bool BuildCar(AutoStruct* car, int32_t slot, const RaceInfoEntry* entry, const KTB::CF_NDDataSet* data) {
  // 1. A fresh record.
  car->~AutoStruct();
  // Rebuilt in place, so the record keeps its address and nothing of the car that was here before
  // carries over.
  new (car) AutoStruct();

  // 2. Defaults before any file loads.
  CarModels& m = car->Models;
  // -1 means no model. LoadCarFiles does not touch the cockpit and arms, and LoadCockpit takes the
  // -1 as not yet loaded.
  m.BodyModel = m.CockpitModel = m.ArmsModel = m.DriverModel = m.DriverHeadModel = -1;
  for (int32_t& w : m.WheelModels) w = -1;
  for (int32_t& d : m.DetailModels) d = -1;
  SetCarSoundSlotsNone(car->Sounds);
  m.SirenPhase = 0.0f;
  m.WheelCount = 4;
  m.HasMidAxle = 0;

  // 3. and 4.
  ReadCarParams(entry, car, data);
  car->SlotIndex = slot;
  bool keepVinyl;
  // In a race without split screen only the player's car may stay without a vinyl. With split
  // screen that holds for every car while there are fewer than three, and for none from three on.
  if (!RaceInfo.SplitScreen)
    keepVinyl = slot == PlayerCarIndex;
  else
    keepVinyl = CarCount < 3;
  LoadCarFiles(car, keepVinyl, data);
  const CarParams& p = *car->Params;

  // 5. and 6.
  car->Body.Car = car;
  car->Ai.AiModule = slot >= 0 && g_CarHooks.createAiModule ? g_CarHooks.createAiModule() : nullptr;
  car->Ai.Counters[0] = car->Ai.Counters[1] = 0;
  car->Ai.States[0] = car->Ai.States[1] = 0.0f;

  // 7. The deformation history.
  DeformHistory& d = car->Deform;
  d.RearAxleZ = p.ReifZposH;
  d.FrontAxleZ = p.ReifZposV;
  d.DeformFactor = DefoCar;
  d.AmountFactor = 2.0f;
  d.Model = m.BodyModel;
  d.Parts = &car->Parts;
  d.Body = &car->Body;

  // 8. Kinds of car known by their folder.
  m.IsMinilader = strcasecmp(p.ModelFolder, "Minilader") == 0;
  m.IsDrone = m.DroneActive = strcasecmp(p.ModelFolder, "Drone") == 0;
  car->Race.TargetSlots[0] = car->Race.TargetSlots[1] = -1;
  car->Drone.Owner = car->Drone.Drone = -1;
  m.MarkerExtra = -1;
  m.SirenAllowed = strcasecmp(p.ModelFolder, "Drone") != 0 && strcasecmp(p.ModelFolder, "Panzer") != 0;

  // 9. The body.
  CarPhysic& b = car->Body;
  b.Init();
  b.friction = 0.5f;
  b.compoundId = 0;
  b.pairCentring = 1;
  // The hull has to be in place before SetMassFromShapes below works from it. It is null when no
  // hull file was found.
  b.shapes = m.CollisionHull;
  b.ownerKind = kOwnerCar;
  b.groupBits = 1;
  b.collisionMask = 127;
  if (CurrentPhysicsWorld) CurrentPhysicsWorld->AddBody(&b);
  b.SetMassFromShapes(100.0f, p.DrehImpFa);
  b.enabled = 1;
  // The body itself runs four wheels, even when a middle axle has raised Models.WheelCount to 6.
  b.wheelCount = 4;
  b.wheels = car->Wheels;

  // 10. Race and driving state.
  car->SlotIndex = slot;
  car->Race.Lap = 0;
  car->Race.Position = 1;
  car->Present = 1;
  car->Flags = 0;
  for (int i = 0; i < 3; ++i) car->Pos[i] = car->Vel[i] = car->AngVel[i] = 0.0f;
  // Indices 0, 4 and 8 are the diagonal, so the car starts unturned.
  for (int i = 0; i < 9; ++i) car->Rot[i] = (i % 4 == 0) ? 1.0f : 0.0f;
  car->Controls.SteerTarget = 0.0f;
  car->Controls.SteerAngleL = car->Controls.SteerAngleR = 0.0f;
  car->Controls.SteerAngleML = car->Controls.SteerAngleMR = 0.0f;
  car->Drive.Gear = car->Drive.PrevGear = 1;
  // Keeps the number of gears in 1 to 7: a parameter of 0 becomes 1 and 9 becomes 7.
  car->Drive.GearCount = int16_t(std::clamp(p.GearCount, 1, 7));
  car->Drive.MaxRpm = p.MaxRpm;
  car->Drive.EngineRpm = car->Drive.PrevRpm = 1000.0f;
  car->Controls.SirenMode = 0;
  car->Controls.SirenOn = 0;
  car->Race.SetBackTimer = 0.0f;
  for (PhysWheel& w : car->Wheels) {
    w.worldOrientation = IdentityQuat();
    w.onGround = 0;
  }
  car->WaterLevel = kNoWaterLevel;
  for (int i = 0; i < kCarWheelSlots; ++i) {
    car->Wear.WheelFactorA[i] = car->Wear.WheelFactorB[i] = 1.0f;
    car->Wear.WheelValue[i] = 0.0f;
    car->Wear.TyreBlown[i] = 0;
  }
  car->Wear.WreckTimer = car->Wear.WreckTimer2 = -1.0f;
  {
    const MoxModel* body = ModelAt(car->Models.BodyModel);
    // Without a body model the car is worth 0.
    car->Wear.CarValue = car->Wear.CarValueLeft = body ? body->ObjValue : 0;
  }
  InitCarExhaustFlames(car);
  car->Ai.AiGripFactor = car->Ai.Factor2 = 1.0f;
  car->Camera.DemoOffset[0] = car->Camera.DemoOffset[1] = 0.0f;
  car->Camera.DemoOffset[2] = 20.0f;
  car->DrawMark = -1;
  car->Race.RuleValues[0] = 1.0f;
  d.SparkClock = d.SparkClock2 = RaceClock;

  // 11.
  ComputeCarHandling(car, false);

  // 12. The paint colour: the rounded mean of the paint material's two colours.
  m.PaintColour = 0xFF000000u;
  if (MoxModel* body = ModelAt(m.BodyModel)) {
    for (int32_t i = 0; i < body->MaterialCount; ++i) {
      const MoxMaterial& mat = body->Materials[i];
      if (!(mat.Class[3] & 1)) continue;
      uint32_t colour = 0xFF000000u;
      for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t a = (mat.Diffuse >> shift) & 0xFF, c = (mat.Ambient >> shift) & 0xFF;
        // The added 1 rounds halves up, one channel at a time: 0x40 and 0x81 give (64 + 129 + 1) /
        // 2 = 97, or 0x61.
        colour |= ((a + c + 1) / 2) << shift;
      }
      m.PaintColour = colour;
      break;
    }
    // 13.
    for (int32_t k = 0; k < body->MarkerCount; ++k)
      if (body->Markers[k].Kind == kExtraMarker) {
        m.MarkerExtra = k;
        break;
      }
  }
  return true;
}

void LoadCockpit(AutoStruct* car) {
  CarModels& m = car->Models;
  // A second call does nothing once the cockpit is there; after a failed load the next call tries
  // again.
  if (m.CockpitModel >= 0) return;
  const char* folder = CarFolder(car);
  const char* name = car->Params->ModelFolder;
  char path[260], textures[260];
  Format(textures, "%s\\%s\\Cpit\\Textures", folder, name);
  Format(path, "%s\\%s\\Cpit\\CPIT_%s.MOX", folder, name, name);
  ColourSetRequest = car->Identity.ColourIndex;
  m.CockpitModel = LoadMox(path, textures, false, nullptr, nullptr);
  ResetCarLoadSettings();
  Format(path, "%s\\%s\\Cpit\\Arms%02d_%s.MOX", folder, name, car->Identity.DriverNumber, name);
  m.ArmsModel = LoadMox(path, textures, false, nullptr, nullptr);
  ResetCarLoadSettings();
  if (MoxModel* arms = ModelAt(m.ArmsModel)) arms->CockpitArms = 1;
}

// Looks at direct children only and at the first letter of the name, in exact case, and returns
// the first match. A node of -1 is allowed and gives -1, so FindAxleParts can chain its searches
// and test the results at the end.
int32_t FindChildNode(const MoxModel* model, int32_t node, char letter) {
  if (!model || node < 0 || node >= model->NodeCount) return -1;
  // The loader guarantees the links lie within the node table and hold no cycles.
  for (int32_t c = model->Nodes[node].FirstChild; c >= 0; c = model->Nodes[c].NextSibling)
    if (model->Nodes[c].Name[0] == letter) return c;
  return -1;
}

void DeriveSirenPhase(AutoStruct* car) {
  CarModels& m = car->Models;
  // Each slot is shifted by 0.0237, so cars do not flash in step: slot 0 has 1.0 and slot 10 has
  // 0.763.
  m.SirenPhase = m.HasSirenLamps ? 1.0f - 0.0237f * float(car->SlotIndex) : 0.0f;
}

// Finds the four wheel arms by node name: "AVL_" is record 0, "AVR_" 1, "AHL_" 2 and "AHR_" 3,
// with B under A, C and L under B, and D under C. The measures are taken from the rest transforms.
// PartCount must be set before.
void FindAxleParts(AutoStruct* car) {
  AxlePart* parts = car->Models.AxleParts;
  for (int i = 0; i < 4; ++i) parts[i].NodeA = -1;
  MoxModel* model = ModelAt(car->Models.BodyModel);
  if (car->Parts.PartCount < 2 || !model) return;

  // A node index the part states can hold.
  auto usable = [](int32_t n) { return n >= 0 && n < kPartStateSlots; };
  bool found[4] = {false, false, false, false};
  for (int32_t a = 0; a < model->NodeCount; ++a) {
    MoxNode& A = model->Nodes[a];
    if (ControlKind(A) != 5 || A.Name[0] != 'A' || A.Name[3] != '_') continue;
    int record;
    const char axle = A.Name[1], side = A.Name[2];
    if (axle == 'V' || axle == 'v')
      record = 0;
    else if (axle == 'H' || axle == 'h')
      record = 2;
    else
      continue;
    if (side == 'R' || side == 'r')
      record += 1;
    else if (side != 'L' && side != 'l')
      continue;

    const int32_t b = FindChildNode(model, a, 'B');
    const int32_t c = FindChildNode(model, b, 'C');
    const int32_t d = FindChildNode(model, c, 'D');
    const int32_t l = FindChildNode(model, b, 'L');
    if (!usable(a) || !usable(b) || !usable(c) || !usable(d) || !usable(l)) continue;
    AxlePart& r = parts[record];
    r.NodeA = int16_t(a);
    r.NodeB = int16_t(b);
    r.NodeC = int16_t(c);
    r.NodeD = int16_t(d);
    r.NodeL = int16_t(l);
    const MoxNode &B = model->Nodes[b], &C = model->Nodes[c], &D = model->Nodes[d], &L = model->Nodes[l];
    for (int k = 0; k < 3; ++k) r.PosA[k] = A.Local[12 + k];
    r.BX = B.Local[12];
    r.CY = C.Local[13];
    r.DX = D.Local[12];
    r.LY = L.Local[13];
    r.DLength = D.Floats[0];
    // A strut without a length of its own is as long as it is at rest.
    if (!(r.DLength > 0.0f)) r.DLength = std::sqrt((r.DX + r.BX) * (r.DX + r.BX) + r.CY * r.CY);
    r.AxleOffset = 0.0f;
    r.Side = (record & 1) ? 1.0f : -1.0f;
    r.SignedBZ = A.Local[12] < 0.0f ? -B.Local[14] : B.Local[14];
    model->Nodes[d].Words[3] = 5;
    car->Parts.NodeStates[d].Flags |= 2;
    // For the strut this is a length factor, not an angle; 1 is the rest length. AnimateAxleParts
    // writes the current one here.
    car->Parts.NodeStates[d].Angles[1] = 1.0f;
    model->Nodes[d].Flags |= 3;
    A.Flags |= 3;
    found[record] = true;
  }
  // All four or none: one arm missing switches the whole set off, so AnimateAxleParts can judge by
  // record 0.
  if (!(found[0] && found[1] && found[2] && found[3]))
    for (int i = 0; i < 4; ++i) parts[i].NodeA = -1;
}

// Works from the WheelTravel and steering angles in the record and only writes node states, so
// they must be up to date before the call and the nodes transformed after it.
void AnimateAxleParts(AutoStruct* car) {
  AxlePart* parts = car->Models.AxleParts;
  if (car->Parts.PartCount < 2 || parts[0].NodeA < 0) return;
  PartNodeState* states = car->Parts.NodeStates;
  for (int i = 0; i < 4; ++i) {
    const AxlePart& r = parts[i];
    if (r.NodeA < 0) continue;
    const bool rear = i >= 2;
    const float travel = car->State.WheelTravel[i];
    // The axle's mount height from the handling values (the ride-height
    // lift lowers the body's wheels, not the arms).
    const float mount = rear ? car->Handling.WheelMountH[1] : car->Handling.WheelMountV[1];
    const float h = mount + travel + std::fabs(r.LY) - r.PosA[1];
    // The height over the arm's length is the sine of its angle; the clamp keeps asin defined when
    // the wheel is out of reach. Height 5 on an arm of 10 gives 0.5, so a is -0.524.
    const float s = r.BX != 0.0f ? std::clamp(h / r.BX, -1.0f, 1.0f) : 0.0f;
    const float a = -std::asin(s);
    states[r.NodeA].Angles[2] = a;
    // The angles add up along the chain. B turns back by what A turned, so the wheel carrier stays
    // level, and C turns by a again and runs parallel to A.
    states[r.NodeB].Angles[2] = -a;
    states[r.NodeC].Angles[2] = a;
    const float reach = r.DX + r.BX;
    const float x = std::cos(a) * reach;
    const float z = r.CY - std::sin(a) * reach;
    // With z at 0 the quotient is undefined, so a quarter turn towards the sign of x is used.
    const float toward = z != 0.0f ? std::atan(x / z) : (x >= 0.0f ? 1.5707964f : -1.5707964f);
    // D hangs below C, which is already turned by a, so that much is taken off again. At rest the
    // length factor below is 1 when DLength was derived from the same measures.
    states[r.NodeD].Angles[2] = toward - a;
    states[r.NodeD].Angles[1] = std::sqrt(x * x + z * z) / r.DLength;
    // Only the front wheels steer, and each side has its own angle.
    if (!rear) states[r.NodeL].Angles[1] = i == 0 ? car->Controls.SteerAngleL : car->Controls.SteerAngleR;
  }
}

void CallOnSirenChanged(AutoStruct* car) {
  if (g_CarHooks.onSirenChanged) g_CarHooks.onSirenChanged(car);
}
