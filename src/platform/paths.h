#pragma once

#include <cstddef>
#include <string>

// The common application data folder (what SHGetFolderPathA gives for
// CSIDL_COMMON_APPDATA). The game builds its per-machine data folder below
// it by appending "\Quellwerk" and "\EmberChase" itself, creating each level
// that is missing; this layer only stands in for the common folder:
//
//   $EMBERCHASE_DATA_HOME   when set and not empty (tests, portable installs)
//   $XDG_DATA_HOME          when set to an absolute path
//   ~/.local/share          otherwise ($HOME, else the password database)
//
// So EMBERCHASE_DATA_HOME names the COMMON folder, not the final one: with
// EMBERCHASE_DATA_HOME=/tmp/d the game keeps "Config.ini" in
// /tmp/d/Quellwerk/EmberChase/Config.ini. Tools that prepare a data folder
// for the game (the demo generator, tests) find that place with
// GameDataFolderIn. A relative EMBERCHASE_DATA_HOME is taken relative to the
// current folder at the time of the call and returned as an absolute path.

namespace platform {

// SHGetFolderPathA(CSIDL_COMMON_APPDATA [| CSIDL_FLAG_CREATE]): the folder
// without a trailing separator. With `create` the folder and the folders
// above it are created when missing, and the call fails when that is not
// possible. False when no folder can be had (no variable and no home), with
// the reason in `problem` when given: which folder cannot be made, why, and
// which variable (or the user database) named it.
bool GetCommonAppDataFolder(std::string* folder, bool create, std::string* problem = nullptr);

// Bounded form for the game's fixed buffers: fails (leaving an empty string)
// when the path does not fit into `size` characters with its terminator.
bool GetCommonAppDataFolder(char* buffer, size_t size, bool create);

// Maker and product level the game appends to the common folder.
inline constexpr const char* kDataFolderMaker = "Quellwerk";
inline constexpr const char* kDataFolderProduct = "EmberChase";

// The game's per-machine data folder below a common folder:
// common + "/Quellwerk/EmberChase".
std::string GameDataFolderIn(const std::string& commonFolder);

}  // namespace platform
