/*
 * Holds two tables of section, key and value texts and writes them to ini files one key at a time
 * through the platform's profile writer. Both public functions go through WriteKeys, which stops
 * at the first key that fails and takes nothing back, so a false result can leave a file with part
 * of its defaults.
 */
#include "frame/config_defaults.h"

#include "platform/ini.h"

namespace {

struct DefaultKey {
  const char* section;
  const char* key;
  const char* value;
};

// "DeviceID" has no row here because its value comes from the caller of WriteDefaultConfigIni.
constexpr DefaultKey kConfigDefaults[] = {
    {"Resolution", "Xres", "800"},
    {"Resolution", "Yres", "600"},
    {"Resolution", "ColorMode", "22"},
    {"Resolution", "TexRes", "2"},
    {"Resolution", "EnvMode", "1"},
    {"Resolution", "ViewDist", "0"},
    {"Resolution", "GrassDetail", "2"},
    {"Resolution", "CarShadow3D", "1"},
    {"Resolution", "WinXres", "800"},
    {"Resolution", "FullScreen", "1"},
    {"Resolution", "WideWindow", "0"},
    {"Resolution", "AntiAlias", "0"},
    {"Resolution", "MotionBlur", "0"},
    {"Resolution", "AnisotropicFilter", "-1"},
    {"Resolution", "UseSwapMode", "0"},
    {"Resolution", "UseBackBuffers", "1"},
    {"Resolution", "UseInterval", "1"},
    {"Resolution", "DoCenterWindow", "1"},
    {"Resolution", "ShadowMapSize", "2048"},
    {"Resolution", "CubeMapSize", "256"},
    {"Resolution", "DisableGInst", "0"},
    {"Sound", "QuadroOut", "0"},
    {"Sound", "SampleRate", "48000"},
    {"Sound", "SoundEnable", "1"},
    {"Sound", "MusicEnable", "1"},
    {"Videos", "PlayVideos", "1"},
    {"Debug", "Logging", "0"},
    {"Debug", "KeyEnabled", "0"},
    {"Debug", "NoSteerAid", "0"},
    {"Debug", "NoVarProj", "0"},
    {"Projection", "StartProj", "2.0"},
    {"Projection", "StartSpeed", "0"},
    {"Projection", "EndProj", "1.0"},
    {"Projection", "EndSpeed", "300"},
    {"Projection", "StartProjH", "1.25"},
    {"Projection", "StartSpeedH", "0"},
    {"Projection", "EndProjH", "1.0"},
    {"Projection", "EndSpeedH", "300"},
    {"Projection", "CamDown", "0"},
};

// A key has its meaning only together with its section: "Threshold" is 30 under "LastGer" but 50
// under "Saug".
constexpr DefaultKey kSampleVolumeDefaults[] = {
    {"Volumes", "KollAutoLandschaft", "100"},
    {"Volumes", "FahrGeraeusch", "40"},
    {"Volumes", "LastGeraeusch", "50"},
    {"Volumes", "ReifenQuietschen", "75"},
    {"Volumes", "SpielerMotor", "30"},
    {"Volumes", "GegnerMotor", "20"},
    {"Volumes", "PyloneKicksound", "100"},
    {"Volumes", "PyloneBouncing", "100"},
    {"Volumes", "KollAutoAuto", "100"},
    {"Volumes", "Explosion", "100"},
    {"Volumes", "Sirene", "50"},
    {"LastGer", "Threshold", "30"},
    {"LastGer", "Curve", "30"},
    {"LastGer", "ApVol", "150"},
    {"Saug", "Threshold", "50"},
    {"Saug", "Curve", "200"},
    {"Saug", "Vol", "100"},
};

// N is deduced from the array, so a row added to a table is written without a count to update.
template <size_t N>
bool WriteKeys(const DefaultKey (&keys)[N], const std::string& path) {
  for (const DefaultKey& k : keys)
    if (!platform::WritePrivateProfileString(k.section, k.key, k.value, path.c_str())) return false;
  return true;
}

}  // namespace

bool WriteDefaultConfigIni(const std::string& path, const std::string& deviceId) {
  // Written before the table, so a file that cannot be written is reported before any default is
  // tried.
  if (!platform::WritePrivateProfileString("Resolution", "DeviceID", deviceId.c_str(), path.c_str()))
    return false;
  return WriteKeys(kConfigDefaults, path);
}

bool WriteDefaultSampleVolumes(const std::string& path) {
  return WriteKeys(kSampleVolumeDefaults, path);
}
