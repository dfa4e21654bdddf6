#pragma once

// The engine frame: what runs each frame of a race, in which order. Written
// down once, here.
void RunEngineFrame();
