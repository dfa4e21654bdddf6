#pragma once

// The scenario's own sounds: the samples of the key-path objects and of the
// object types (their owners in the world play them), and the ambient sound
// points, which UpdateAmbientSounds starts, stops and sets every frame by
// their distance to the camera: loops that fade in and out at the edge of
// their range, and single shots repeated at random intervals from random
// places around the point. Every sample is "Sounds\<name>.wav"; a name whose
// file is missing stays silent.

// Race load: a looping sample for every key-path object with a sound name.
void LoadObjectSounds();
// Race load: the two impact samples of every object type that can be
// knocked about (kick class above 1); -1 for the others.
void LoadObjectTypeSounds();
// Race load: the sample of every ambient sound point with a name.
void LoadAmbientSounds();
// Once per frame, from the race sound update.
void UpdateAmbientSounds();
