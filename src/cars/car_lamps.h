#pragma once

// The cars' lamps, light flares, brake lights and exhaust flames. They
// follow with the lamp code; the race frame already calls them in their
// places.
void UpdateBrakeLights();
void UpdateCarExhaustFlames();
void UpdateCarLampStates();
void DrawCarLightFlares();
void DrawCarExhaustFlames(float range);
