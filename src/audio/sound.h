#pragma once

// The sound subsystem's start-up and shutdown (InitSound, ShutdownSound) are
// the mixer's; the music stream is audio/music_stream.h.
#include "audio/mixer.h"
#include "audio/music_stream.h"
