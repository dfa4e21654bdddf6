#pragma once

#include <cstddef>

// The results of the race that just ended, for the results screen: the
// cars ranked by their final positions, and per car its position (in the
// slot's order value), the finishing time or gap and the best lap in the
// race setup's slots, and the car with the fastest lap; in a mission the
// player's 24 goals (passed flags, achieved values, -1 where none) and the
// mission's success. Race type 6 has no results.
void CompileRaceResults();

// A time as the results show it: "m:ss.hh" of the seconds cut to
// hundredths, a negative one with a "-" in front.
void FormatResultTime(float seconds, char* buffer, size_t size);
