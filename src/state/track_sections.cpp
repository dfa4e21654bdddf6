/*
 * Defines the section table, null with count 0 until a race line loads.
 */
#include "state/track_sections.h"

TrackSection* TrackSections = nullptr;
int32_t TrackSectionCount = 0;
