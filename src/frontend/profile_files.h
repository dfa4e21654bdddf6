#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/chunk_file.h"

class FE_Interface;
class MissionsCasesData;
struct Profile;
struct RaceSetup;
namespace KTB {
class CF_NDDataSet;
}

// The profile files and "Global.opt" in the folder "SavedGame" of the
// per-machine data folder. A profile file holds, in this order, the chunks
// "PreviewData", "GameOptions", "RaceOptions", "PlayerStats",
// "PlayerStats64", "PlayerStatsFloat", "Collectables", "SplitSels" (pairs of
// key and value), "CaseProgress" (the career) and the released columns of
// the tracks, cases, cars and locations tables. The profile record itself
// lives in state/profile.h for the sound and race code; these are its file
// operations. Unless an argument names a profile, they work on the front
// end's current profile (the player record's name).
//
// A profile file is outside input: keys outside their ranges are skipped,
// and every value that indexes something (cases, missions, cars, table
// columns) is checked, a bad one replaced by its default with a log line.

// The name that marks the unnamed profile.
constexpr const char* kUnnamedProfile = "*UnnamedSavegame*";

// "<data folder>\SavedGame\Heron42v6<name in upper-case hex>.sav";
// "...\Heron42v6.sav" for the unnamed profile.
std::string Profile_MakeFileName(const char* name);
// The save folder's profile files.
int Profile_CountFiles();
// Their profile names, the newest file first.
void Profile_ListNames(std::vector<std::string>* names);
// A new profile of that name: default options, a new career and race setup.
void Profile_New(FE_Interface& fe, const char* name);
// Reads the current profile's file over the new profile; false when it is
// missing or cannot be read whole. A file that cannot be read (or whose
// reading ends at a damaged chunk) is kept aside, see Profile_Open.
bool Profile_Load(FE_Interface& fe);
// Opens a profile file for reading. A file that is there but is no readable
// chunk file is renamed "<file>.damaged" (".damaged2" and on when that is
// taken), with a debug-log line, so that no new profile of its name ever
// replaces it; the result is then false, as for a missing file.
bool Profile_Open(ChunkReader& reader, const std::string& file);
// Writes the current profile; false (the old file kept) when it cannot be
// written.
bool Profile_Save(FE_Interface& fe);
// The four preview values of the named profile, in file order; false when
// the file or its "PreviewData" chunk is missing.
bool Profile_ReadPreview(const char* name, std::vector<int64_t>* values);
bool Profile_Delete(const char* name);

// The chunks of a profile file; the preview's first value becomes the
// career's completion first. True while the file is open.
bool Profile_WriteChunks(ChunkFile& file, Profile& profile, const MissionsCasesData& career,
                         const KTB::CF_NDDataSet& dataSet);
// Reads every chunk it knows; `file` names the file in log lines. True when
// the reader is still open at the end (a damaged chunk closes it).
bool Profile_ReadChunks(ChunkReader& reader, const char* file, Profile& profile, MissionsCasesData& career,
                        RaceSetup& setup, KTB::CF_NDDataSet& dataSet);

// The options of every profile: entry 0 is the language (2 German, 3 English,
// 4 French), 3 until a file or the locale says otherwise.
extern int32_t g_GlobalOptions[1];

struct GlobalOptions {
  // Reads "SavedGame\Global.opt" ("DataInt": key 0 the language; another
  // value than 2, 3 or 4 is not taken). True when the file has the header,
  // whatever its chunks held.
  static bool Load();
  // Writes the language into "SavedGame\Global.opt"; false when the file
  // could not be written.
  static bool Save();
};

// "<data folder>/SavedGame" and a file in it.
std::string SaveFolderPath(const char* file = nullptr);
