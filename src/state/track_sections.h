#pragma once

#include <cstdint>

// The track sections of the loaded race line (the race line's loader fills
// them): the points each covers, its checkpoint gates, and per car index the
// gate highlight: a state word of eight 4-bit states (bit 0 lit request,
// bit 1 restart, bit 2 start, bit 3 running), the gate colour and the
// highlight's time, phase and brightness.
struct TrackSection {
  uint16_t FirstPoint;
  uint16_t EndPoint;
  uint16_t FirstGate;
  uint16_t GateCount;
  uint32_t SectionWord;
  uint32_t HighlightBits;
  uint32_t GateColour[8];
  float Timer[8];
  float Phase[8];
  float Level[8];
  float MaxDelay;
};

extern TrackSection* TrackSections;
extern int32_t TrackSectionCount;
