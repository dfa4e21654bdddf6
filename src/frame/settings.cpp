#include "frame/settings.h"

#include <strings.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "frame/call_trace.h"
#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "frame/user_data_folder.h"
#include "frame/winmain.h"
#include "platform/fs.h"
#include "platform/gfx/adapter.h"
#include "platform/gfx/video_memory.h"
#include "platform/ini.h"
#include "platform/sound.h"

int32_t Xres;
int32_t Yres;
int32_t ColorMode;
int32_t TexRes;
int32_t EnvMode;
int32_t ViewDistanceLevel;
bool FarView;
int32_t GrassDetail;
int32_t CarShadow3D;
int32_t WinXres;
int32_t WinYres;
bool WideWindow;
int32_t AntiAlias;
bool MotionBlur;
int32_t AnisotropicFilter;
int32_t UseSwapMode;
int32_t UseBackBuffers;
int32_t UseInterval;
bool AspectFromView;
bool PostMotionBlur;
bool DoCenterWindow;
int32_t ShadowMapSize;
int32_t CubeMapSize;
bool QuadroOut;
bool QuadroBuffer;
int32_t OutputRate;
bool SoundEnable;
bool MusicEnable;
bool PlayVideos;
bool KeyEnabled;
bool NoSteerAid;
bool NoVarProj;
ProjectionSettings Projection;
SampleVolumeSettings SampleVolumes;

namespace {

// Why the last ReadConfigIni gave false (see ConfigIniTrouble).
std::string g_ConfigIniTrouble;

// Lines about the settings files already said (see SayUnusableSetting).
std::mutex g_BadValuesMutex;
std::set<std::string> g_BadValuesTold;

// A line about a settings file, said once per process (a file read again at
// a restart or when a race resumes does not say it again): in the debug log,
// and on stderr as well when `toStderr`, its control bytes shown escaped.
void SaySettingsLineOnce(const std::string& line, bool toStderr) {
  const std::string shown = ShowControlBytes(line);
  {
    std::lock_guard<std::mutex> lock(g_BadValuesMutex);
    if (!g_BadValuesTold.insert(shown).second) return;
  }
  DebugLog("%s\n", shown.c_str());
  if (toStderr) std::fprintf(stderr, "Ember Chase: %s\n", shown.c_str());
}

// Limits the game cannot run outside of. The shadow atlas holds four
// cascades of half its size and its shaders divide by the size; the cube
// target is made at its size; the texture size limit is a table of three.
constexpr int32_t kMinShadowMapSize = 128;
constexpr int32_t kMaxShadowMapSize = 8192;
constexpr int32_t kMinCubeMapSize = 16;
constexpr int32_t kMaxCubeMapSize = 2048;
// Display and window sizes: at least a pixel, and no larger than a window
// the platform can open.
constexpr int32_t kMaxScreenSize = 16384;
// The sound layer makes no buffer faster than this.
constexpr int32_t kMaxOutputRate = int32_t(platform::sound::DSBFREQUENCY_MAX);

// A settings file and what reading it found wrong. The problems go to the
// debug log; those of "Config.ini" also go to stderr, since that file
// decides whether there is a debug log at all, and so do the values of any
// file that the game cannot use (SayUnusableSetting).
struct IniFile {
  std::string path;
  std::string shown;          // how the lines about the file name it
  const char* name;           // for the lines about its keys
  bool toStderr = false;      // "Config.ini"
  bool readable = false;      // there and read; only then are missing keys worth a line
  bool refused = false;       // a link out of the game folder: nothing in it is read
  mutable int keysAsked = 0;  // the keys looked for in it, and those not there
  mutable int keysMissing = 0;

  std::string unread;  // why the file was not read (empty when it was): "... not found" and the like

  // `gameFolder`: the file lies beside the program and is read as the
  // game's own files are, never through a link out of the game folder.
  // `shown`: how the lines about the file name it.
  IniFile(std::string p, const char* n, bool err, bool gameFolder, const std::string& shownAs)
      : path(std::move(p)), shown(shownAs), name(n), toStderr(err) {
    std::string bytes, link;
    readable =
        gameFolder ? ReadGameFolderFile(path.c_str(), &bytes, &link) : platform::ReadWholeFile(path, &bytes);
    const int error = errno;
    if (readable) return;
    refused = !link.empty();
    if (refused)
      unread = shown + " leads outside the game folder through the link \"" + link + "\"";
    else if (platform::FileExists(path))
      unread = shown + " cannot be read (" + std::strerror(error) + ")";
    else
      unread = shown + " not found";
  }

