#pragma once

// The in-memory replay of the last stretch of the race. The frame ring and
// its recording follow with the replay; so far a race load starts the
// recording clock and an unload stops the recording.

// The ring sized from "Config.ini" [Replay], the recording clock at 0.
void InitReplayRecording();
// Frees the ring, clears the event position and stops the recording.
void FreeReplayRing();
