/*
 * Turns an entry number into one line of text and, for entries with a range, clamps the live value
 * behind it, so asking for a line can change how the game runs. GetTuningParameterText rejects
 * numbers out of range, then tries the race-wide entries and after them the car's parameter block,
 * where two tables serve plain values and a switch the rest. Both lookups return null for a number
 * they do not own, which lets the next step take over.
 */
#include "race/tuning_list.h"

#include <algorithm>
#include <cstdio>

#include "cars/car_record.h"
#include "cars/car_tuning.h"
#include "cars/trailers.h"
#include "frame/settings.h"
#include "race/rewind.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "state/traffic_car.h"
#include "traffic/race_traffic.h"
#include "world/effects/explosions.h"

float ChaseSpd = 0.0f;
float TrfcSpeed = 1.0f;
int32_t JumpZone = 0;
int32_t ReplayCrashPointsKI = 160;

namespace {

// Print writes every line here; snprintf cuts a longer one off at 95 characters.
char g_Line[96];

constexpr float kKmh = 3.6f;
constexpr float kMs = 0.2777778f;

template <class T>
void Clamp(T& value, T low, T high) {
  value = std::clamp(value, low, high);
}
template <class T>
void AtLeast(T& value, T low) {
  value = std::max(value, low);
}

// A deformation strength kept within 1..100; true when it had to move.
bool ClampDeform(float& value) {
  // An exact comparison works because the clamp returns a value in range unchanged: 50 gives
  // false, while 0.5 becomes 1 and gives true.
  const float before = value;
  Clamp(value, 1.0f, 100.0f);
  return value != before;
}

// A camera speed shown in km/h: the value goes through the conversion and
// back, as the list always did.
float ShowSpeed(float& value) {
  // 10 is shown as 36 and stored back as 10 or a value right next to it, because 3.6 times
  // 0.2777778 is not exactly 1.
  value *= kKmh;
  const float shown = value;
  value *= kMs;
  return shown;
}

// The entries of the parameter block that print a float unchanged.
struct FloatEntry {
  int32_t n;
  const char* format;
  // A pointer to member, so one loop can read any of these fields from whichever block it is
  // given.
  float CarParams::*field;
};
// Looked up by n, not by position, so the numbers may have gaps: 12 is served by the short table
// and 15 by the switch in CarEntry. The number inside the format text is written by hand and must
// match n.
constexpr FloatEntry kFloatEntries[] = {
    {0, "#00 ReifXposV: %.4f", &CarParams::ReifXposV},  {1, "#01 ReifXposH: %.4f", &CarParams::ReifXposH},
    {2, "#02 ReifZposV: %.4f", &CarParams::ReifZposV},  {3, "#03 ReifZposH: %.4f", &CarParams::ReifZposH},
    {4, "#04  FederMin: %.4f", &CarParams::FederMin},   {5, "#05  FederMax: %.4f", &CarParams::FederMax},
    {6, "#06  Daempfer: %.4f", &CarParams::Daempfer},   {7, "#07  FederCof: %.4f", &CarParams::FederCof},
    {8, "#08     Stabi: %.4f", &CarParams::Stabi},      {9, "#09     Masse: %.4f", &CarParams::Masse},
    {10, "#10   DrehImp: %.4f", &CarParams::DrehImp},   {11, "#11 LuftWider: %.4f", &CarParams::LuftWider},
    {13, "#13      Grip: %.4f", &CarParams::Grip},      {14, "#14    GripHX: %.4f", &CarParams::GripHX},
    {17, "#17  HintAchs: %.4f", &CarParams::HintAchs},  {18, "#18  SchlupfV: %.4f", &CarParams::SchlupfV},
    {19, "#19  SchlupfH: %.4f", &CarParams::SchlupfH},  {22, "#22 SchwpHoch: %.4f", &CarParams::SchwpHoch},
    {23, "#23 RuekStell: %.4f", &CarParams::RuekStell}, {26, "#26    Sound0: %.4f", &CarParams::Sound0},
    {27, "#27  ReifRadV: %.4f", &CarParams::ReifRadV},  {28, "#28  ReifRadH: %.4f", &CarParams::ReifRadH},
    {29, "#29  ReifYpos: %.4f", &CarParams::ReifYpos},  {30, "#30  RfBreitV: %.4f", &CarParams::RfBreitV},
    {31, "#31  RfBreitH: %.4f", &CarParams::RfBreitH},  {32, "#32    FelgeV: %.4f", &CarParams::FelgeV},
    {33, "#33    FelgeH: %.4f", &CarParams::FelgeH},
};

// The entries of the parameter block that print a 16-bit whole number
// unchanged.
struct ShortEntry {
  int32_t n;
  const char* format;
  // The member pointer fixes the field's type, which is why the 16-bit fields need a table of
  // their own.
  int16_t CarParams::*field;
};
constexpr ShortEntry kShortEntries[] = {
    {12, "#12  GewichtV: %i", &CarParams::GewichtV},
    {20, "#20   SchRedV: %i", &CarParams::SchRedV},
    {21, "#21   SchRedH: %i", &CarParams::SchRedH},
    {24, "#24  NMFaktor: %i", &CarParams::NMFaktor},
};

// The arguments go to snprintf as they are, so callers cast to double or int to suit the format.
template <class... A>
const char* Print(const char* format, A... args) {
  std::snprintf(g_Line, sizeof g_Line, format, args...);
  return g_Line;
}

const char* Unknown(int32_t n) {
  return Print("#%02d ????", int(n));
}

// The entries of the car's parameter block (0..39 and 58, 62, 67).
const char* CarEntry(CarParams& p, int32_t n) {
  for (const FloatEntry& e : kFloatEntries)
    if (e.n == n) return Print(e.format, double(p.*e.field));
  for (const ShortEntry& e : kShortEntries)
    if (e.n == n) return Print(e.format, int(p.*e.field));
  switch (n) {
    case 15:
      // The type is spelled out because the int literals would otherwise conflict with the 16-bit
      // field when T is deduced.
      Clamp<int16_t>(p.Antrieb, 0, 2);
      return Print("#15   Antrieb: %i", int(p.Antrieb));
    case 16:
      Clamp<int16_t>(p.SperrDiff, 0, 100);
      return Print("#16 SperrDiff: %i", int(p.SperrDiff));
    case 25:
      return Print("#25    NMStep: %i", int(p.NMStep));
    case 35:
      Clamp(p.SndVolume, 0, 140);
      return Print("#35 SndVolume: %i", int(p.SndVolume));
    case 36:
      AtLeast(p.SaugSound, 0);
      return Print("#36 SaugSound: %i", int(p.SaugSound));
    case 37:
      AtLeast(p.LastSound, 0);
      return Print("#37 LastSound: %i", int(p.LastSound));
    case 38:
      AtLeast(p.AuspSound, 0);
      return Print("#38 AuspSound: %i", int(p.AuspSound));
    case 39:
      AtLeast(p.MotoSound, 0);
      return Print("#39 MotoSound: %i", int(p.MotoSound));
    case 58:
      Clamp(p.StabiBalV, 0.0f, 1.0f);
      return Print("#58 StabiBalV: %.4f", double(p.StabiBalV));
    case 62:
      Clamp(p.DrehImpFa, 0.01f, 20.0f);
      return Print("#62 DrehImpFa: %.4f", double(p.DrehImpFa));
    case 67:
      Clamp(p.DzbOffset, -6000, 6000);
      return Print("#67 DzbOffset: %i", int(p.DzbOffset));
    default:
      return nullptr;
  }
}

// The race-wide entries.
const char* GlobalEntry(int32_t n) {
  // None of these numbers is served by CarEntry. A new entry must keep it so, because this lookup
  // runs first and would hide the car's entry.
  switch (n) {
    case 34:
      Clamp(RaceInfo.ArcadeLevel, 0, 100);
      return Print("#34    Arcade: %02d", int(RaceInfo.ArcadeLevel));
    case 40:
      AtLeast(ChaseSpd, 0.0f);
      return Print("#40  ChaseSpd: %.0f", double(ChaseSpd));
    case 41:
      // Stored as a factor but shown in percent: 0.3 is raised to 0.5 and prints as 50%.
      AtLeast(TrfcSpeed, 0.5f);
      return Print("#41 TrfcSpeed: %.0f%%", double(TrfcSpeed * 100.0f));
    case 42:
      return Print("#42 JumpZone: %i", int(JumpZone));
    case 43:
      AtLeast(Explosion, 0.0f);
      return Print("#43 Explosion: %.1f", double(Explosion));
    case 44:
      AtLeast(SWaveLvl, 0.0f);
      return Print("#44 SWaveLvl : %.1f", double(SWaveLvl));
    case 45:
      AtLeast(SWaveStr, 0.0f);
      return Print("#45 SWaveStr : %.1f", double(SWaveStr));
    case 46:
      AtLeast(SWaveRnge, 1.0f);
      return Print("#46 SWaveRnge: %.1f", double(SWaveRnge));
    case 47:
      return Print("#47 AnzahlGGV: %i", int(TrafficCarCount));
    case 48:
      AtLeast(ReplayCrashPoints, 10);
      return Print("#48 ReplayCrashPoints: %i", int(ReplayCrashPoints));
    case 49:
      AtLeast(ReplayCrashPointsKI, 10);
      return Print("#49 ReplayCrashPointsKI: %i", int(ReplayCrashPointsKI));
    case 50:
      return Print("#50 BaseProjVal:   %.4f", double(Projection.StartProj));
    case 51:
      return Print("#51 BaseProjSpeed: %.0f", double(ShowSpeed(Projection.StartSpeed)));
    case 52:
      return Print("#52 EndProjVal:    %.4f", double(Projection.EndProj));
    case 53:
      return Print("#53 EndProjSpeed:  %.0f", double(ShowSpeed(Projection.EndSpeed)));
    case 54:
      return Print("#54 BaseProjValH:  %.4f", double(Projection.StartProjH));
    case 55:
      return Print("#55 BaseProjSpeedH:%.0f", double(ShowSpeed(Projection.StartSpeedH)));
    case 56:
      return Print("#56 EndProjValH:   %.4f", double(Projection.EndProjH));
    case 57:
      return Print("#57 EndProjSpeedH: %.0f", double(ShowSpeed(Projection.EndSpeedH)));
    case 59:
      // Only a corrected strength is handed out: 150 becomes 100 and every car gets 100, while 50
      // is just shown. The next call finds 100 in range and writes nothing to the cars. The clamp
      // on CarCount keeps the loop within kCarSlots.
      if (ClampDeform(DefoCar))
        for (int32_t i = 0; i < std::clamp(CarCount, 0, kCarSlots); ++i)
          CarArray[i].Deform.DeformFactor = DefoCar;
      return Print("#59   DefoCar: %.1f", double(DefoCar));
    case 60:
      // ClampDeform stands first, so the strength is corrected even when there is no traffic
      // array.
      if (ClampDeform(DefoTraff) && TrafficCarArray)
        for (int32_t i = 0; i < SpawnedTrafficCarCount(); ++i)
          TrafficCarArray[i].Deform.DeformFactor = DefoTraff;
      return Print("#60 DefoTraff: %.1f", double(DefoTraff));
    case 61:
      // Free slots and trailers whose lock is above zero keep their own factor.
      if (ClampDeform(DefoTrail))
        for (Haenger& t : TrailerArray)
          if (!t.Free && t.DeformLock <= 0.0f) t.Deform.DeformFactor = DefoTrail;
      return Print("#61 DefoTrail: %.1f", double(DefoTrail));
    case 63:
      // Zero and negative gravity are within the range.
      Clamp(Gravity, -981.0f, 981.0f);
      return Print("#63 Gravity: %.2f", double(Gravity));
    case 64:
      Clamp(GravMul, 1.0f, 10.0f);
      return Print("#64 GravMul: %.2f", double(GravMul));
    case 65:
      Clamp(VbaStart, 0.0f, 1.0f);
      return Print("#65 VbaStart: %.2f", double(VbaStart));
    case 66:
      Clamp(VbaDuration, 0.1f, 5.0f);
      return Print("#66 VbaDuration: %.2f", double(VbaDuration));
    case 68:
      Clamp(FakedBrakeGrip, 0.1f, 5.0f);
      return Print("#68 FakedBrakeGrip: %.2f", double(FakedBrakeGrip));
    default:
      return nullptr;
  }
}

}  // namespace

const char* GetTuningParameterText(AutoStruct* car, int32_t n) {
  if (n < 0 || n >= kTuningParameterCount) return Unknown(n);
  // Race-wide entries need no car, so they work with a null one.
  if (const char* line = GlobalEntry(n)) return line;
  // Without a car or its parameter block, the car's numbers fall through to the unknown line.
  if (car && car->Params)
    if (const char* line = CarEntry(*car->Params, n)) return line;
  return Unknown(n);
}