  // A key that is there with a value (an empty value counts as missing, as
  // the profile functions read it).
  bool Has(const char* section, const char* key) const {
    char probe[2];
    platform::GetPrivateProfileString(section, key, "", probe, sizeof probe, path.c_str());
    return probe[0] != '\0';
  }
  // A key that the reader looks for; one that is not there takes its
  // default without a word of its own.
  void NoteMissing(const char* section, const char* key) const {
    if (!readable) return;
    ++keysAsked;
    if (!Has(section, key)) ++keysMissing;
  }
  // One line, once, for a file that lacks keys (a file cut short, a file
  // of an older version), with what makes a whole one (`remedy`, or empty).
  void ReportMissing(const char* remedy) const {
    if (keysMissing > 0) {
      char line[1200];
      std::snprintf(line, sizeof line,
                    "%s lacks %d of the %d keys the game reads in it; they take their defaults%s",
                    shown.c_str(), keysMissing, keysAsked, remedy);
      SaySettingsLineOnce(line, toStderr);
    }
    keysAsked = keysMissing = 0;
  }

  // A value the game cannot use, with what is used instead.
  void BadValue(const char* section, const char* key, const char* value, const char* why,
                const std::string& fallback) const {
    char line[400];
    std::snprintf(line, sizeof line, "%s: [%s] %s \"%s\" %s; %s", name, section, key, value, why,
                  fallback.c_str());
    SayUnusableSetting(line);
  }

  // A key's integer: the leading number, as the profile reader takes it
  // whatever follows it ("1024 ; wide" is 1024, "44100Hz" 44100). A value
  // that begins with no number ("nan", "abc") or whose number does not fit
  // in 32 bits ("99999999999") is no setting: the default stands, with a
  // line. What follows the digits is not read: "1e10" is 1.
  int32_t Int(const char* section, const char* key, int32_t defaultValue) const {
    if (refused) return defaultValue;
    NoteMissing(section, key);
    int32_t value = defaultValue;
    std::string text;
    const platform::ProfileNumber kind =
        platform::GetPrivateProfileNumber(section, key, path.c_str(), &value, &text);
    if (kind == platform::ProfileNumber::kNoNumber || kind == platform::ProfileNumber::kPast32Bits)
      BadValue(section, key, text.substr(0, 63).c_str(),
               kind == platform::ProfileNumber::kNoNumber ? "is not a number" : "does not fit in 32 bits",
               "the default " + std::to_string(defaultValue) + " is used");
    return value;
  }
  // The same within lo..hi; a value outside takes the default too.
  int32_t Ranged(const char* section, const char* key, int32_t defaultValue, int32_t lo, int32_t hi) const {
    const int32_t value = Int(section, key, defaultValue);
    if (value >= lo && value <= hi) return value;
    char why[64], text[16];
    if (lo == INT32_MIN)
      std::snprintf(why, sizeof why, "is above %d", hi);
    else
      std::snprintf(why, sizeof why, "is out of range (%d to %d)", lo, hi);
    std::snprintf(text, sizeof text, "%d", value);
    BadValue(section, key, text, why, "the default " + std::to_string(defaultValue) + " is used");
    return defaultValue;
  }
  // The same brought into lo..hi: a value outside takes the nearer end.
  int32_t Clamped(const char* section, const char* key, int32_t defaultValue, int32_t lo, int32_t hi) const {
    const int32_t value = Int(section, key, defaultValue);
    if (value >= lo && value <= hi) return value;
    const int32_t clamped = value < lo ? lo : hi;
    char why[64], text[16];
    std::snprintf(why, sizeof why, "is out of range (%d to %d)", lo, hi);
    std::snprintf(text, sizeof text, "%d", value);
    BadValue(section, key, text, why, std::to_string(clamped) + " is used");
    return clamped;
  }
  bool Switch(const char* section, const char* key, int32_t defaultValue) const {
    return Int(section, key, defaultValue) != 0;
  }
};

// One "Projection" value: the setting in the file's unit, replaced by the
// file's text when that is not empty and does not begin with '?', then back
// in the stored unit. Text without a number reads as 0; a value outside
// lo..hi (in the file's unit) or one that is no number ("nan", "inf") keeps
// the setting.
void ReadProjectionValue(const IniFile& ini, const char* key, float* setting, float unit, float lo,
                         float hi) {
  char text[80];
  platform::GetPrivateProfileString("Projection", key, "?", text, sizeof text, ini.path.c_str());
  float value = *setting / unit;
  ini.NoteMissing("Projection", key);
  if (text[0] != '\0' && text[0] != '?') {
    const double parsed = std::atof(text);
    if (parsed >= lo && parsed <= hi) {
      value = float(parsed);
    } else {
      char why[80], kept[48];
      if (std::isfinite(parsed))
        std::snprintf(why, sizeof why, "is out of range (%g to %g)", double(lo), double(hi));
      else
        std::snprintf(why, sizeof why, "is not a number");
      std::snprintf(kept, sizeof kept, "%g kept", double(value));
      ini.BadValue("Projection", key, text, why, kept);
    }
  }
  *setting = value * unit;
}

void ApplyDebugLogSetting(const IniFile& ini) {
  if (ini.Switch("Debug", "Logging", 0)) {
    std::string log = UserDataFolderPath() + "/emberchase.log";
    std::string problem;
    if (!DebugLogOpenFile(log, &problem))
      std::fprintf(stderr, "Ember Chase: no debug log this run: \"%s\" cannot be opened (%s)\n", log.c_str(),
                   problem.c_str());
    else if (!UserDataFolderProblem().empty())
      DebugLog("Data folder: %s\n", UserDataFolderProblem().c_str());
  } else {
    DebugLogClose();
  }
}

}  // namespace

