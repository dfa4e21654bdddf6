#pragma once

#include <cstdint>

// The race line of the loaded track (".trk"): a chain of points along the
// road with a local frame, road edges, the ideal ("Ki") line and distances,
// and the track sections with their checkpoint gates.

struct RaceLinePoint {
  float Pos[3];
  float Dist;          // along the centre line from point 0
  float CornerRadius;  // signed; 0 straight
  float Axes[9];       // row-major; columns right, up, forward
  float KiOffset;      // lateral offset of the ideal line
  float KiDist;        // along the ideal line
  int16_t LeftLimit;   // tenths of a unit
  int16_t RightLimit;
  int16_t SideMargin;
  uint16_t SpeedLimits;  // low byte highest, high byte lowest speed (m/s)
  int16_t CornerAhead;
  int16_t BendAhead;
  int16_t CornerClass;
  int16_t OnRoad;
  float KiRadius;
  uint8_t TriggerMark;
};

struct SectionGate {
  float Pos[3];
  float Axes[9];
  float Delay;
  uint32_t GateFlags;  // bits 0-1 drawing side, bits 20-31 the section's index
};
static_assert(sizeof(SectionGate) == 56);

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

// Every point of the file; RaceLineCount usable ones (N - 1 closed, N - 2 open).
extern RaceLinePoint* RaceLine;
extern int32_t RaceLineCount;
extern bool RaceLineClosed;
extern float RaceLineLength;
extern float RaceLineKiLength;
extern char RaceLinePath[128];  // the loaded file, "" when none
extern TrackSection* TrackSections;
extern int32_t TrackSectionCount;
extern SectionGate* SectionGates;
extern int32_t SectionGateCount;

// Start pose kept across loads: set from point 1 of every loaded line.
struct StartPoseRecord {
  float Pos[3];
  float Axes[9];
};
extern StartPoseRecord StartPose;

// Reads a ".trk" file into the race line (the previous one is freed first)
// and sets StartPose, the lengths and RaceLinePath. Failed on a short file,
// too few points for a line, sections or gates outside the file's points and
// gates, or no memory; the race line is then empty.
enum class RaceLineLoad { kLoaded, kMissing, kFailed };
RaceLineLoad LoadRaceLineFile(const char* path);
// A two-point open line from StartPose (used when a track has no ".trk").
bool MakeSubstituteRaceLine();
void FreeRaceLine();
