#pragma once

#include <string>

// The settings files as the game expects them on a fresh machine: every key
// the settings reader reads, with the value it takes when the key is absent.
// The configuration utility and the demo-data generator write them.

// Writes the defaults and "DeviceID" into "Config.ini" at `path` (created
// when missing; other keys and sections in it are kept). False when the file
// cannot be written.
bool WriteDefaultConfigIni(const std::string& path, const std::string& deviceId);

// Writes "SampleVolumes.ini" with every volume and curve at its default.
bool WriteDefaultSampleVolumes(const std::string& path);