const std::string& ConfigIniTrouble() {
  return g_ConfigIniTrouble;
}

void SayUnusableSetting(const char* line) {
  SaySettingsLineOnce(line, true);
}

void ResetSettingsToProgramStart() {
  Xres = 800;
  Yres = 600;
  ColorMode = 22;
  TexRes = 2;
  EnvMode = 1;
  ViewDistanceLevel = 2;
  FarView = false;
  GrassDetail = 2;
  CarShadow3D = 1;
  WinXres = 800;
  WinYres = 600;
  WideWindow = false;
  AntiAlias = 0;
  MotionBlur = false;
  AnisotropicFilter = -1;
  UseSwapMode = 0;
  UseBackBuffers = 1;
  UseInterval = 1;
  AspectFromView = false;
  PostMotionBlur = false;
  DoCenterWindow = true;
  ShadowMapSize = 2048;
  CubeMapSize = 256;
  QuadroOut = false;
  QuadroBuffer = false;
  OutputRate = 48000;
  SoundEnable = true;
  MusicEnable = true;
  PlayVideos = true;
  KeyEnabled = false;
  NoSteerAid = false;
  NoVarProj = false;
  Projection =
      ProjectionSettings{2.0f, 0.0f, 1.0f, 300.0f * kKmhToMs, 1.25f, 0.0f, 1.0f, 300.0f * kKmhToMs, 0.0f};
  {
    std::lock_guard<std::mutex> lock(g_BadValuesMutex);
    g_BadValuesTold.clear();
  }
  SampleVolumes = SampleVolumeSettings{1.0f, 0.4f, 0.5f, 0.75f, 0.3f, 0.2f, 1.0f, 1.0f, 1.0f,
                                       1.0f, 0.5f, 0.3f, 0.3f,  1.5f, 0.5f, 2.0f, 1.0f};
}

namespace {
// Settings start with their program-start values.
struct SettingsInit {
  SettingsInit() { ResetSettingsToProgramStart(); }
} g_SettingsInit;
}  // namespace

uint64_t VideoMemoryBytes = 0;

void QueryVideoMemory() {
  RecordSubsystemCall("QueryVideoMemory");
  VideoMemoryBytes = platform::gfx::QueryVideoMemory();
}

