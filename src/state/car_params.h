#pragma once

#include <cstdint>

// A car's parameter block: its handling, engine, gearbox, tyre, sound and
// model-file settings, filled from its race entry and the data set's car
// catalogue (table 23, one column per car) and the model, engine, gearbox and
// tyre tables its columns lead to (30, 39, 40, 41). The names spelt like
// "ReifXposV" are the ones the debug tuning list prints. Lengths are world
// units.
struct CarParams {
  int32_t CarId = 0;                    // catalogue column, at least 1
  char CarName[128] = "";               // 23/3
  char InfoText1[24] = "";              // 23/15; the tuning brand's name becomes "["
  char InfoText2[24] = "";              // 23/46; likewise
  char TrailerTypeName[24] = "";        // 23/51; empty: no trailer
  int16_t ModelType = 0;                // 23/2: column of table 30, row of tables 120 and 140
  int16_t GearboxNo = 0;                // 23/12: column of table 40
  int16_t EngineNo = 0;                 // 23/11: column of table 39
  int16_t TyreNoV = 0;                  // 23/13: column of table 41, front tyres
  int16_t TyreNoH = 0;                  // 23/14: rear tyres
  float FederMin = 0;                   // 23/18 negated: lower suspension travel limit
  float FederMax = 0;                   // 23/19: upper suspension travel limit
  float Daempfer = 0;                   // 23/16: damper
  float FederCof = 0;                   // 23/17: spring coefficient
  float Stabi = 0;                      // 23/26: anti-roll
  float StabiBalV = 0;                  // 0.5: share of Stabi on the front axle
  float Masse = 0;                      // 23/32: mass
  float DrehImp = 0;                    // 23/22: yaw inertia (replaced by the handling values)
  float LuftWider = 0;                  // 23/38: air drag coefficient
  float DrehImpFa = 0;                  // 23/44: inertia factor of the body's mass set-up
  float EngineInertiaFa = 0;            // 2.5
  float FrictionFa = 0;                 // 2.5
  int16_t GewichtV = 0;                 // 23/27: percent of the weight on the front axle
  float Grip = 0;                       // 23/20
  float GripHX = 0;                     // 23/21: rear grip factor
  float BrakeFa = 0;                    // 1.0
  int16_t Antrieb = 0;                  // 23/36 minus 1: 0 rear, 1 front, 2 all wheels
  int16_t SperrDiff = 0;                // 23/41: limited-slip share in percent
  int16_t RearShare4wd = 0;             // 60: percent of the torque to the rear axle in four-wheel drive
  float HintAchs = 0;                   // 23/37: final drive ratio
  float SchlupfV = 0;                   // 23/23: slip stiffness front
  float SchlupfH = 0;                   // 23/24: rear
  int16_t SchRedV = 0;                  // 23/39: speed above which the front slip stiffness drops
  int16_t SchRedH = 0;                  // 23/40: rear
  float SchwpHoch = 0;                  // 23/28: height of the centre of gravity
  float RuekStell = 0;                  // 23/25: self-aligning torque
  int16_t NMFaktor = 0;                 // 23/29: torque factor in percent
  float TopSpeed = 0;                   // 23/10 in km/h, stored in m/s
  uint8_t OffRoad = 0;                  // 23/42 above 2
  uint64_t AddOnId = 0;                 // 30/79 hexadecimal: the car's files lie under "AddOns\Autos"
  char ModelFolder[24] = "";            // 30/2: folder and base name of the car's files
  float ReifXposV = 0;                  // 30/5: half track width front
  float ReifXposH = 0;                  // 30/6: rear
  float ReifZposV = 0;                  // 30/7: longitudinal wheel position front
  float ReifZposH = 0;                  // 30/8: rear
  int16_t BrakeLightMaterials[3] = {};  // 30/9..11: from 1, 0 none
  float ChaseDistance = 0;              // 30/16
  float ChaseHeight = 0;                // 30/15
  float CockpitEye[3] = {};             // 30/26, 30/19, 30/20
  float EyeHeight = 0;                  // 30/17: hood and mirror views
  float MountForward = 0;               // 30/75: mounted and rear cameras
  float MountHeight = 0;                // 30/74
  float ReifYpos = 0;                   // 23/43: wheel mount height
  float HeadPivot[3] = {};              // 30/43..45: the driver's head
  float SteeringWheelPivot[3] = {};     // 30/46..48
  float SteeringWheelTilt = 0;          // 30/49
  // [0] reverse (40/10), [1] neutral (0), [2..8] forward gears 1..7 (40/3..9).
  float GearRatio[9] = {};
  int32_t GearCount = 0;       // 40/2: forward gears, 1..7
  float NMStep = 0;            // 39/24: rpm per torque-curve step
  float TorqueTable[31] = {};  // torque at rpm i * NMStep: 39/3..23, 39/25, 39/26, 39/42..49
  float TorqueEnd = 0;         // 0
  float MaxRpm = 0;            // 39/2
  float Sound0 = 0;            // 39/27: engine sound pitch factor
  char EngineSound[24] = "";   // 39/28: engine sound table
  int32_t SndVolume = 0;       // 39/36, 50..140
  int32_t SaugSound = 0;       // 39/37: intake
  int32_t LastSound = 0;       // 39/38: load
  int32_t AuspSound = 0;       // 39/39: exhaust
  int32_t MotoSound = 0;       // 39/40: engine
  int32_t DzbOffset = 0;       // 39/41: rev-limiter offset in rpm
  float ReifRadV = 0;          // 41/2 of the front tyre column: tyre radius
  float ReifRadH = 0;          // rear
  float FelgeV = 0;            // 41/4: rim radius
  float FelgeH = 0;
  float RfBreitV = 0;  // 41/3: tyre width
  float RfBreitH = 0;
  uint8_t IsTruck = 0;  // 23/7 is 15
};
