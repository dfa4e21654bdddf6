#pragma once

// The engine frame: what runs each frame of a race, in which order. Written
// down once, here.
void RunEngineFrame();

// The simulation step of the race frame (unless paused), once per frame.
void SimulationStep();
