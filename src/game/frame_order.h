#pragma once

// The engine frame: what runs each frame of a race, in which order. Written
// down once, here.
void RunEngineFrame();

// The world's effects at their places in the race frame, for the race frame
// to call as it grows:
// - once per simulation step, after the per-car rules: every car's
//   explosion sequence; then the smoke emitters and particles and the pooled
//   particles;
void StepWorldEffects();
// - once per race frame, before the views: the texture animations (the
//   replay frame leaves them standing);
void AnimateWorld();
// - per view, after the level (which draws the skid marks): the particles
//   and glow sprites within the view's range, then the pooled particles
//   while any is live.
void DrawViewEffects(float range);
