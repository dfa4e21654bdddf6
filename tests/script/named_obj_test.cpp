// The class NamedObj and Engine.AddObjects / ClearObjects as a mission script
// uses them on a level with a named door and a named (kickable) crate.

#include <lauxlib.h>
#include <lua.h>

#include <cmath>
#include <string>

#include "../world/props_fixture.h"
#include "script/named_obj.h"
#include "script/script_world.h"
#include "state/dyn_props.h"
#include "support/temp_dir.h"
#include "world/effects/explosions.h"
#include "world/named_objects.h"
#include "writers/dyn_writer.h"

namespace {

using namespace props_fixture;

// Drives named level objects from Lua and checks the effect, either by an assert inside the chunk
// or by reading engine state such as MovedObjects, ExplosionList and DynPropCount. The fixture
// places a wall and a crate, loads them under the names Door and Box, and binds them into the
// script state. Chunks passed to Run within one test share that state, so globals, table fields
// and running moves carry over from one call to the next, and their order matters.
class NamedObjScript : public PropsTest {
 protected:
  void SetUp() override {
    PropsTest::SetUp();
    plan.Place(kWall, {100, 0, 200});
    plan.Place(kCrate, {300, 0, 200});
    Load({{0, "Door", {}}, {1, "Box", {}}});
    InitScriptWorld();
    ASSERT_TRUE(g_ScriptWorld.Reserve(0, 0));
    // Door must exist as a plain table before the binding loop, because the tests check that
    // binding keeps its fields. Box is deliberately left without one, to cover the other case.
    ASSERT_EQ(Run("Door = { Colour = 'red' }"), "");
    for (int32_t i = 0; i < MovedObjectCount; ++i) BindNamedObject(i);
    InitExplosionTemplates();
  }
  void TearDown() override {
    // The script state goes first, while the objects its handles were bound to still exist; the
    // base fixture is torn down after it.
    DestroyScriptWorld();
    InitExplosionTemplates();
    PropsTest::TearDown();
  }
  // "" when `code` runs, else its error without the chunk's place.
  std::string Run(const std::string& code) {
    lua_State* L = g_ScriptWorld.State;
    // A failed load and a failed call both leave one message on the stack, so a single read and
    // pop below serves both. A successful call asks for no results and leaves nothing to pop.
    if (luaL_loadbuffer(L, code.data(), code.size(), "test") == 0 && lua_pcall(L, 0, 0, 0) == 0) return "";
    std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    const std::string place = "[string \"test\"]:1: ";
    if (message.compare(0, place.size(), place) == 0) message.erase(0, place.size());
    return message;
  }
};

TEST_F(NamedObjScript, MethodsCallsAndErrors) {
  const MovedObject& door = MovedObjects[0];
  // The global's table before became the handle's extension.
  EXPECT_EQ(Run("assert(Door.Colour == 'red')"), "");
  struct Case {
    const char* code;
    const char* error;
    int16_t moveState;
  } cases[] = {
      {"Door:MoveToPos(0, 0, 10, 0, 1)", "", 0},    // a zero limit: nothing
      {"Door:MoveToPos(0, 0, '10', 1, 1)", "", 1},  // a numeric string counts
      {"Door:MoveToPos(0, 0, 10, 1)", "Required Parameters are: x, y, z, maxspeed, maxaccel", 1},
      {"Door:MoveToOrient(0, 90, 0, 'fast', 1)",
       "Required Parameters are: xa, ya, za, maxangspeed, maxangaccel", 1},
      {"Door:Rotate(0, 1, 0)", "Required Parameters are: x, y, z, maxangspeed, maxangaccel", 1},
      {"Box:MoveToPos(nil, 0, 0, 1, 1)", "Objects moved by Script must not be kickable!", 1},
  };
  // The rows build on each other: the second starts a move, and the failing calls after it expect
  // moveState to stay 1, which shows that a rejected call leaves the running move alone.
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.code), c.error) << c.code;
    EXPECT_EQ(door.moveState, c.moveState) << c.code;
  }
  // Script offsets are scaled by ten: the '10' of the second row puts the target 100 units from
  // the reference position.
  EXPECT_NEAR(Length(door.targetPosition - door.referencePosition), 100, 1e-3f);
  EXPECT_EQ(Run("Door:Rotate(0, 1, 0, 45, 90)"), "");
  EXPECT_EQ(door.continuousSpin, 1);
  EXPECT_EQ(Run("Door:Explode(2)"), "");
  EXPECT_EQ(Run("Box:Explode(0, false)"), "");  // kickable ones may blow up
  ASSERT_EQ(ExplosionList.Count, 2);
  // The delay is stored as a negative timer, so Explode(2) gives -2.
  EXPECT_EQ(ExplosionList.Records[0].Timer, -2.0f);
  EXPECT_EQ(ExplosionList.Records[1].Cursor, ExplosionTemplateSmall);
}

