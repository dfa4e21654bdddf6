// Dents, impact damage, wear, breakable parts, wheel marks and the airborne
// alignment, on cars and meshes built in memory.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "cars/breakable_parts.h"
#include "cars/car_damage.h"
#include "cars/car_lamps.h"
#include "cars/car_record.h"
#include "cars/damage_tunables.h"
#include "cars/deform.h"
#include "cars/trailers.h"
#include "cars/wheel_effects.h"
#include "frame/random.h"
#include "physics/collision/contact.h"
#include "physics/rigid_body.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "state/scenario_records.h"
#include "state/views.h"
#include "support/deform_mesh.h"
#include "support/temp_dir.h"
#include "world/effects/glow_sprites.h"
#include "world/effects/particles.h"
#include "world/effects/pool_particles.h"
#include "world/effects/skid_marks.h"
#include "world/props.h"
#include "world/scenario_loader.h"

namespace {

constexpr int32_t kSlot = 4000;

class DamageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameSwitches.DamageOn = 1;
    ReplayRecording = 0;
    ReplayMode = 0;
    ReplayRecordClock = 0.0f;
    RaceClock = 0.0f;
    FrameTime = 0.02f;
    DamageTunables = DamageTunablesRecord{};
    saved_ = g_DamageHooks;
    g_DamageHooks = DamageHooks{};
  }
  void TearDown() override {
    GameSwitches = GameSwitchesRecord{};
    ReplayRecording = 0;
    g_DamageHooks = saved_;
  }
  DamageHooks saved_;

  static DeformHistory History(int32_t model) {
    DeformHistory h{};
    h.DeformFactor = 2.0f;
    h.AmountFactor = 2.0f;
    h.Model = model;
    h.RearAxleZ = -100.0f;
    h.FrontAxleZ = -99.0f;
    return h;
  }
  static DeformImpact Impact(float speed, Vec3 at = {0, 0, 0}) {
    return DeformImpact{at, Vec3{0, -speed, 0}, Vec3{0, -1, 0}, Vec3{0, 0, 0}};
  }
};

bool AllFinite(const testsupport::DeformMesh& m) {
  for (const MoxVertex& v : m.vertices)
    for (int k = 0; k < 3; ++k)
      if (!std::isfinite(v.Position[k]) || !std::isfinite(v.Normal[k])) return false;
  return true;
}

TEST_F(DamageTest, DentsStayBelowTheThresholdAndNearTheContact) {
  testsupport::DeformMesh mesh(kSlot, 41, 0.5f);
  DeformHistory h = History(kSlot);
  // f x |V| = 40 without scraping: nothing.
  EXPECT_EQ(DeformMeshArrays(Impact(20.0f), &h, mesh.vertices.data(), mesh.paint.data()), 0.0f);
  EXPECT_EQ(mesh.MovedCount(), 0);
  // Harder: the amount is AmountFactor x |V|; only vertices within the dent
  // radius (clamp(0.02 x 60, 4, 10) = 4) move, the one at the point too.
  EXPECT_FLOAT_EQ(DeformMeshArrays(Impact(30.0f), &h, mesh.vertices.data(), mesh.paint.data()), 60.0f);
  EXPECT_GT(mesh.MovedCount(), 0);
  EXPECT_TRUE(AllFinite(mesh));
  for (int i = 0; i < mesh.model->VertexCount; ++i) {
    const MoxVertexCopy& rest = mesh.model->VertexCopy[size_t(i)];
    const float e = std::hypot(rest.Position[0], rest.Position[2]);
    if (e >= 4.0f) {
      EXPECT_EQ(mesh.vertices[size_t(i)].Position[1], 0.0f) << "vertex " << i << " far from the dent";
    }
    // No vertex is pushed farther than the limit from its rest place.
    EXPECT_LE(std::fabs(mesh.vertices[size_t(i)].Position[1]),
              (std::sqrt(2.0f) * 0.6f + 0.4f) * 1.5f + 1e-4f);
  }
  FreeDeformHistory(&h);
}

TEST_F(DamageTest, DamageOffReturnsTheAmountButKeepsTheMesh) {
  testsupport::DeformMesh mesh(kSlot, 21, 0.5f);
  DeformHistory h = History(kSlot);
  GameSwitches.DamageOn = 0;
  EXPECT_FLOAT_EQ(DeformMeshArrays(Impact(50.0f), &h, mesh.vertices.data(), mesh.paint.data()), 100.0f);
  EXPECT_EQ(mesh.MovedCount(), 0);
}