bool ReadConfigIni() {
  const std::string path = UserDataFolderPath() + "\\Config.ini";
  IniFile ini(path, "Config.ini", true, false, "\"" + platform::ResolvePath(path) + "\"");
  g_ConfigIniTrouble = ini.unread;
  ApplyDebugLogSetting(ini);

  QueryVideoMemory();

  // The settings must have been made for the adapter in this machine.
  platform::gfx::AdapterIdentity adapter = platform::gfx::GetAdapterIdentity();
  std::string expected = platform::gfx::FormatAdapterDeviceId(adapter);
  char deviceId[48];
  platform::GetPrivateProfileString("Resolution", "DeviceID", "???", deviceId, sizeof deviceId,
                                    ini.path.c_str());
  bool result = strcasecmp(deviceId, expected.c_str()) == 0;
  if (!result && ini.readable)
    g_ConfigIniTrouble =
        "\"" + platform::ResolvePath(path) + "\"" +
        (std::strcmp(deviceId, "???") == 0
             ? std::string(" names no graphics adapter (it has no DeviceID)")
             : " was made for another graphics adapter (its DeviceID is \"" + std::string(deviceId) +
                   "\", this one's " + expected + ", " + adapter.Description + ")");
  // Said to the player by the caller, with what happens then; the file's
  // own bytes (its DeviceID, a link's target) with their control bytes
  // escaped.
  g_ConfigIniTrouble = ShowControlBytes(g_ConfigIniTrouble);
  if (!result) DebugLog("Config.ini: %s\n", g_ConfigIniTrouble.c_str());

  if (result) {
    Xres = ini.Ranged("Resolution", "Xres", 800, 1, kMaxScreenSize);
    Yres = ini.Ranged("Resolution", "Yres", 600, 1, kMaxScreenSize);
    ColorMode = ini.Int("Resolution", "ColorMode", 22);
    TexRes = ini.Clamped("Resolution", "TexRes", 2, 0, 2);
    EnvMode = ini.Clamped("Resolution", "EnvMode", 1, 0, 3);

    int32_t viewDist = ini.Int("Resolution", "ViewDist", 0);
    int64_t level = 3 - int64_t(viewDist);
    FarView = false;
    if (level < 0) level = 0;
    if (level > 2) {
      level = 2;
      FarView = true;
    }
    ViewDistanceLevel = int32_t(level);

    GrassDetail = ini.Clamped("Resolution", "GrassDetail", 2, 0, 5);
    CarShadow3D = ini.Clamped("Resolution", "CarShadow3D", 1, 0, 2);
    WinXres = ini.Ranged("Resolution", "WinXres", Xres, 1, kMaxScreenSize);
    g_Windowed = ini.Int("Resolution", "FullScreen", 1) == 0;
    WideWindow = g_Windowed ? ini.Switch("Resolution", "WideWindow", 0) : false;
    AntiAlias = ini.Int("Resolution", "AntiAlias", 0);
    MotionBlur = ini.Switch("Resolution", "MotionBlur", 0);
    PostMotionBlur = MotionBlur;
    AnisotropicFilter = ini.Int("Resolution", "AnisotropicFilter", -1);
    UseSwapMode = ini.Int("Resolution", "UseSwapMode", 0);
    UseBackBuffers = ini.Int("Resolution", "UseBackBuffers", 1);
    UseInterval = ini.Int("Resolution", "UseInterval", 1);
    AspectFromView = true;
  }

  DoCenterWindow = ini.Switch("Resolution", "DoCenterWindow", 1);
  ShadowMapSize =
      ini.Clamped("Resolution", "ShadowMapSize", ShadowMapSize, kMinShadowMapSize, kMaxShadowMapSize);
  CubeMapSize = ini.Clamped("Resolution", "CubeMapSize", CubeMapSize, kMinCubeMapSize, kMaxCubeMapSize);
  QuadroOut = ini.Switch("Sound", "QuadroOut", 0);
  QuadroBuffer = QuadroOut;
  // A rate the output cannot open at takes the default; one below what the
  // mixer needs is kept, and the sound then stays off.
  OutputRate = ini.Ranged("Sound", "SampleRate", 48000, INT32_MIN, kMaxOutputRate);
  SoundEnable = ini.Switch("Sound", "SoundEnable", 1);
  MusicEnable = ini.Switch("Sound", "MusicEnable", 1);
  PlayVideos = ini.Switch("Videos", "PlayVideos", 1);
  KeyEnabled = ini.Switch("Debug", "KeyEnabled", 0);
  NoSteerAid = ini.Switch("Debug", "NoSteerAid", 0);
  NoVarProj = ini.Switch("Debug", "NoVarProj", 0);

  // Projection factors are the camera's focal length (the chase camera's is
  // 2; 100 would narrow its view to about a degree); speeds in km/h; the
  // camera's tilt in degrees, at most straight down or up.
  constexpr float kMaxFactor = 100.0f, kMaxSpeed = 1000.0f, kMaxTilt = 90.0f;
  ReadProjectionValue(ini, "StartProj", &Projection.StartProj, 1.0f, 0.0f, kMaxFactor);
  ReadProjectionValue(ini, "StartSpeed", &Projection.StartSpeed, kKmhToMs, -kMaxSpeed, kMaxSpeed);
  ReadProjectionValue(ini, "EndProj", &Projection.EndProj, 1.0f, 0.0f, kMaxFactor);
  ReadProjectionValue(ini, "EndSpeed", &Projection.EndSpeed, kKmhToMs, -kMaxSpeed, kMaxSpeed);
  ReadProjectionValue(ini, "StartProjH", &Projection.StartProjH, 1.0f, 0.0f, kMaxFactor);
  ReadProjectionValue(ini, "StartSpeedH", &Projection.StartSpeedH, kKmhToMs, -kMaxSpeed, kMaxSpeed);
  ReadProjectionValue(ini, "EndProjH", &Projection.EndProjH, 1.0f, 0.0f, kMaxFactor);
  ReadProjectionValue(ini, "EndSpeedH", &Projection.EndSpeedH, kKmhToMs, -kMaxSpeed, kMaxSpeed);
  ReadProjectionValue(ini, "CamDown", &Projection.CamDown, kDegToRad, -kMaxTilt, kMaxTilt);

  // The keys that were missing, when the settings are used at all.
  if (result)
    ini.ReportMissing("; the configuration utility EC_Setup writes a whole one, every key at its default");

  ReadSampleVolumes();

  // Window height from the width: 16:9 or 4:3, in whole pixels.
  int64_t height = WideWindow ? int64_t(WinXres) * 9 / 16 : int64_t(WinXres) * 3 / 4;
  WinYres = int32_t(height);
  if (g_Windowed) {
    Xres = WinXres;
    Yres = WinYres;
  }
  return result;
}