TEST_F(NamedObjScript, ZeroOffsetsGoBackToTheLoadPose) {
  MovedObject& door = MovedObjects[0];
  const Vec3 home = door.referencePosition;
  const Quat facing = door.referenceOrientation;
  ReplayRecordClock = 4.0f;
  FrameTime = 0.5f;
  ASSERT_EQ(Run("Door:MoveToPos(3, 5, 0, 2, 1) Door:MoveToOrient(0, 90, 0, 45, 90)"), "");
  // Each request is noted for the rewind at the time it takes effect.
  ASSERT_NE(door.moveHistoryTail, nullptr);
  // The time is the record clock plus the current frame: 4.0 + 0.5 = 4.5.
  EXPECT_EQ(door.moveHistoryTail->time, 4.5f);
  ASSERT_NE(door.rotationHistoryTail, nullptr);
  EXPECT_EQ(door.rotationHistoryTail->time, 4.5f);
  for (int i = 0; i < 20; ++i) UpdateMovedObjects(0.25f);
  Vec3 moved;
  Quat turned;
  ASSERT_TRUE(ReadMovedObjectPose(door, &moved, &turned));
  EXPECT_GT(Length(moved - home), 10.0f);

  // Offsets count from the load pose, not from where the door is now, so zeros mean home while the
  // start is the present position.
  ASSERT_EQ(Run("Door:MoveToPos(0, 0, 0, 2, 1) Door:MoveToOrient(0, 0, 0, 45, 90)"), "");
  EXPECT_EQ(Length(door.startPosition - moved), 0.0f) << "the move starts where the door is";
  EXPECT_EQ(Length(door.targetPosition - home), 0.0f);
  const Quat& t = door.targetOrientation;
  // A quaternion and its negative describe the same rotation, so the absolute dot product is
  // compared with 1 instead of the components.
  EXPECT_NEAR(std::fabs(t.x * facing.x + t.y * facing.y + t.z * facing.z + t.w * facing.w), 1.0f, 1e-6f);
  for (int i = 0; i < 80; ++i) UpdateMovedObjects(0.25f);
  ASSERT_TRUE(ReadMovedObjectPose(door, &moved, &turned));
  EXPECT_NEAR(Length(moved - home), 0.0f, 1e-3f);
  ReplayRecordClock = 0.0f;
  FrameTime = 0.0f;
}

TEST_F(NamedObjScript, APublishedAgainObjectKeepsTheScriptsTable) {
  ASSERT_EQ(Run("Door.Opened = 2"), "");
  // The restart publishes the named objects again into the same state.
  for (int32_t i = 0; i < MovedObjectCount; ++i) BindNamedObject(i);
  EXPECT_EQ(Run("assert(Door.Colour == 'red' and Door.Opened == 2) assert(Door:Type() == 'NamedObj')"), "");
  EXPECT_EQ(Run("Box.Weight = 5"), "") << "an object without a table gets one on the first write";
}

TEST_F(NamedObjScript, AddingAndClearingObjects) {
  testsupport::TempDir game;
  testsupport::ScopedCurrentDir inGame(game.path());
  std::snprintf(ScenarioName, sizeof ScenarioName, "Test");
  ScenarioVariant = 2;
  testsupport::DynFile f;
  f.typeNames = {"Crate"};
  f.placements = {testsupport::DynPlacement{0, {10, 0, 10}}, testsupport::DynPlacement{0, {30, 0, 10}}};
  // The path is made of ScenarioName, ScenarioVariant and the script's argument, relative to the
  // current directory: Test, 2 and 'Two' give this file.
  game.Write("Scenarios/Test/V2/Dyn/Two.dyn", testsupport::BuildDyn(f));
  EXPECT_EQ(Run("assert(Engine.AddObjects('Two') == true)"), "");
  EXPECT_EQ(DynPropCount, 2);
  EXPECT_EQ(Run("assert(Engine.AddObjects('../V2/Dyn/Two') == false)"), "");
  // A wrong argument count returns false and raises nothing. 'Two' names a file that loads, so the
  // extra argument alone makes the second call fail.
  EXPECT_EQ(Run("assert(Engine.AddObjects() == false and Engine.AddObjects('Two', 1) == false)"), "");
  EXPECT_EQ(DynPropCount, 2);
  EXPECT_EQ(Run("Engine.ClearObjects()"), "");
  EXPECT_EQ(DynPropCount, 0);
  EXPECT_EQ(DynProps, nullptr);
  std::snprintf(ScenarioName, sizeof ScenarioName, "nix");
}

}  // namespace
