#pragma once

#include <thread>

// The three frame kinds of the engine frame and the loader thread's handle.
// Each frame kind begins the scene itself. The race frame and the overview
// frame run the game's frame order (the race hooks); without it they only
// animate and begin the scene.

// The map screen over the paused race, with the map screen's HUD.
void OverviewFrame();
// One frame of the running race: so far the start countdown, the world's
// animations, the key-path objects' movement and the views' HUDs.
void RaceFrame();
// The HUDs of the race's views: each rendered view's list pre-drawn, then
// updated and drawn (hidden anew after a replay frame, drawn while HUDShown
// is set); in split screen the whole screen's list last.
void DrawRaceHuds();
// The world's effects at their places in the race, for the simulation step
// and the views as they arrive: once per simulation step, after the per-car
// rules, every car's explosion sequence, then the smoke emitters and
// particles and the pooled particles; per drawn view, after the level (which
// draws the skid marks), the particles and glow sprites within the view's
// range, then the pooled particles while any is live.
void StepRaceEffects();
void DrawViewEffects(float range);
// Per drawn view, before the level is drawn: the props into the model queue.
void QueueViewProps();


// The last race loader thread; the engine frame closes it (joins it) when it
// notices the end of the load.
extern std::thread LoaderThread;
