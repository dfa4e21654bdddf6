#include "ai/race_line.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "frame/byte_reader.h"
#include "frame/debug_log.h"
#include "frame/game_file.h"

RaceLinePoint* RaceLine = nullptr;
int32_t RaceLineCount = 0;
bool RaceLineClosed = false;
float RaceLineLength = 0;
float RaceLineKiLength = 0;
char RaceLinePath[128] = "";
TrackSection* TrackSections = nullptr;
int32_t TrackSectionCount = 0;
SectionGate* SectionGates = nullptr;
int32_t SectionGateCount = 0;
StartPoseRecord StartPose = {{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};

namespace {

constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kSectionRecordSize = 12;

bool Fail(GameFile* f, const char* path, const char* why) {
  DebugLog("Race line %s: %s\n", path, why);
  CloseGameFile(f);
  FreeRaceLine();
  return false;
}

void SetLengths() {
  RaceLineLength = RaceLine[RaceLineCount].Dist;
  RaceLineKiLength = RaceLine[RaceLineCount].KiDist;
}

// Sections and gates of a version 0x10001 file: sections without gates are
// dropped and every gate carries the index of its section.
bool ReadSections(GameFile* f, int32_t points) {
  uint8_t header[16];
  if (ReadGameFile(f, header, 16) != 16) return false;
  const ByteReader h(header);
  const int32_t sections = h.S32(4), gates = h.S32(8);
  if (sections <= 0 || gates <= 0) return true;
  if (uint64_t(sections) * kSectionRecordSize + uint64_t(gates) * sizeof(SectionGate) > f->left) return false;
  TrackSections = new (std::nothrow) TrackSection[size_t(sections)]();
  SectionGates = new (std::nothrow) SectionGate[size_t(gates)];
  if (!TrackSections || !SectionGates) return false;
  uint8_t record[kSectionRecordSize];
  const ByteReader r(record);
  for (int32_t i = 0; i < sections; ++i) {
    ReadGameFile(f, record, kSectionRecordSize);
    TrackSection& s = TrackSections[i];
    s.FirstPoint = r.U16(0);
    s.EndPoint = r.U16(2);
    s.FirstGate = r.U16(4);
    s.GateCount = r.U16(6);
    s.SectionWord = r.U32(8);
    if (s.FirstPoint >= points || int32_t(s.FirstGate) + s.GateCount > gates) return false;
  }
  ReadGameFile(f, SectionGates, uint32_t(gates) * uint32_t(sizeof(SectionGate)));
  SectionGateCount = gates;
  int32_t kept = 0;
  for (int32_t i = 0; i < sections; ++i) {
    TrackSection s = TrackSections[i];
    for (uint32_t& c : s.GateColour) c = 0xFF00FF00u;
    for (float& p : s.Phase) p = -1.0f;
    const RaceLinePoint& first = RaceLine[s.FirstPoint];
    for (int32_t g = s.FirstGate; g < s.FirstGate + s.GateCount; ++g) {
      SectionGate& gate = SectionGates[g];
      if (gate.Delay > s.MaxDelay) s.MaxDelay = gate.Delay;
      if (first.OnRoad != 0) {  // stand beside the road, along the gate's right axis
        const float side = (gate.GateFlags & 1) ? 15.0f : -15.0f;
        for (int k = 0; k < 3; ++k) gate.Pos[k] += gate.Axes[k * 3] * side;
      }
    }
    if (s.GateCount == 0) continue;
    for (int32_t g = s.FirstGate; g < s.FirstGate + s.GateCount; ++g)
      SectionGates[g].GateFlags = (SectionGates[g].GateFlags & 0xFFFFF) | uint32_t(kept) << 20;
    TrackSections[kept++] = s;
  }
  TrackSectionCount = kept;
  return true;
}

// Reads the open file and closes it.
bool ReadRaceLine(GameFile* f, const char* path) {
  uint8_t header[kHeaderSize];
  if (ReadGameFile(f, header, kHeaderSize) != kHeaderSize) return Fail(f, path, "header cut short");
  const ByteReader h(header);
  const int32_t n = h.S32(0);
  const bool closed = h.U32(4) != 0;
  const int32_t version = h.S32(8);
  const uint32_t recordSize = version < 0x10000 ? 72 : 76;
  if (n < (closed ? 2 : 3) || n > 65535) return Fail(f, path, "too few or too many points for a line");
  if (uint64_t(n) * recordSize > f->left) return Fail(f, path, "file ends before its points");
  RaceLine = new (std::nothrow) RaceLinePoint[size_t(n)]();
  if (!RaceLine) return Fail(f, path, "no memory");
  uint8_t record[76];
  const ByteReader r(record, recordSize);
  for (int32_t i = 0; i < n; ++i) {
    ReadGameFile(f, record, recordSize);
    RaceLinePoint& p = RaceLine[i];
    r.Floats(p.Pos, 0, 3);
    p.Dist = r.F32(12);
    p.CornerRadius = r.F32(16);
    r.Floats(p.Axes, 20, 9);
    p.KiOffset = r.F32(56);
    p.KiDist = r.F32(60);
    p.LeftLimit = r.S16(64);
    p.RightLimit = r.S16(66);
    p.OnRoad = r.S16(68);
    p.SideMargin = r.S16(70);
    p.SpeedLimits = r.U16(72);  // none in the 72-byte records
  }
  RaceLineClosed = closed;
  RaceLineCount = closed ? n - 1 : n - 2;
  if (version >= 0x10001 && !ReadSections(f, n)) return Fail(f, path, "sections cut short or out of range");
  CloseGameFile(f);
  std::memcpy(StartPose.Pos, RaceLine[1].Pos, sizeof(StartPose.Pos));
  std::memcpy(StartPose.Axes, RaceLine[1].Axes, sizeof(StartPose.Axes));
  SetLengths();
  if (std::snprintf(RaceLinePath, sizeof RaceLinePath, "%s", path) >= int(sizeof RaceLinePath))
    RaceLinePath[0] = 0;  // too long to remember: read again next time
  return true;
}

}  // namespace

RaceLineLoad LoadRaceLineFile(const char* path) {
  FreeRaceLine();
  GameFile* f = OpenGameFile(path);
  if (!f) return RaceLineLoad::kMissing;
  return ReadRaceLine(f, path) ? RaceLineLoad::kLoaded : RaceLineLoad::kFailed;
}

bool MakeSubstituteRaceLine() {
  FreeRaceLine();
  RaceLine = new (std::nothrow) RaceLinePoint[2]();
  if (!RaceLine) return false;
  std::memcpy(RaceLine[0].Pos, StartPose.Pos, sizeof(StartPose.Pos));
  std::memcpy(RaceLine[0].Axes, StartPose.Axes, sizeof(StartPose.Axes));
  RaceLine[1] = RaceLine[0];
  RaceLine[1].Pos[2] += 32;
  RaceLine[1].Dist = RaceLine[1].KiDist = 32;
  RaceLineClosed = false;
  RaceLineCount = 1;
  SetLengths();
  return true;
}

void FreeRaceLine() {
  delete[] RaceLine;
  RaceLine = nullptr;
  delete[] TrackSections;
  TrackSections = nullptr;
  delete[] SectionGates;
  SectionGates = nullptr;
  RaceLineCount = TrackSectionCount = SectionGateCount = 0;
  RaceLineClosed = false;
  RaceLineLength = RaceLineKiLength = 0;
  RaceLinePath[0] = 0;
}