TEST_F(DamageTest, HistoryRestoresEveryRecordedTime) {
  testsupport::DeformMesh mesh(kSlot, 41, 0.5f, 2);
  DeformHistory h = History(kSlot);
  ReplayRecording = 1;
  auto positions = [&] {
    std::vector<float> p;
    for (const MoxVertex& v : mesh.vertices) p.insert(p.end(), v.Position, v.Position + 3);
    return p;
  };
  ReplayRecordClock = 1.0f;
  DeformMeshArrays(Impact(30.0f, {-5, 0, 0}), &h, mesh.vertices.data(), mesh.paint.data());
  DeformMeshArrays(Impact(30.0f, {5, 0, 0}), &h, mesh.vertices.data(), mesh.paint.data());
  ASSERT_EQ(h.Head, h.Tail) << "impacts at one time make one node";
  const std::vector<float> at1 = positions();
  ReplayRecordClock = 2.0f;
  DeformMeshArrays(Impact(35.0f, {0, 0, 5}), &h, mesh.vertices.data(), mesh.paint.data());
  const std::vector<float> at2 = positions();
  ASSERT_NE(at1, at2);
  // The cheaper store keeps only the changed vertices.
  EXPECT_LT(h.Tail->Indices.size(), size_t(mesh.model->VertexCount));

  RestoreTimeArrays(&h, 0.5f, mesh.vertices.data(), mesh.paint.data());
  EXPECT_EQ(mesh.MovedCount(), 0) << "before the first node the mesh is whole";
  RestoreTimeArrays(&h, 1.5f, mesh.vertices.data(), mesh.paint.data());
  EXPECT_EQ(positions(), at1);
  RestoreTimeArrays(&h, 9.0f, mesh.vertices.data(), mesh.paint.data());
  EXPECT_EQ(positions(), at2);
  // Trimming folds the old node into the next: time 2 is still whole.
  TrimDeformHistory(&h, 2.0f);
  EXPECT_EQ(h.Head, h.Tail);
  RestoreTimeArrays(&h, 0.0f, mesh.vertices.data(), mesh.paint.data());
  RestoreTimeArrays(&h, 2.0f, mesh.vertices.data(), mesh.paint.data());
  EXPECT_EQ(positions(), at2);
  // A repair marks the mesh whole from then on, on the recording's time
  // line (the playback clock is left somewhere else).
  ReplayRecordClock = 3.0f;
  ReplayTime = 0.5f;
  RestoreMeshArrays(&h, false, mesh.vertices.data(), mesh.paint.data());
  EXPECT_EQ(mesh.MovedCount(), 0);
  ASSERT_NE(h.Tail, h.Head);
  EXPECT_FALSE(h.Tail->HasVertices);
  RestoreTimeArrays(&h, 2.5f, mesh.vertices.data(), mesh.paint.data());
  EXPECT_EQ(positions(), at2);
  RestoreTimeArrays(&h, 3.5f, mesh.vertices.data(), mesh.paint.data());
  EXPECT_EQ(mesh.MovedCount(), 0);
  RestoreMeshArrays(&h, true, mesh.vertices.data(), mesh.paint.data());
  EXPECT_EQ(h.Head, nullptr);
}

// A car record with a body that can be hit.
struct TestCar {
  std::unique_ptr<AutoStruct> car = std::make_unique<AutoStruct>();
  TestCar() {
    car->Body.mass = 1000.0f;
    car->Body.invMass = 0.001f;
    car->Body.ownerKind = kOwnerCar;
    car->Models.WheelCount = 4;
    for (int32_t& m : car->Models.WheelModels) m = -1;
    car->Models.BodyModel = -1;
    car->Deform.Model = -1;
    car->Deform.DeformFactor = 2.0f;
    car->Deform.AmountFactor = 2.0f;
    car->Wear.WreckTimer = -1.0f;
  }
};

