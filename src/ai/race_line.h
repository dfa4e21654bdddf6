#pragma once

#include <cstdint>

#include "state/track_pos.h"
#include "state/track_sections.h"

// The race line of the loaded track (".trk"): a chain of points along the
// road with a local frame, road edges, the ideal ("Ki") line and distances,
// and the track sections with their checkpoint gates. After loading, the
// corner analysis gives every point the radius of the ideal line and the
// next corner and bend ahead; cars keep their position on the line in a
// TrackPos (UpdateTrackPos).

struct RaceLinePoint {
  float Pos[3];
  float Dist;          // along the centre line from point 0
  float CornerRadius;  // signed; 0 straight; smoothed at load
  float Axes[9];       // row-major; columns right, up, forward
  float KiOffset;      // lateral offset of the ideal line
  float KiDist;        // along the ideal line
  int16_t LeftLimit;   // tenths of a unit
  int16_t RightLimit;
  int16_t SideMargin;
  uint16_t SpeedLimits;  // low byte highest, high byte lowest speed (m/s)
  int16_t CornerAhead;   // the next sharp-corner apex ahead
  int16_t BendAhead;     // the next bend apex ahead
  int16_t CornerClass;   // of the corner ahead: +-1, +-2, +-3, +-5; 0 none
  int16_t OnRoad;
  float KiRadius;  // signed radius of the ideal line x 0.1; positive: centre to the right
  uint8_t TriggerMark;
};

struct SectionGate {
  float Pos[3];
  float Axes[9];
  float Delay;
  uint32_t GateFlags;  // bits 0-1 drawing side, bits 20-31 the section's index
};
static_assert(sizeof(SectionGate) == 56);

// A position on the race line (TrackPos) and the track sections live with
// the records: state/track_pos.h, state/track_sections.h.

// Every point of the file; RaceLineCount usable ones (N - 1 closed, N - 2 open).
extern RaceLinePoint* RaceLine;
extern int32_t RaceLineCount;
// A race line is loaded and holds points.
inline bool RaceLineLoaded() {
  return RaceLine && RaceLineCount > 0;
}
extern bool RaceLineClosed;
extern float RaceLineLength;
extern float RaceLineKiLength;
extern char RaceLinePath[128];  // the loaded file, "" when none
extern SectionGate* SectionGates;
extern int32_t SectionGateCount;

// A distance along a closed line of `length` brought into -length / 2 ..
// length / 2, however far outside it lies; unchanged when the length is not
// positive.
float WrapLineDistance(float d, float length);

// Start pose kept across loads: set from point 1 of every loaded line.
struct StartPoseRecord {
  float Pos[3];
  float Axes[9];
};
extern StartPoseRecord StartPose;

// The start-light gantry models (left and right support, light, cross
// beam), loaded by the race loader; -1 none.
enum { kGantryLeft, kGantryRight, kGantryLight, kGantryBeam, kGantryModelCount };
extern int32_t StartGantryModels[kGantryModelCount];

// Reads a ".trk" file into the race line (the previous one is freed first)
// and sets StartPose, the lengths and RaceLinePath. Fails, with a log line
// naming the file, on a short file, fewer points than a line needs (2
// closed, 3 open) or more than 32767, a distance along either line that is
// not finite or lies beyond kMaxRaceLineDist, more than 4096 sections,
// sections or gates outside the file's points and gates, or no memory; the
// race line is then empty.
constexpr float kMaxRaceLineDist = 1.0e7f;  // world units: a thousand kilometres
enum class RaceLineLoad { kLoaded, kMissing, kFailed };
RaceLineLoad LoadRaceLineFile(const char* path);
// A two-point open line from StartPose (used when a track has no ".trk").
bool MakeSubstituteRaceLine();
void FreeRaceLine();

// The corner analysis, run in this order after a load: the radius of the
// ideal line at every point, one smoothing pass of the centre line's radii,
// two of the ideal line's, then the corners and bends ahead with their
// classes (preceded by the direction-arrow link of the track objects).
void ComputeKiRadii();
void SmoothCornerRadii();
void SmoothKiRadii();
void AnalyseRaceLineCorners();

// Brings `pos` up to date for the world position (x, y, z). Nothing while
// no race line is loaded.
void UpdateTrackPos(TrackPos& pos, float x, float y, float z);

// Queues the start-light gantry at a race-line point for the current view
// (nothing in a free ride): both supports at the road's edges, the two
// lights halfway out and 45 up, the beam over the middle stretched across.
// The level renderer calls it for the race's start and finish points with
// `animate` set in the frame's first view.
void DrawRaceLineMarkers(int32_t point, bool animate);
