#pragma once

// The traffic of a race as its load builds it: the scenario's street list
// decides how many traffic cars exist and which types they are drawn from;
// every car gets a type record of its own, loaded from the type's folder
// below "Traffic\": models, collision hull, the text definition (".trf")
// with running gear, engine, gearbox, lamps, sounds, camera, top speed and
// an optional trailer, and the type's sound samples.
//
// Street list "Traffic\Streets\<scenario>.slt" (text reader format). The
// first line: car count, view radius, type line count, spawn distance, near
// distance (each distance x 10, 0 for the default), a value kept unread and
// optionally the density percent. Then one line per type: name, speed
// factor, a second value, a byte value, the most cars of the type (0 or
// less: no limit), optionally a horn sound name and a siren sound name with
// its tag.
//
// Type definition "Traffic\<type>\_<type>.trf": a first line "!<type>",
// then sections of two lines, a keyword line ("#REIF", "#NMKU", "#GETR",
// "#GRIP", "#LITS", "#SOUN", "#VCAM", "#KLAS", "#TOPS", "#BLINK",
// "#TRAILER") and its value line.
//
// Names from these files become parts of paths and fill fixed fields: a
// name too long for its field, or one with a path separator, a drive colon
// or "..", is refused with a log line naming the file (the type line or the
// definition is then unusable), never cut or followed out of its folder.

#include <cstddef>
#include <cstdint>

#include "frame/sort.h"
#include "state/race_info.h"

class CollBase;

constexpr int kTrafficTypeNameSize = 16;  // street list names: 15 characters
constexpr int kTrafficNameSize = 64;      // sound, trailer and definition names: 63
constexpr int kTrafficMaxGears = 6;
constexpr int kTrafficTorqueSteps = 16;  // torque at i x 1000 rpm

// One type line of the street list.
struct StreetListEntry {
  char typeName[kTrafficTypeNameSize] = {};
  float speedFactor = 0;
  float secondValue = 0;  // file value + 1.0
  uint8_t byteValue = 0;
  char hornSound[kTrafficNameSize] = {};
  char sirenSound[kTrafficNameSize + 1] = {};
  int16_t sirenTag = -1;  // -1: no siren
  int16_t builtCount = 0;
  int16_t maxCount = 0;  // 0 or less: no limit
  uint8_t usable = 0;    // the line was read whole and its names are good
};

// The type of one built traffic car (car k uses type k). Lengths are world
// units unless named otherwise; the box is the collision hull's.
struct TrafficType {
  int32_t BodyModel;              // "Traffic\<t>\<t>.mox"
  int32_t MediumModel, LowModel;  // "_med", "_low"; -1 missing
  // The wheels are shared by the types of one name (the first one's slots)
  // and, both "_r", by the two axles.
  int32_t FrontWheelModel;                        // "_r_v", else "_r"
  int32_t RearWheelModel;                         // "_r_h", else "_r"
  int32_t TrailerType;                            // -1 without a trailer
  float HitchPoint[3];                            // body units
  int32_t EngineSample, HornSample, SirenSample;  // -1 none
  int16_t SirenTag;                               // 0 or more: the type has a siren
  char Name[kTrafficNameSize];
  char EngineSound[kTrafficNameSize];
  char HornSound[kTrafficNameSize];
  char SirenSound[kTrafficNameSize + 1];
  char TrailerName[kTrafficNameSize];  // empty: none
  float FrontHalfTrack, RearHalfTrack;
  float FrontWheelHeight, RearWheelHeight;
  float FrontAxle, RearAxle;  // z of the axles
  int32_t WheelCount;         // 4, or two per wheel marker, at most 8
  float WheelPoints[8][3];    // body units; even entries on the -x side
  float BoxMin[3], BoxMax[3];
  float FrontWeight;  // 0.55
  float WheelRadius;
  float SuspensionLower, SuspensionUpper;  // -2 and 2 once a car is built
  float TorqueCurve[kTrafficTorqueSteps];  // after the friction correction
  float EngineFriction, EngineInertia, PeakTorque;
  int32_t GearCount;
  float GearboxFirst;
  // GearCount + 2 values: one the traffic never reads, neutral, gears 1 ..
  float GearRatios[kTrafficMaxGears + 2];
  float GripScale;  // 1 once "GRIP" is read
  float Mass;       // "GRIP"; the body's mass once a car is built
  float DragFactor;
  float TurnInertia;
  float EngineSoundRpm;  // the engine speed the sample plays at its own rate
  float CameraValues[2];
  float TopSpeed;    // m/s
  CollBase* Shapes;  // owned
  uint8_t SlowVehicle;
  float SpeedFactor;  // cruise speed = top speed x this
  float SecondStreetValue;
  uint8_t StreetByte;
  float HeadlightPos[3], RearLightPos[3];  // the +x side
  float BlinkPeriod;                       // s
};

extern int32_t TrafficCarCapacity;  // the street list's car count (0: no traffic)
extern int32_t StreetTypeCount;     // type lines of the street list
extern float TrafficViewRadius;     // beyond it a car is not drawn, shadowed or lit
extern float TrafficSpawnDistance;
extern float TrafficNearDistance;  // a race car within half of it makes a car near
extern int32_t TrafficSpareValue;
extern int32_t TrafficDensity;              // density percent of the street list, 50 at start
extern StreetListEntry* StreetListEntries;  // alive only while the traffic loads
extern TrafficType* TrafficTypeArray;       // TrafficCarCapacity records
extern int32_t TrafficTypeCount;
extern int32_t TrafficCarsBuilt;  // one car per type that loaded
// The work buffer of the traffic sounds: (distance, car) pairs, one per car.
extern SortFloatPair* TrafficSoundSort;
// The state of the generator that draws each car slot's street list entry:
// 7 at program start, never reset, so every race load draws on.
extern uint32_t TrafficTypeRandom;

// The whole traffic load of a race (the race loader thread).
void LoadTraffic(const RaceInfoRecord& info);
// Reads "Traffic\Streets\<scenario>.slt" into the street globals and
// StreetListEntries; the number of type lines (0: no traffic, and the race
// info's traffic density becomes 0).
int32_t LoadStreetList(const char* scenarioName);
void FreeStreetList();
// Appends one type: definition, models, hull and geometry; false (nothing
// counted, nothing left loaded) when the definition or a required file
// fails or every type slot is taken.
bool LoadTrafficModels(const char* typeName);
// Fills the definition fields of the record at TrafficTypeCount from
// "Traffic\<t>\_<t>.trf"; false (with a log line naming the file and line)
// for a file that is missing, cut, or has an unknown keyword, a short value
// line, a name that does not fit, or values the driving step cannot run on
// (no torque, no gear, a gear ratio 0).
bool LoadTrafficDefinition(const char* typeName);
// The type's engine, horn and siren samples.
void LoadTrafficEngineSound(TrafficType* type);
// Frees the types, the cars and the traffic manager (race unload).
void FreeTrafficTypes();
// Frees the remaining work buffers and zeroes their counters.
void FreeTrafficBuffers();
// A name from a traffic file that may go into a path and a field of
// `fieldSize` bytes: it fits with its terminator and holds no backslash, '/', ':'
// and no "..".
bool TrafficDataNameOk(const char* name, size_t fieldSize);
// The type of a car, null for none.
TrafficType* CarTrafficType(const struct TrafficCar& car);