namespace {

float VolumeFactor(const IniFile& ini, const char* section, const char* key, int32_t defaultPercent) {
  int32_t percent = ini.Int(section, key, defaultPercent);
  if (percent < 0) {
    char line[200];
    std::snprintf(line, sizeof line, "SampleVolumes.ini: [%s] %s %d is negative, using 0", section, key,
                  percent);
    SayUnusableSetting(line);
    percent = 0;
  }
  return float(uint32_t(percent)) * 0.01f;
}

// A threshold share of the engine sound curves: below 100 percent, or the
// curve would divide by zero (or turn upside down).
float ThresholdFactor(const IniFile& ini, const char* section, int32_t defaultPercent) {
  const float f = VolumeFactor(ini, section, "Threshold", defaultPercent);
  if (f < 1.0f) return f;
  char line[200];
  std::snprintf(line, sizeof line, "SampleVolumes.ini: [%s] Threshold %.0f is not below 100, using %d",
                section, double(f * 100.0f), defaultPercent);
  SayUnusableSetting(line);
  return float(defaultPercent) * 0.01f;
}

}  // namespace

void ReadSampleVolumes() {
  IniFile ini(platform::GetCurrentDirectory() + "\\SampleVolumes.ini", "SampleVolumes.ini", false, true,
              "SampleVolumes.ini");
  if (!ini.unread.empty())
    SaySettingsLineOnce(ini.unread + "; every setting in it keeps its default", ini.toStderr);
  SampleVolumeSettings& v = SampleVolumes;
  v.KollAutoLandschaft = VolumeFactor(ini, "Volumes", "KollAutoLandschaft", 100);
  v.FahrGeraeusch = VolumeFactor(ini, "Volumes", "FahrGeraeusch", 40);
  v.LastGeraeusch = VolumeFactor(ini, "Volumes", "LastGeraeusch", 50);
  v.ReifenQuietschen = VolumeFactor(ini, "Volumes", "ReifenQuietschen", 75);
  v.SpielerMotor = VolumeFactor(ini, "Volumes", "SpielerMotor", 30);
  v.GegnerMotor = VolumeFactor(ini, "Volumes", "GegnerMotor", 20);
  v.PyloneKicksound = VolumeFactor(ini, "Volumes", "PyloneKicksound", 100);
  v.PyloneBouncing = VolumeFactor(ini, "Volumes", "PyloneBouncing", 100);
  v.KollAutoAuto = VolumeFactor(ini, "Volumes", "KollAutoAuto", 100);
  v.Explosion = VolumeFactor(ini, "Volumes", "Explosion", 100);
  v.Sirene = VolumeFactor(ini, "Volumes", "Sirene", 50);
  v.LastGerThreshold = ThresholdFactor(ini, "LastGer", 30);
  v.LastGerCurve = VolumeFactor(ini, "LastGer", "Curve", 30);
  v.LastGerApVol = VolumeFactor(ini, "LastGer", "ApVol", 150);
  v.SaugThreshold = ThresholdFactor(ini, "Saug", 50);
  v.SaugCurve = VolumeFactor(ini, "Saug", "Curve", 200);
  v.SaugVol = VolumeFactor(ini, "Saug", "Vol", 100);
  ini.ReportMissing("");
}
