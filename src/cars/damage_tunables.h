#pragma once

// The wear and damage tunables, read from the text file "damage" at every
// race start: one line per key and value (the 26 keys "DAM_TEMP_COOL" to
// "DAM_BRAKE_COOL", case matters); keys that are missing keep their
// defaults.
struct DamageTunablesRecord {
  float TempCool = 0.04f;
  float TempHeat = 0.01f;
  float TempGear = 5.0f;
  float TempNitro = 4.0f;
  float TempMin = 80.0f;
  float TempMax = 130.0f;
  float TempMotor = 1.0f;
  float TireDrift = 0.1f;
  float Tire2Wheel = 0.4f;
  float TireDist = 300.0f;
  float TireTemp = 0.3f;
  float TireGrip = 0.3f;
  float TireSchlupf = 10.0f;
  float BrakeTemp = 0.5f;
  float ShockFactor = 0.5f;
  float ShockOffroad = 0.5f;
  float CrashHull = 0.3f;
  float CrashBrake = 0.2f;
  float CrashChass = 1.0f;
  float CrashMotor = 1.0f;
  float CrashGear = 0.25f;
  float CrashAnim = 0.5f;
  float GearSchalt = 0.3f;
  float HullStream = 2.0f;
  float BrakeHeat = 1.0f;
  float BrakeCool = 0.5f;
  // 0.1 / TireDist.
  float TireDistFactor = 0.1f / 300.0f;
};
extern DamageTunablesRecord DamageTunables;

// Sets the defaults, then reads "damage" from the current folder.
void LoadDamageTunables();