TEST_F(DamageTest, DamageOffStillSumsAndDetachesWheels) {
  testsupport::DeformMesh mesh(kSlot, 5, 1.0f);
  TestCar t;
  AutoStruct& car = *t.car;
  car.Deform.Model = kSlot;
  GameSwitches.DamageOn = 0;
  const int32_t props = PropPool.inUseCount;
  // Straight up from below at 400: every wheel's push is 0.36 x 400 = 144.
  DamageFromDeformation(DeformImpact{{0, 0, 0}, {0, 400, 0}, {0, 1, 0}, {0, 0, 0}}, &car);
  EXPECT_GT(car.Contacts.ImpactDamageSum, 0.0f);
  EXPECT_FLOAT_EQ(car.Contacts.LargestDeformation, 800.0f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(car.Wear.WheelDetached[i], 1) << i;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(car.Wear.Components[i].Value, 0.0f);
  // Without wheel models nothing is thrown (no model slot -1 debris).
  EXPECT_EQ(PropPool.inUseCount, props);
}

TEST_F(DamageTest, WheelsStayOnComputerCarsAndWithTheScriptFlag) {
  for (int variant = 0; variant < 2; ++variant) {
    TestCar t;
    if (variant == 0) t.car->Flags |= CF_Computer;
    if (variant == 1) t.car->Script.NoWheelDetach = 1;
    DamageFromDeformation(DeformImpact{{0, 0, 0}, {0, 400, 0}, {0, 1, 0}, {0, 0, 0}}, t.car.get());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(t.car->Wear.WheelDetached[i], 0);
  }
}

TEST_F(DamageTest, FlipContactTurnsTheReportAround) {
  ContactReport r{};
  r.point = {1, 2, 3};
  r.impulse = {1, 0, 0};
  r.velocityChange = {0, 2, 0};
  r.normal = {0, 0, 1};
  r.approachVelocity = {4, 0, 0};
  FlipContact(&r);
  EXPECT_EQ(r.impulse.x, -1.0f);
  EXPECT_EQ(r.velocityChange.y, -2.0f);
  EXPECT_EQ(r.normal.z, -1.0f);
  EXPECT_EQ(r.approachVelocity.x, -4.0f);
  EXPECT_EQ(r.point.y, 2.0f);
}

TEST_F(DamageTest, WearOfACarWithoutGearsOrMassStaysFinite) {
  TestCar t;
  AutoStruct& car = *t.car;
  car.Drive.GearCount = 0;
  car.Drive.EngineRpm = 9000.0f;
  car.Controls.Brake = 1.0f;
  car.State.Speed = 30.0f;
  RaceClock = 20.0f;
  for (int i = 0; i < 50; ++i) UpdateCarWear(&car);
  EXPECT_TRUE(std::isfinite(car.Wear.BrakeTemp));
  for (const WearRecord& w : car.Wear.Components) EXPECT_TRUE(std::isfinite(w.Value));
  // An untouched, unworn car has no damage.
  TestCar fresh;
  UpdateCarWear(fresh.car.get());
  EXPECT_EQ(fresh.car->Race.Damage, 0.0f);
}

TEST_F(DamageTest, GearsBreakUntilOneIsLeft) {
  TestCar t;
  AutoStruct& car = *t.car;
  car.Drive.GearCount = 3;
  car.Drive.Gear = 1;
  for (int step = 0; step < 20; ++step) {
    car.Wear.Components[kWearGearbox].Value = 100.0f;
    car.Wear.Components[kWearGearbox].Previous = 100.0f;
    UpdateCarWear(&car);
  }
  EXPECT_EQ(car.Wear.BrokenGears, 2);
  EXPECT_EQ(car.Drive.GearBlocked[1], 0) << "the engaged gear never breaks";
  EXPECT_EQ(car.Drive.GearBlocked[2] + car.Drive.GearBlocked[3], 2);
}

TEST_F(DamageTest, AComponentGainsAtMostThirtyPerHalfSecond) {
  TestCar t;
  AutoStruct& car = *t.car;
  static int rewinds;
  rewinds = 0;
  g_DamageHooks.requestAutoRewind = [](float, float) { ++rewinds; };
  car.Wear.Components[kWearHull].Value = 50.0f;
  UpdateCarWear(&car);
  EXPECT_FLOAT_EQ(car.Wear.Components[kWearHull].Value, 30.0f);
  EXPECT_EQ(rewinds, 1);
}

TEST_F(DamageTest, WreckHappensOnceAndRepairUndoesIt) {
  TestCar t;
  AutoStruct& car = *t.car;
  car.Racing = 1;
  WreckCar(&car);
  EXPECT_EQ(car.Race.WreckKind, 3) << "the race rules take the wreck from here";
  EXPECT_FLOAT_EQ(car.Wear.WreckTimer, 8.0f - FrameTime);
  car.Race.WreckKind = 0;
  car.Wrecked = 1;
  WreckCar(&car);  // only smokes now
  EXPECT_EQ(car.Race.WreckKind, 0);
  EXPECT_FLOAT_EQ(car.Wear.WreckTimer, 8.0f - 2.0f * FrameTime);
  car.Wear.Components[kWearEngine].Value = 100.0f;
  RepairCar(&car);
  EXPECT_EQ(car.Wrecked, 0);
  EXPECT_EQ(car.Wear.WreckTimer, -1.0f);
  EXPECT_EQ(car.Wear.Components[kWearEngine].Value, 0.0f);
}

TEST_F(DamageTest, DamageFileKeysAndDefaults) {
  testsupport::TempDir dir;
  testsupport::ScopedCurrentDir cwd(dir.path());
  dir.Write("damage", "");
  LoadDamageTunables();
  EXPECT_FLOAT_EQ(DamageTunables.TempCool, 0.04f);
  EXPECT_FLOAT_EQ(DamageTunables.TireDistFactor, 0.1f / 300.0f);
  dir.Write("damage", "\"DAM_TEMP_COOL\" 0.5\r\nDAM_TIRE_DIST 600\r\ndam_crash_hull 9\r\nDAM_CRASH_GEAR\r\n");
  LoadDamageTunables();
  EXPECT_FLOAT_EQ(DamageTunables.TempCool, 0.5f);
  EXPECT_FLOAT_EQ(DamageTunables.TireDistFactor, 0.1f / 600.0f);
  EXPECT_FLOAT_EQ(DamageTunables.CrashHull, 0.3f) << "keys are case-sensitive";
  EXPECT_FLOAT_EQ(DamageTunables.CrashGear, 0.25f) << "a key without value is skipped";
}

// The parts are the model's nodes: 2 to 64 of them, however many material
// groups the model draws.
TEST_F(DamageTest, BreakablePartsNeedTwoToSixtyFourNodes) {
  struct Case {
    int nodes, groups, parts;
  };
  for (const Case& c : {Case{1, 5, 0}, Case{65, 5, 0}, Case{3, 100, 3}, Case{64, 1, 64}}) {
    MoxModel m;
    m.NodeCount = c.nodes;
    m.Nodes = std::make_unique<MoxNode[]>(size_t(c.nodes));
    m.GroupCount = c.groups;
    PartStateBlock b{};
    InitBreakableParts(&m, &b);
    EXPECT_EQ(b.PartCount, c.parts) << c.nodes << " nodes, " << c.groups << " groups";
    if (c.parts == 0) UpdateBreakableParts(&b, 0.02f, 105.0f, kNoWaterLevel);  // does nothing
  }
}

TEST_F(DamageTest, AKickTakesNinetyNineOffTheLoosening) {
  testsupport::DeformMesh mesh(kSlot, 3, 1.0f);
  MoxModel& m = *mesh.model;
  // The body and a hinged door that never comes off.
  mesh.AddPart(1, 2, 1.0f);
  PartStateBlock b{};
  b.Model = kSlot;
  InitBreakableParts(&m, &b);
  ASSERT_EQ(b.PartCount, 2);
  b.PartStates[1].Loosening = 100.0f;
  UpdateBreakableParts(&b, 0.02f, 0.0f, kNoWaterLevel);
  EXPECT_FLOAT_EQ(b.PartStates[1].Loosening, 100.0f) << "the first update only settles";
  UpdateBreakableParts(&b, 0.02f, 0.0f, kNoWaterLevel);
  EXPECT_FLOAT_EQ(b.PartStates[1].Loosening, 1.0f);
  EXPECT_EQ(b.PartStates[1].State, 1) << "loose, and kept by its flag";
}

class SlipMarkTest : public DamageTest {
 protected:
  void SetUp() override {
    DamageTest::SetUp();
    SurfaceMaterialCount = 1;
    SurfaceMaterials[0] = SurfaceMaterial{};
    SurfaceMaterials[0].flagBits = 1;  // hard
    car_ = std::make_unique<AutoStruct>();
    AutoStruct& c = *car_;
    c.Models.WheelCount = 1;
    for (int32_t& m : c.Models.WheelModels) m = -1;
    c.Rot[0] = c.Rot[4] = c.Rot[8] = 1.0f;
    c.State.Ground[0].onGround = 1;
    c.State.Ground[0].normal[1] = 1.0f;
    c.State.WheelState[0] = 2;
  }
  void TearDown() override {
    SurfaceMaterialCount = 0;
    AtmosphereMode = 0;
    DamageTest::TearDown();
  }
  std::unique_ptr<AutoStruct> car_;
};

TEST_F(SlipMarkTest, SkidStrengthDecidesTheMarkAndTheSmoke) {
  AutoStruct& c = *car_;
  c.State.WheelSkid[0] = 0.5f;
  UpdateWheelSlipMarks(&c);
  EXPECT_EQ(c.Effects.SkidRecords[0].State, kSkidNone);
  c.State.WheelSkid[0] = 0.8f;
  UpdateWheelSlipMarks(&c);
  c.State.WheelPos[0][2] = 0.5f;
  UpdateWheelSlipMarks(&c);
  ASSERT_EQ(c.Effects.SkidRecords[0].State, kSkidOpen);
  const uint32_t alpha = c.Effects.SkidRecords[0].Open.Corners[2].Colour >> 24;
  EXPECT_EQ(alpha, uint32_t(0.66664f * 255.0f));
  // The smoke timer rises one frame time per step: past 1 after a second.
  EXPECT_LT(c.Effects.WheelFx[0].SmokeTimer, 1.0f);
  for (int i = 0; i < 50; ++i) UpdateWheelSlipMarks(&c);
  EXPECT_GT(c.Effects.WheelFx[0].SmokeTimer, 1.0f);
  EXPECT_GT(c.Wear.Components[5].Value, 0.0f) << "a smoking tyre wears";
}

// The airborne alignment on car 0 of the array.
// A mark is laid in pieces: a straight one every 8 units or so, a curve
// sooner; leaving the marking ground ends it with a transparent edge.
TEST_F(SlipMarkTest, MarksArePiecedAlongTheWayAndEndTransparent) {
  AutoStruct& c = *car_;
  c.State.WheelSkid[0] = 0.8f;
  struct Case {
    float turnPerStep;  // radians the wheel's path bends each 0.5-unit step
    int steps;
    int segments;   // committed on the way
    float longest;  // at most, units
  } cases[] = {{0.0f, 40, 2, 8.5f}, {0.08f, 40, 9, 4.0f}};
  for (const Case& k : cases) {
    ResetSkidMarksAndSprites();
    c.Effects.SkidRecords[0] = TyreSkidRecord{};
    c.State.Ground[0].onGround = 1;
    float x = 0.0f, z = 0.0f, heading = 0.0f;
    for (int i = 0; i < k.steps; ++i) {
      c.State.WheelPos[0][0] = x;
      c.State.WheelPos[0][2] = z;
      UpdateWheelSlipMarks(&c);
      heading += k.turnPerStep;
      x += 0.5f * std::sin(heading);
      z += 0.5f * std::cos(heading);
    }
    EXPECT_EQ(SkidMarkRing.Count, k.segments) << k.turnPerStep;
    for (int i = 0; i < SkidMarkRing.Count; ++i) {
      const SkidMarkSegment& g = SkidMarkRing.Segments[i];
      const float* a = g.Corners[0].Position;
      const float* b = g.Corners[3].Position;  // the same side at the far end
      EXPECT_LE(std::hypot(b[0] - a[0], b[2] - a[2]), k.longest) << k.turnPerStep << " " << i;
    }
  }
  // Off the marking ground: the open piece is committed, fading out.
  ResetSkidMarksAndSprites();
  c.Effects.SkidRecords[0] = TyreSkidRecord{};
  c.State.Ground[0].onGround = 1;
  for (int i = 0; i < 3; ++i) {
    c.State.WheelPos[0][2] = 0.5f * float(i);
    UpdateWheelSlipMarks(&c);
  }
  ASSERT_EQ(c.Effects.SkidRecords[0].State, kSkidOpen);
  c.State.Ground[0].onGround = 0;
  UpdateWheelSlipMarks(&c);
  ASSERT_EQ(SkidMarkRing.Count, 1);
  const SkidMarkSegment& last = SkidMarkRing.Segments[0];
  EXPECT_EQ(last.Corners[2].Colour >> 24, 0u);
  EXPECT_EQ(last.Corners[3].Colour >> 24, 0u);
  EXPECT_GT(last.Corners[0].Colour >> 24, 0u);
  EXPECT_EQ(c.Effects.SkidRecords[0].State, kSkidNone);
  ResetSkidMarksAndSprites();
}

// A dust scenario (class 3): no marks at all, and grey dust with the
// factor 1 where a wheel leaves the track's zone on hard ground, not from
// the front wheels under the hood or cockpit camera.
TEST_F(SlipMarkTest, ADustScenarioLaysNoMarksAndDustsOffTheTrack) {
  AtmosphereMode = 3;
  AutoStruct& c = *car_;
  c.State.WheelSkid[0] = 0.8f;
  for (int i = 0; i < 3; ++i) {
    c.State.WheelPos[0][2] = float(i);
    UpdateWheelSlipMarks(&c);
  }
  EXPECT_EQ(c.Effects.SkidRecords[0].State, kSkidNone);

  c.SlotIndex = 0;
  RaceInfo.ControlPlayer[0] = 0;
  c.Models.WheelCount = 3;
  c.Handling.TyreRadiusV = c.Handling.TyreRadiusH = 7.0f;
  for (int i = 0; i < 3; ++i) {
    c.State.Ground[i].onGround = 1;
    c.State.Ground[i].materialFactor = 0.0f;  // no dust of its own
    c.State.Ground[i].shadedColour = 0x406020;
    c.State.WheelForwardVel[i] = 20.0f;
    c.State.WheelSpinRate[i] = 30.0f;
    c.Wheels[i].worldRotation = Mat3{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  }
  struct Case {
    bool onTrack;
    uint16_t flags;
    int32_t camera;
    int wheels;  // that throw dust
  } cases[] = {{false, 1, 1, 3}, {true, 1, 1, 0}, {false, 2, 1, 0}, {false, 1, 0, 1}, {false, 1, 3, 1}};
  for (const Case& k : cases) {
    ClearParticles(true);
    for (CarWheelFx& fx : c.Effects.WheelFx) fx = CarWheelFx{};
    c.Track.OnRoad = k.onTrack;
    SurfaceMaterials[0].flagBits = k.flags;
    CameraViewMode[0] = k.camera;
    UpdateWheelSurfaceEffects(&c);
    EXPECT_EQ(ParticleTable.spawnTotal, k.wheels) << k.onTrack << " " << k.flags << " " << k.camera;
    for (const Particle& p : ParticleTable.slots)
      if (p.kind != kParticleFree) {
        EXPECT_EQ(p.colour, 0x909090u);
      }
  }
  // Outside the dust scenario the ground's own factor decides: none here.
  AtmosphereMode = 0;
  ClearParticles(true);
  UpdateWheelSurfaceEffects(&c);
  EXPECT_EQ(ParticleTable.spawnTotal, 0);
  CameraViewMode[0] = 1;
  ClearParticles(true);
}

// However fast a wheel slides, one step throws at most the cap of dust puffs
// and of spray drops from it, and the marks it skipped are dropped.
TEST_F(SlipMarkTest, EmissionPerWheelAndStepIsCapped) {
  AutoStruct& c = *car_;
  c.State.Ground[0].materialFactor = 100.0f;
  c.State.WheelSideVel[0] = 1000.0f;
  c.Wheels[0].worldRotation = Mat3{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  SurfaceMaterials[0].surfaceClass = 2;  // spray as well
  ClearParticles(true);
  FrameTime = 0.1f;
  // The draws of the shared generator count the drops (the pool itself
  // takes none without a device): five per puff and two in the particle's
  // spawn, seven per drop and one in the pool's spawn.
  auto draws = [](uint32_t from) {
    int n = 0;
    for (uint32_t s = from; s != g_RandomState.load() && n < 100000; ++n) s *= 52137u;
    return n;
  };
  for (int step = 1; step <= 2; ++step) {
    const uint32_t before = g_RandomState.load();
    UpdateWheelSurfaceEffects(&c);
    EXPECT_EQ(ParticleTable.spawnTotal, step * kMaxWheelEmissionsPerStep);
    EXPECT_EQ(draws(before), kMaxWheelEmissionsPerStep * (5 + 2 + 7 + 1));
    EXPECT_GE(c.Effects.WheelFx[0].DustNext, c.Effects.WheelFx[0].DustTravel);
    EXPECT_GE(c.Effects.WheelFx[0].SprayNext, c.Effects.WheelFx[0].SprayTravel);
  }
  ClearParticles(true);
}

class AirborneTest : public DamageTest {
 protected:
  void SetUp() override {
    DamageTest::SetUp();
    CarCount = 1;
    AutoStruct& c = CarArray[0];
    c.Racing = 1;
    c.Body.touchingPairs = 0;
    c.Body.angularVelocity = {0, 0, 0};
    c.Body.orientation = Quat{0, 0, 0, 1};
    c.Body.rotation = IdentityMat3();
  }
  void TearDown() override {
    CarArray[0].Racing = 0;
    CarArray[0].Body.linearVelocity = CarArray[0].Body.angularVelocity = Vec3{0, 0, 0};
    CarCount = 0;
    DamageTest::TearDown();
  }
};

TEST_F(AirborneTest, SpinFollowsTheFlightDirection) {
  AutoStruct& c = CarArray[0];
  // Exactly speed 10: untouched.
  c.Body.linearVelocity = {0, 6, 8};
  AlignAirborneCars();
  EXPECT_EQ(LengthSq(c.Body.angularVelocity), 0.0f);
  // 50 degrees nose-down of the flight at full strength: the change is the
  // capped pi x dt times 0.67.
  const float a = 50.0f * 3.14159265f / 180.0f;
  c.Body.linearVelocity = {0, -30.0f * std::sin(a), 30.0f * std::cos(a)};
  AlignAirborneCars();
  EXPECT_NEAR(Length(c.Body.angularVelocity), 3.14159265f * FrameTime * 0.6667f, 1e-3f);
  {
    // Turned by the physics step's rule, the nose comes closer to the flight.
    const Vec3 d = NormalizeSafe(c.Body.linearVelocity);
    const Quat q =
        QuatMulNormalized(c.Body.orientation, QuatFromRotationVector(c.Body.angularVelocity * 0.1f));
    const Mat3 r = RotationFromQuat(q);
    EXPECT_GT(Dot(Row(r, 2), d), Dot(Row(c.Body.rotation, 2), d));
  }
  // Touching something: left alone.
  c.Body.angularVelocity = {0, 0, 0};
  c.Body.touchingPairs = 1;
  AlignAirborneCars();
  EXPECT_EQ(LengthSq(c.Body.angularVelocity), 0.0f);
}

}  // namespace

namespace {

class LampTest : public DamageTest {
 protected:
  void SetUp() override {
    DamageTest::SetUp();
    CarCount = 1;
    CarArray[0].Present = 1;
    CarArray[0].Lamps = CarLamps{};
  }
  void TearDown() override {
    CarArray[0].Present = 0;
    CarArray[0].Lamps = CarLamps{};
    CarArray[0].Controls.BrakeLightLevel = 0.0f;
    CarArray[0].Race.BrakeHoldTime = 0.0f;
    CarCount = 0;
    DamageTest::TearDown();
  }
};

TEST_F(LampTest, IndicatorIsDarkHalfASecondThenLitHalfASecond) {
  AutoStruct& c = CarArray[0];
  c.Lamps.IndicatorSwitch = 1;
  FrameTime = 0.125f;
  std::vector<int> lit;
  for (int i = 0; i < 16; ++i) {
    UpdateCarLampStates();
    lit.push_back((c.Lamps.LampState & kLampIndicator1) != 0);
  }
  // Clock 0.125 .. 2.0: lit while its fraction is above 0.5.
  const std::vector<int> want = {0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0};
  EXPECT_EQ(lit, want);
  c.Lamps.IndicatorSwitch = 0;
  UpdateCarLampStates();
  EXPECT_EQ(c.Lamps.IndicatorTime, 0.0f);
}

TEST_F(LampTest, BrakeHoldLightsTheBrakeLightsAtStandstill) {
  AutoStruct& c = CarArray[0];
  c.Race.BrakeHoldTime = 1.0f;
  FrameTime = 0.05f;
  UpdateBrakeLights();
  UpdateCarLampStates();
  EXPECT_FLOAT_EQ(c.Controls.BrakeLightLevel, 0.5f);
  EXPECT_TRUE(c.Lamps.LampState & kLampBrake);
}

TEST_F(LampTest, NitroFlameFlickersAndOnlyTheFirstReachesTheLampWord) {
  AutoStruct& c = CarArray[0];
  c.Lamps.FlameCount = 2;
  c.Lamps.Flames[0] = CarExhaustFlame{0, 0, 0, 0, 0, 0};
  c.Lamps.Flames[1] = CarExhaustFlame{1, 0, 0, 0, 0, 0};
  c.Lamps.Flames[1].ShiftLevel = 1.0f;
  c.Controls.NitroActive = 1;
  FrameTime = 0.05f;
  for (int i = 0; i < 200; ++i) {
    UpdateCarExhaustFlames();
    if (i > 20) {
      EXPECT_GE(c.Lamps.Flames[0].NitroLevel, 0.75f);
      EXPECT_LE(c.Lamps.Flames[0].NitroLevel, 1.0f);
    }
  }
  EXPECT_GT(c.Lamps.Flames[0].NitroTarget, 0.0f) << "the flicker never settles";
  EXPECT_EQ((c.Lamps.LampState >> 6) & 31, 0) << "record 1's shift flame stays out of the word";
  EXPECT_GE((c.Lamps.LampState >> 11) & 31, 23);
  c.Controls.NitroActive = 0;
  for (int i = 0; i < 20; ++i) UpdateCarExhaustFlames();
  EXPECT_EQ(c.Lamps.Flames[0].NitroLevel, 0.0f);
}

// A downshift at 75 % of the rev limit: the shift flame rises to 0.75 at 8
// a second and falls back at 16 a second, in the lamp word as it goes; the
// next flame waits for the next downshift.
TEST_F(LampTest, TheShiftFlameRisesAtEightAndFallsAtSixteenPerSecond) {
  AutoStruct& c = CarArray[0];
  c.Lamps.FlameCount = 1;
  c.Lamps.Flames[0] = CarExhaustFlame{0, 0, 0, 0, 0, 0};
  c.Drive.RevLimit = 6000.0f;
  c.Drive.EngineRpm = 4500.0f;
  c.Drive.ShiftTimer = 0.3f;
  FrameTime = 0.025f;
  const float want[] = {0.2f, 0.4f, 0.6f, 0.75f, 0.35f, 0.0f, 0.0f};
  for (const float level : want) {
    UpdateCarExhaustFlames();
    EXPECT_NEAR(c.Lamps.Flames[0].ShiftLevel, level, 1e-5f);
    EXPECT_EQ((c.Lamps.LampState >> 6) & 31, uint32_t(std::floor(level * 31.0f + 0.5f)));
  }
  EXPECT_EQ(c.Lamps.Flames[0].ShiftTarget, 0.0f);
  EXPECT_EQ(c.Lamps.Flames[0].ShiftArmed, 1) << "armed until the shift is over";
  c.Drive.ShiftTimer = 0.0f;
  UpdateCarExhaustFlames();
  EXPECT_EQ(c.Lamps.Flames[0].ShiftArmed, 0);
  c.Drive.RevLimit = c.Drive.EngineRpm = c.Drive.ShiftTimer = 0.0f;
}

}  // namespace

namespace {

// A body (and a trailer) carrying light markers on node 0, facing +z.
class FlareTest : public LampTest {
 protected:
  void SetUp() override {
    LampTest::SetUp();
    ResetGlowSprites();
    AutoStruct& c = CarArray[0];
    c.Models.BodyModel = kSlot;
    c.Identity.TrailerIndex = -1;
    c.Race.Damage = 0.0f;
    for (int k = 0; k < 9; ++k) c.Rot[k] = k % 4 == 0 ? 1.0f : 0.0f;
    c.Pos[0] = c.Pos[1] = c.Pos[2] = 0.0f;
    c.Parts = PartStateBlock{};
  }
  void TearDown() override {
    ResetGlowSprites();
    AutoStruct& c = CarArray[0];
    c.Models.BodyModel = -1;
    c.Identity.TrailerIndex = -1;
    c.Controls.SirenOn = c.Controls.SirenMode = 0;
    c.Models.SirenPhase = 0.0f;
    TrailerArray[0].Free = 1;
    TrailerArray[0].TowingBody = nullptr;
    TrailerArray[0].CouplingActive = 0;
    TrailerTypeArray[0].Model = -1;
    LampTest::TearDown();
  }
  static void Light(MoxMarker& m, uint32_t kind, float size1, float size2, uint32_t colour, float z) {
    m.Kind = kind;
    m.Size = size1;
    m.Phase = size2;
    m.Duty = 0.5f;
    m.Colour = colour;
    m.Enable = 1;
    for (int k = 0; k < 16; ++k) m.Matrix[k] = k % 5 == 0 ? 1.0f : 0.0f;
    m.Matrix[14] = m.Position[2] = z;
    m.Position[0] = m.Position[1] = 0.0f;
  }
  // The sprites of draw list `list`, in order.
  static std::vector<GlowSprite> Sprites(int list) {
    std::vector<GlowSprite> out;
    for (int i = GlowSpriteLists[list].Head; i >= 0; i = GlowSprites[i].Next) out.push_back(GlowSprites[i]);
    return out;
  }
};

TEST_F(FlareTest, LightsFollowTheLampWordAndTheBrakeLevel) {
  testsupport::DeformMesh body(kSlot, 2, 1.0f, 3);
  Light(body.model->Markers[0], 3, 0.0f, 4.0f, 0x80FF0000, -10);  // brake light fading in by alpha
  Light(body.model->Markers[1], 4, 2.0f, 0.0f, 0xFFFFFFFF, -10);  // reverse
  Light(body.model->Markers[2], 2, 5.0f, 9.0f, 0xFFFFFFE0, 10);   // headlight, bigger when flashing
  AutoStruct& c = CarArray[0];
  struct Case {
    float brake;
    uint16_t lamps;
    std::vector<std::pair<float, uint32_t>> sprites;  // size and colour, in marker order
  } cases[] = {
      {0.0f, 0, {{5.0f, 0xFFFFFFE0}}},
      {0.5f, 0, {{4.0f, 0x40FF0000}, {5.0f, 0xFFFFFFE0}}},
      {1.0f, kLampReverse | kLampFlash, {{4.0f, 0x80FF0000}, {2.0f, 0xFFFFFFFF}, {9.0f, 0xFFFFFFE0}}},
  };
  for (const Case& k : cases) {
    ResetGlowSprites();
    c.Controls.BrakeLightLevel = k.brake;
    c.Lamps.LampState = k.lamps;
    DrawCarLightFlares();
    const std::vector<GlowSprite> got = Sprites(2);
    ASSERT_EQ(got.size(), k.sprites.size()) << k.brake;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_FLOAT_EQ(got[i].Size, k.sprites[i].first) << k.brake << " " << i;
      EXPECT_EQ(got[i].Colour, k.sprites[i].second) << k.brake << " " << i;
      EXPECT_EQ(got[i].Kind, 0) << "the car's index";
    }
  }
  // A second car's sprites carry its own index (the view draws a car's
  // sprites only where that car is drawn).
  AutoStruct& d = CarArray[1];
  d.Present = 1;
  d.Models.BodyModel = kSlot;
  d.Identity.TrailerIndex = -1;
  d.Parts = PartStateBlock{};
  d.Lamps = CarLamps{};
  for (int k = 0; k < 9; ++k) d.Rot[k] = k % 4 == 0 ? 1.0f : 0.0f;
  CarCount = 2;
  ResetGlowSprites();
  DrawCarLightFlares();
  CarCount = 1;
  d.Present = 0;
  d.Models.BodyModel = -1;
  std::vector<int> kinds;
  for (const GlowSprite& g : Sprites(2)) kinds.push_back(g.Kind);
  EXPECT_EQ(kinds, (std::vector<int>{0, 0, 0, 1}));  // car 0's three, car 1's headlight
  // A part that has come off takes its lights with it.
  ResetGlowSprites();
  c.Parts.DetachWords[0] = -1;
  DrawCarLightFlares();
  EXPECT_EQ(GlowSpriteListLength(2), 0);
}

TEST_F(FlareTest, TheCoupledTrailerShowsTheCarsLampsButKeepsNoSiren) {
  testsupport::DeformMesh body(kSlot, 2, 1.0f, 1);
  Light(body.model->Markers[0], 2, 5.0f, 5.0f, 0xFFFFFFE0, 10);
  testsupport::DeformMesh trailerModel(kSlot + 1, 2, 1.0f, 2);
  Light(trailerModel.model->Markers[0], 3, 0.0f, 3.0f, 0xFFFF0000, -20);
  Light(trailerModel.model->Markers[1], 8, 1.0f, 0.0f, 0xFF0000FF, -20);  // a siren flash on the trailer
  AutoStruct& c = CarArray[0];
  TrailerTypeArray[0].Model = kSlot + 1;
  Haenger& t = TrailerArray[0];
  t.Free = 0;
  t.Type = 0;
  t.TowingBody = &c.Body;
  t.Parts = PartStateBlock{};
  t.Body.position = Vec3{0.0f, 0.0f, -8.0f};  // body units
  for (int k = 0; k < 9; ++k) t.Body.rotation.m[k] = k % 4 == 0 ? 1.0f : 0.0f;
  c.Identity.TrailerIndex = 0;
  c.Controls.BrakeLightLevel = 1.0f;
  c.Controls.SirenOn = 1;
  c.Models.SirenPhase = 0.2f;
  FrameTime = 0.5f;
  for (uint8_t coupled : {0, 1}) {
    ResetGlowSprites();
    t.CouplingActive = coupled;
    DrawCarLightFlares();
    const std::vector<GlowSprite> got = Sprites(2);
    ASSERT_EQ(got.size(), coupled ? 2u : 1u);
    if (!coupled) continue;
    EXPECT_EQ(got[1].Colour, 0xFFFF0000u) << "the trailer's brake light, lit by the car's level";
    EXPECT_FLOAT_EQ(got[1].Position[2], -100.0f) << "placed by the trailer's body (x 10)";
  }
  // The trailer's siren light does not keep the car's siren: the car has
  // none, so the siren sank in pitch and is off.
  EXPECT_EQ(c.Controls.SirenOn, 0);
  EXPECT_EQ(c.Models.SirenPhase, 0.0f);
}

}  // namespace
