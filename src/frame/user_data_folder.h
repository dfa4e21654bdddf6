#pragma once

#include <string>

// The per-machine data folder as a whole path (built on first use, see
// GetUserDataFolder in frame/winmain.h). Start-up code uses it where a fixed
// buffer could cut a long path.
const std::string& UserDataFolderPath();
