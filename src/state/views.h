#pragma once

#include <cstdint>

#include "state/view_record.h"

// The camera views of the race: record 0 is the whole screen, records 1 to 4
// the split-screen views, record 5 the overview frame's view. The renderer
// gives view 0 its viewport and default camera at start-up.
constexpr int kViewRecordCount = 6;
extern ViewRecord ViewRecords[kViewRecordCount];
// The view being drawn (the shadow and environment passes point it at
// temporary records for their duration).
extern ViewRecord* CurrentView;
// Number of views in use: 1 in a single view, 2 to 4 in split screen.
extern int32_t Views;

// Set while a race is loaded; the frame clears the back buffer only while it
// is clear.
extern uint8_t RaceLoaded;
