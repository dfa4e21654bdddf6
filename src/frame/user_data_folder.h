#pragma once

#include <string>

// The per-machine data folder as a whole path (built on first use, see
// GetUserDataFolder in frame/winmain.h). Start-up code uses it where a fixed
// buffer could cut a long path.
const std::string& UserDataFolderPath();

// What keeps the data folder from being used, in words for the player, or
// "" when nothing does: no folder could be found or made (the current folder
// stands in for it), a level of it cannot be made, or this user may not
// write to it. The text says why and ends with what to do.
const std::string& UserDataFolderProblem();

// Writes that text, when there is one, to stderr. (The settings reader
// writes it to the debug log when it opens the log.)
void ReportUserDataFolderProblem();
