#pragma once

#include <cstdint>
#include <string>

// The settings of "Config.ini" (per-machine data folder) and
// "SampleVolumes.ini" (program folder), read at every pass of the restart
// loop. Each setting is a process-wide global named after its key.

// Reads "Config.ini". True when the file was made for the graphics adapter
// in this machine and the graphics keys were read; false otherwise, and the
// caller starts the configuration utility and ends. Reads
// "SampleVolumes.ini" at its end.
bool ReadConfigIni();

// Why the last ReadConfigIni gave false, for the line that says what happens
// then: '"<path>" not found', '"<path>" was made for another graphics adapter
// (...)' and the like. Empty after a true result.
const std::string& ConfigIniTrouble();

// Reads "SampleVolumes.ini" of the program folder; a missing file or key
// gives the defaults.
void ReadSampleVolumes();

// The adapter's video memory in bytes, kept in VideoMemoryBytes; the settings
// reader asks for it before it reads "Config.ini".
void QueryVideoMemory();
extern uint64_t VideoMemoryBytes;

// A line about a value of a settings file that the game cannot use and
// replaces (the file, the key, the value, and what is used instead). Said
// on stderr and in the debug log, which is off unless "Config.ini" switches
// it on; once per process: a file read again, at a restart or when a race
// resumes, does not say it again (ResetSettingsToProgramStart forgets).
void SayUnusableSetting(const char* line);

// The output rates the sound runs at: the mixer needs at least this one.
constexpr int32_t kMinOutputRate = 22050;

// The values every setting has at program start (tests use it to begin from
// a clean process state).
void ResetSettingsToProgramStart();

// ---- "Resolution": graphics keys (read only for the right adapter) ----
extern int32_t Xres;               // display width
extern int32_t Yres;               // display height
extern int32_t ColorMode;          // back-buffer format number (22 = X8R8G8B8)
extern int32_t TexRes;             // texture resolution level 0..2
extern int32_t EnvMode;            // environment mapping mode 0..3
extern int32_t ViewDistanceLevel;  // 0..2 from "ViewDist" (0 the farthest)
extern bool FarView;               // "ViewDist" asks for more than level 2
extern int32_t GrassDetail;        // grass density 0..5
extern int32_t CarShadow3D;        // car shadow mode 0..2
extern int32_t WinXres;            // window width
extern int32_t WinYres;            // window height, derived from WinXres and WideWindow
extern bool WideWindow;            // 16:9 window (windowed only)
extern int32_t AntiAlias;          // multisample level
extern bool MotionBlur;
extern int32_t AnisotropicFilter;  // -1: the device's own choice
extern int32_t UseSwapMode;
extern int32_t UseBackBuffers;
extern int32_t UseInterval;
extern bool AspectFromView;  // set by every successful read
extern bool PostMotionBlur;  // the post-processing chain's copy of MotionBlur
// (windowed: g_Windowed of frame/winmain.h)

// ---- "Resolution": read in every case ----
extern bool DoCenterWindow;
extern int32_t ShadowMapSize;  // texels; kept when the key is absent
extern int32_t CubeMapSize;    // texels; kept when the key is absent

// ---- "Sound", "Videos", "Debug" ----
extern bool QuadroOut;      // four-channel mixing
extern bool QuadroBuffer;   // four-channel streaming buffer
extern int32_t OutputRate;  // "SampleRate": wanted mixer output rate in Hz
extern bool SoundEnable;
extern bool MusicEnable;
extern bool PlayVideos;
extern bool KeyEnabled;
extern bool NoSteerAid;
extern bool NoVarProj;

// ---- "Projection": speed-dependent field of view (speeds in m/s, CamDown
// in radians) ----
struct ProjectionSettings {
  float StartProj;
  float StartSpeed;
  float EndProj;
  float EndSpeed;
  float StartProjH;
  float StartSpeedH;
  float EndProjH;
  float EndSpeedH;
  float CamDown;
};
extern ProjectionSettings Projection;

// ---- "SampleVolumes.ini": factors (percent / 100) ----
struct SampleVolumeSettings {
  float KollAutoLandschaft;
  float FahrGeraeusch;
  float LastGeraeusch;
  float ReifenQuietschen;
  float SpielerMotor;
  float GegnerMotor;
  float PyloneKicksound;
  float PyloneBouncing;
  float KollAutoAuto;
  float Explosion;
  float Sirene;
  float LastGerThreshold;
  float LastGerCurve;
  float LastGerApVol;
  float SaugThreshold;
  float SaugCurve;
  float SaugVol;
};
extern SampleVolumeSettings SampleVolumes;

// Unit factors of the settings files.
constexpr float kKmhToMs = 0.2777778f;
constexpr float kDegToRad = 0.017453292f;
