#include "game/frame_order.h"

#include "hud/event_text.h"
#include "script/script_world.h"
#include "script/triggers.h"
#include "state/car_record.h"

// The engine frame, once per frame of the front end's main loop, after the
// GUI update and before the GUI is drawn over the 3D frame:
//
//  - Nothing while the race loader thread runs. After a failed load: unload
//    and report the damaged data. On the first frame after a load: evict and
//    warm up the textures, start the sound buffer, report the race (or the
//    replay) ready.
//  - Otherwise the time step: the mean of the last two frame durations, at
//    most 0.2 s (0.03 s in the first two frames after a load), an eighth in
//    slow motion, a fixed 0.04 s while movie frames are captured.
//  - Then exactly one of the overview frame (a menu over the paused scene),
//    the replay frame or the race frame.
//
// The race frame, in this order:
//   1. the demo camera;
//   2. input: the pause menu's answer while paused, else the players'
//      controls;
//   3. the simulation step, unless paused: obstacles; per car ride height,
//      AI driver or player controls, drivetrain; the traffic manager; traffic
//      cars, trains, helicopters and script-moved objects; water forces and
//      airborne alignment; one physics world step; script timers and
//      coroutines; traffic spawning; per car the state read back from its
//      body, wheel effects and skid marks, track position, triggers, race
//      rules and scoring, corridor, explosion, breakable parts; mission goals
//      and map points; race positions and the race state machine; heavy
//      impacts for the rewind; particles, explosions, props and trailers;
//   4. world animations and car shading;
//   5. the 3D pass: per view the shadow atlas (single view only), the camera,
//      the scenario with cars, props, particles and markers, the HUD's
//      pre-draw;
//   6. per view the post-processing chain, the HUD's update and draw and the
//      view's overlays; in split screen the full-screen HUD last;
//   7. the sound update, ending with the mixer;
//   8. start lights, fades and the developer overlay;
//   9. replay capture;
//  10. the lost-controller checks.
//
// No race runs yet: the front end's main loop draws its own screen.
void RunEngineFrame() {}

// The simulation step, in the order of item 3 above. What is built so far
// runs at its place; the rest is named where it will run.
void SimulationStep() {
  // Obstacles.

  // The cars' value events: a points popup waiting for its result gets it.
  for (int32_t i = 0; i < CarCount; ++i) ResolveCarValueEvent(&CarArray[i]);

  // Per car ride height, driving and drivetrain; the traffic manager;
  // traffic cars, trains, helicopters and script-moved objects; water forces
  // and airborne alignment; the physics world step.

  // The script timers, the on-cancel timeout and one incremental
  // garbage-collection step of the mission state.
  StepScriptWorld();

  // Traffic spawning.

  for (int32_t i = 0; i < CarCount; ++i) {
    AutoStruct& car = CarArray[i];
    // The state read back from the body (PrevPos, Pos), wheel effects and
    // skid marks, track and road position.
    TestCarTriggers(car);
    // Race rules and scoring, corridor, explosion, breakable parts.
  }

  // Mission goals and map points; race positions and the race state
  // machine; heavy impacts for the rewind; particles, explosions, props and
  // trailers.
}
