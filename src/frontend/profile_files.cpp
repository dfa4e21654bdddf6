/*
 * Keeps player profiles and the chosen language in chunk files in the "SavedGame" folder. A
 * profile's file name is its player name in hexadecimal, so the list of profiles is rebuilt from
 * the folder alone. Saving writes named chunks of key and value words from the profile slots, the
 * career and the data set's released cells. Loading accepts these chunks in any order, skips names
 * it does not know and puts values straight into the live objects, with range checks on options,
 * cars and case progress. Profile_New sets the starting state, and a file found damaged is renamed
 * aside rather than overwritten.
 */
#include "frontend/profile_files.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "audio/script_sound.h"
#include "frame/data/data_set.h"
#include "frame/debug_log.h"
#include "frame/winmain.h"
#include "frontend/fe_interface.h"
#include "platform/fs.h"
#include "state/car_record.h"
#include "state/engine_link.h"
#include "state/missions_cases.h"
#include "state/profile.h"
#include "state/race_setup.h"

// Entry 0 is the language, and 3 is English. It stays in force when "Global.opt" is absent or
// holds an unknown value.
int32_t g_GlobalOptions[1] = {3};

namespace {

// Nine characters long; ProfileNameOf starts decoding right after them, so writer and reader must
// share this constant.
constexpr const char* kFilePrefix = "Heron42v6";
constexpr const char* kUnnamedFile = "Heron42v6.sav";

// The released rows the profile keeps: table, row, chunk.
struct ReleasedRows {
  int table;
  int row;
  const char* chunk;
};
// Each chunk lists the column numbers of the cells that are not zero in its row. The flags
// themselves live in the data set, not in the profile slots.
constexpr ReleasedRows kReleased[] = {{kTracksTable, 6, "ReleasedTracks"},
                                      {kCasesTable, 4, "ReleasedCases"},
                                      {kCarsTable, 5, "ReleasedCars"},
                                      {kLocationsTable, 6, "ReleasedLocations"}};

// Pair chunks of plain 32-bit values: chunk, first slot, keys.
struct PairChunk {
  const char* chunk;
  // The position in Profile::slots of key 0; key k lies at slot + k.
  int slot;
  int count;
};
// The keys written to the file are positions within a block, so renumbering an option changes the
// meaning of files already saved.
constexpr PairChunk kPairChunks[] = {{"GameOptions", kProfileGameOptionsSlot, kGameOptionCount},
                                     {"RaceOptions", kProfileRaceOptionsSlot, kRaceOptionCount},
                                     {"PlayerStats", kProfilePlayerStatsSlot, kPlayerStatCount}};

// Options whose values choose an entry of a fixed table, count cars, laps or
// a port, or are percentages: a value outside their range from a file
// becomes the default, with a log line.
struct OptionRange {
  // An absolute slot (block start plus option), so one table serves both the race options and the
  // game options.
  int slot;
  const char* what;
  // Both bounds are allowed values. With laps at 1..30 and fallback 3, a stored 30 stays and a
  // stored 31 becomes 3.
  int32_t lo, hi, fallback;
};
constexpr OptionRange kOptionRanges[] = {
    {kProfileRaceOptionsSlot + kRaceOptionTraffic, "traffic level", 0, 3, 2},
    {kProfileRaceOptionsSlot + kRaceOptionLaps, "laps", 1, 30, 3},
    {kProfileRaceOptionsSlot + kRaceOptionOpponents, "opponent count", 1, kCarSlots - 1, 5},
    {kProfileRaceOptionsSlot + kRaceOptionOpponentStrength, "opponent strength", 0, 2, 1},
    {kProfileRaceOptionsSlot + kRaceOptionPlayerPort, "player port", 0, 3, 0},
    {kProfileGameOptionsSlot + kGameOptionCameraMode, "camera mode", 0, 5, 1},
    {kProfileGameOptionsSlot + kGameOptionEffectsVolume, "effects volume", 0, 100, 80},
    {kProfileGameOptionsSlot + kGameOptionMusicVolume, "music volume", 0, 100, 20},
    {kProfileGameOptionsSlot + kGameOptionThirdVolume, "third volume", 0, 100, 80},
    {kProfileGameOptionsSlot + kGameOptionScriptVolume, "script-sound volume", 0, 100, 100},
};

bool Named(const char* chunk, const char* name) {
  return strcasecmp(chunk, name) == 0;
}

// Lower-case digits are refused on purpose: Profile_MakeFileName writes upper-case ones, and
// ProfileNameOf ends the name at the first character that gives -1.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A profile file of the save folder: "Heron42v6.sav", or the prefix and at
// least one more character.
bool IsProfileFile(const std::string& name) {
  if (strcasecmp(name.c_str(), kUnnamedFile) == 0) return true;
  const size_t prefix = std::strlen(kFilePrefix);
  // The prefix must match in case here, unlike the whole name of the unnamed file above.
  return name.size() > prefix && name.compare(0, prefix, kFilePrefix) == 0 &&
         !std::isspace(static_cast<unsigned char>(name[prefix]));
}

// The profile name a file stands for: the pairs of upper-case hexadecimal
// digits after the prefix, up to the first character that starts no pair.
std::string ProfileNameOf(const std::string& file) {
  if (strcasecmp(file.c_str(), kUnnamedFile) == 0) return kUnnamedProfile;
  std::string name;
  // For "Heron42v64142.sav" the pairs 41 and 42 give "AB", and the dot then ends the loop. The
  // test on i + 1 keeps the second digit inside the string.
  for (size_t i = std::strlen(kFilePrefix); i + 1 < file.size(); i += 2) {
    const int hi = HexDigit(file[i]), lo = HexDigit(file[i + 1]);
    // A pair 00 also ends the name, so the result holds no zero byte.
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) break;
    name += char(hi * 16 + lo);
  }
  return name;
}

int CarColumns(const KTB::CF_NDDataSet& ds) {
  // Column 0 is not a car, so a row of 13 cells gives cars 1..12. The lower bound of 0 covers an
  // empty row.
  return std::max(ds.GetTable(kCarsTable).GetRow(1).GetCellCount() - 1, 0);
}

// `value` when it lies in lo..hi, else `fallback` with a log line naming the
// file.
int32_t Checked(const char* file, const char* what, int32_t value, int32_t lo, int32_t hi, int32_t fallback) {
  if (value >= lo && value <= hi) return value;
  DebugLog("Profile: %s: %s %d outside %d..%d, using %d\n", file, what, value, lo, hi, fallback);
  return fallback;
}

// Reads the words in the order Profile_WriteChunks puts them: case count, reserved word,
// new-career flag, start car, then eight words for each case. Cases are matched by id and not by
// position, so progress survives a reordering of the case table.
void ReadCaseProgress(ChunkReader& r, const char* file, MissionsCasesData& career, RaceSetup& setup,
                      const KTB::CF_NDDataSet& ds) {
  int32_t count = 0, word = 0;
  if (!r.ReadInt(&count)) return;
  if (r.ReadInt(&word)) career.ReservedWord = word;
  if (r.ReadInt(&word)) career.NewCareer = word != 0;
  const int cars = CarColumns(ds);
  if (r.ReadInt(&word)) {
    // A start car below 1 becomes car 2 without a log line; one above the last column also becomes
    // 2, but is logged by Checked.
    if (word < 1) word = 2;
    word = Checked(file, "start car", word, 1, cars, 2);
    career.StartCarIndex = word;
    // The race setup gets the same car as the career, as in Profile_New.
    setup.PlayerCar = word;
  }
  // Stops at the stored count or at the end of the chunk, whichever comes first, so a count that
  // is too large does no harm.
  for (int32_t i = 0; i < count && r.MoreWords(); ++i) {
    int32_t id = 0;
    r.ReadInt(&id);
    int32_t v[7] = {};
    bool read[7] = {};
    // All seven words after the id are read before the case is looked up; otherwise dropping an
    // unknown case would leave the reader in the middle of its record. The seventh is the zero
    // filler and is not used.
    for (int k = 0; k < 7; ++k) read[k] = r.ReadInt(&v[k]);
    const size_t index = size_t(career.FindCase(id));
    // The cast turns a negative index into a huge one, which the size test rejects. Comparing the
    // id also rejects an index that belongs to a different case.
    if (index >= career.Cases.size() || career.Cases[index].Id != id) {
      DebugLog("Profile: %s: no case %d any more; its progress is dropped\n", file, id);
      continue;
    }
    CaseRecord& c = career.Cases[index];
    // The flags in `read` keep a record that is cut short from overwriting fields with zeros: only
    // words really read are applied.
    if (read[0]) c.Difficulty = Checked(file, "case difficulty", v[0], -1, 2, -1);
    if (read[1]) c.DoneIndex = Checked(file, "completed difficulty", v[1], -1, 2, -1);
    if (read[2]) c.Started = v[2] != 0;
    // Progress is a mission index: with 5 missions 0..4 is allowed, and with none only 0. Anything
    // else restarts the case at its first mission.
    if (read[3]) c.Progress = Checked(file, "current mission", v[3], 0, std::max(c.MissionCount - 1, 0), 0);
    if (read[4]) c.Car = Checked(file, "case car", v[4] < 1 ? 2 : v[4], 1, cars, 2);
    if (read[5]) c.Flag2 = v[5] != 0;
  }
}

void ReadReleased(ChunkReader& r, const char* file, const ReleasedRows& rows, KTB::CF_NDDataSet& ds) {
  KTB::CF_NDRow& row = ds.GetTable(rows.table).GetRow(rows.row);
  int32_t column = 0;
  while (r.MoreWords()) {
    if (!r.ReadInt(&column)) break;
    KTB::CF_NDCell& cell = row.GetCell(column);
    if (row.IsNull() || cell.IsNull()) {
      DebugLog("Profile: %s: %s names column %d, which the data set does not have\n", file, rows.chunk,
               column);
      continue;
    }
    // Loading only adds releases. A column missing from the chunk keeps whatever value the data
    // set has at that moment.
    cell.SetInt(1);
  }
}

}  // namespace

// Without a file name the result is the folder itself, which the save functions create before
// writing; with a pattern such as "*.sav" it serves the file searches.
std::string SaveFolderPath(const char* file) {
  char folder[260];
  GetUserDataFolder(sizeof folder, folder);
  std::string path = std::string(folder) + "/SavedGame";
  if (file) path += std::string("/") + file;
  return path;
}

// The reverse of ProfileNameOf: each byte becomes two hexadecimal digits, so characters that are
// not allowed in file names cause no trouble. "AB" gives "Heron42v64142.sav". A null name means
// the unnamed profile.
std::string Profile_MakeFileName(const char* name) {
  if (!name || std::strcmp(name, kUnnamedProfile) == 0) return SaveFolderPath(kUnnamedFile);
  static const char kHex[] = "0123456789ABCDEF";
  std::string file = kFilePrefix;
  for (const char* p = name; *p; ++p) {
    // Taken as unsigned because a negative char would index outside kHex; byte 0xE4 gives "E4".
    const auto b = static_cast<unsigned char>(*p);
    file += kHex[b >> 4];
    file += kHex[b & 15];
  }
  file += ".sav";
  return SaveFolderPath(file.c_str());
}

// Applies the same test as Profile_ListNames, so the count and the list agree as long as the
// folder does not change in between.
int Profile_CountFiles() {
  int count = 0;
  for (const platform::FindData& f : platform::FindFiles(SaveFolderPath("*.sav")))
    if (!f.IsDirectory() && IsProfileFile(f.name)) ++count;
  return count;
}

// An insertion sort that puts the most recently written profile first: files with times 10, 30 and
// 20 end up as 30, 20, 10.
void Profile_ListNames(std::vector<std::string>* names) {
  names->clear();
  std::vector<platform::FileTime> times;
  for (const platform::FindData& f : platform::FindFiles(SaveFolderPath("*.sav"))) {
    if (f.IsDirectory() || !IsProfileFile(f.name)) continue;
    // Before the first listed file that is older; equal times keep the order.
    size_t at = 0;
    while (at < times.size() && platform::CompareFileTime(times[at], f.lastWriteTime) >= 0) ++at;
    // `times` and `names` are inserted at the same position, because the search above relies on
    // both having the same order.
    times.insert(times.begin() + long(at), f.lastWriteTime);
    names->insert(names->begin() + long(at), ProfileNameOf(f.name));
  }
}

// The resets come before the assignments that build on them: the start car is looked up after the
// career's reset, and PlayerCar is set after the race setup's reset, which would otherwise undo
// it. Nothing is written to disk here.
void Profile_New(FE_Interface& fe, const char* name) {
  fe.profile.Reset();
  // The option table's default counts a race won; a new profile has won
  // none (a loaded one reads its own count).
  fe.profile.SetRaceOption(kRaceOptionRacesWon, 0);
  fe.player.ProfileName = name ? name : "";
  fe.raceSetup.Reset();
  fe.career->Reset();
  fe.career->StartCarIndex = fe.career->FirstReleasedCar();
  fe.raceSetup.PlayerCar = fe.career->StartCarIndex;
  EngineLink.Paused = 0;
  EngineLink.MapScreen = 0;
  ScriptSoundCount = 0;
  fe.duckLevel = 1.0f;
}

bool Profile_WriteChunks(ChunkFile& f, Profile& p, const MissionsCasesData& career,
                         const KTB::CF_NDDataSet& ds) {
  // The completion percentage is worked out afresh just before it is written, which is why the
  // profile is not const here.
  p.Set64(kProfilePreviewSlot, career.GetCompletionPercent());
  // This chunk comes first, so Profile_ReadPreview, which stops after it, need not go through the
  // rest of the file.
  f.BeginChunk("PreviewData");
  for (int k = 0; k < kProfilePreviewCount; ++k) {
    f.WriteInt(k);
    // A 64-bit value takes two 32-bit slots, hence the step of 2: key 3 lies at the preview slot +
    // 6.
    f.WriteInt64(p.Get64(kProfilePreviewSlot + 2 * k));
  }
  for (const PairChunk& c : kPairChunks) {
    f.BeginChunk(c.chunk);
    for (int k = 0; k < c.count; ++k) {
      f.WriteInt(k);
      f.WriteInt(p.slots[c.slot + k]);
    }
  }
  f.BeginChunk("PlayerStats64");
  f.WriteInt(0);
  f.WriteInt64(p.Get64(kProfilePlayerStats64Slot));
  f.BeginChunk("PlayerStatsFloat");
  for (int k = 0; k < kPlayerStatFloatCount; ++k) {
    f.WriteInt(k);
    f.WriteInt(p.slots[kProfilePlayerStatsFloatSlot + k]);  // the float's bits
  }
  f.BeginChunk("Collectables");
  for (int k = 0; k < kCollectableCount; ++k) {
    f.WriteInt(k);
    f.WriteInt(p.slots[kProfileCollectablesSlot + k]);
  }
  f.BeginChunk("SplitSels");
  for (int k = 0; k < kSplitSelCount; ++k) {
    f.WriteInt(k);
    f.WriteInt(p.slots[kProfileSplitSelsSlot + k]);
  }
  f.BeginChunk("CaseProgress");
  f.WriteInt(int32_t(career.Cases.size()));
  f.WriteInt(career.ReservedWord);
  f.WriteInt(career.NewCareer);
  f.WriteInt(career.StartCarIndex);
  for (const CaseRecord& c : career.Cases) {
    // The id, six fields and a zero filler. ReadCaseProgress takes exactly eight words for each
    // case, so a change to this list must be made there too.
    const int32_t words[8] = {c.Id, c.Difficulty, c.DoneIndex, c.Started, c.Progress, c.Car, c.Flag2, 0};
    for (int32_t w : words) f.WriteInt(w);
  }
  for (const ReleasedRows& rows : kReleased) {
    f.BeginChunk(rows.chunk);
    const KTB::CF_NDRow& row = ds.GetTable(rows.table).GetRow(rows.row);
    // Starts at 1 because column 0 is not a released item. Only the column numbers are stored, so
    // a row with nothing released gives an empty chunk.
    for (int c = 1; c < row.GetCellCount(); ++c)
      if (row.GetCell(c).ToInt() != 0) f.WriteInt(c);
  }
  f.EndChunk();
  return f.IsOpen();
}

// Values take effect as they are read, so a failure halfway leaves the earlier ones in place, and
// a slot that the file does not mention keeps its old value. The result is false when the reader
// is no longer open at the end, which Profile_Load treats as damage.
bool Profile_ReadChunks(ChunkReader& r, const char* file, Profile& p, MissionsCasesData& career,
                        RaceSetup& setup, KTB::CF_NDDataSet& ds) {
  while (const char* chunk = r.NextChunk()) {
    int32_t key = 0, value = 0;
    int64_t wide = 0;
    if (Named(chunk, "PreviewData")) {
      while (r.MoreWords()) {
        // The key's result is kept rather than tested at once, so the value is read in any case
        // and the next turn starts at a key again.
        const bool keyRead = r.ReadInt(&key);
        if (r.ReadInt64(&wide) && keyRead && key >= 0 && key < kProfilePreviewCount)
          p.Set64(kProfilePreviewSlot + 2 * key, wide);
      }
    } else if (Named(chunk, "PlayerStats64")) {
      while (r.MoreWords()) {
        const bool keyRead = r.ReadInt(&key);
        if (r.ReadInt64(&wide) && keyRead && key == 0) p.Set64(kProfilePlayerStats64Slot, wide);
      }
    } else if (Named(chunk, "CaseProgress")) {
      ReadCaseProgress(r, file, career, setup, ds);
    } else {
      const PairChunk* pairs = nullptr;
      for (const PairChunk& c : kPairChunks)
        if (Named(chunk, c.chunk)) pairs = &c;
      const ReleasedRows* released = nullptr;
      for (const ReleasedRows& rows : kReleased)
        if (Named(chunk, rows.chunk)) released = &rows;
      // These chunks hold bare column numbers instead of pairs, so they must not reach the pair
      // loop below.
      if (released) {
        ReadReleased(r, file, *released, ds);
        continue;
      }
      const bool floats = Named(chunk, "PlayerStatsFloat"), collectables = Named(chunk, "Collectables"),
                 splitSels = Named(chunk, "SplitSels");
      if (!pairs && !floats && !collectables && !splitSels) continue;  // a chunk of another kind
      while (r.MoreWords()) {
        const bool keyRead = r.ReadInt(&key);
        if (!r.ReadInt(&value) || !keyRead) continue;
        // A key beyond the block is dropped; without this test it would write into a neighbouring
        // block or past the slots.
        if (pairs && key >= 0 && key < pairs->count) {
          // The block's start plus the key is the number kOptionRanges is searched for. A laps
          // value of 45 matches the 1..30 entry and is stored as 3, while a slot without an entry,
          // such as a player statistic, is stored as read.
          const int slot = pairs->slot + key;
          for (const OptionRange& range : kOptionRanges)
            if (range.slot == slot)
              value = Checked(file, range.what, value, range.lo, range.hi, range.fallback);
          p.slots[slot] = value;
        }
        if (floats && key >= 0 && key < kPlayerStatFloatCount)
          p.slots[kProfilePlayerStatsFloatSlot + key] = value;
        // Any value other than zero is stored as 1.
        if (collectables && key >= 0 && key < kCollectableCount)
          p.slots[kProfileCollectablesSlot + key] = value != 0;
        // A split-screen player's car, a column of the car table.
        if (splitSels)
          p.slots[kProfileSplitSelsSlot + (key & 3)] =
              Checked(file, "split-screen car", value, 1, CarColumns(ds), 2);
      }
    }
  }
  return r.IsOpen();
}

namespace {

// Renames the file to the first free name: ".damaged", then ".damaged2" up to ".damaged99".
// Earlier copies are not replaced, and once all are taken the file stays where it is.
void KeepDamagedProfile(const std::string& file) {
  for (int n = 1; n <= 99; ++n) {
    const std::string aside = file + ".damaged" + (n > 1 ? std::to_string(n) : std::string());
    if (platform::FileExists(aside)) continue;
    if (platform::MoveFileReplace(file, aside))
      DebugLog("Profile: %s cannot be read; it is kept as %s\n", file.c_str(), aside.c_str());
    else
      DebugLog("Profile: %s cannot be read, nor moved aside (%s)\n", file.c_str(), std::strerror(errno));
    // Only one move is tried; when it fails, the log line gives the system's reason.
    return;
  }
  DebugLog("Profile: %s cannot be read; 99 damaged copies are kept already\n", file.c_str());
}

}  // namespace

// Only a file the reader reports as damaged is moved aside; any other failure to open, such as a
// missing file, just gives false. Reading a preview also comes through here, so merely showing the
// profiles can rename a file.
bool Profile_Open(ChunkReader& reader, const std::string& file) {
  if (reader.Open(file.c_str())) return true;
  if (reader.Damaged()) KeepDamagedProfile(file);
  return false;
}

namespace {
// The race statistics a profile keeps, for the log: what the races added.
void LogProfileStats(const char* what, const std::string& file, const Profile& p,
                     const MissionsCasesData& career) {
  float distance;
  // The slot holds the bits of a float as an integer, so they are copied; a conversion would turn
  // the bit pattern into a meaningless number.
  std::memcpy(&distance, &p.slots[kProfilePlayerStatsFloatSlot + kPlayerDistance], sizeof distance);
  DebugLog(
      "Profile: \"%s\" %s: career %d %%, %lld points, %.0f m driven, %d races won, %d wrecks, %d jumps, "
      "%d ramps, %d traffic cars destroyed\n",
      file.c_str(), what, int(career.GetCompletionPercent()), (long long)p.Get64(kProfilePlayerStats64Slot),
      double(distance), int(p.RaceOption(kRaceOptionRacesWon)), int(p.PlayerStat(kPlayerStatWrecks)),
      int(p.PlayerStat(kPlayerStatJumps)), int(p.PlayerStat(kPlayerStatRamps)),
      int(p.PlayerStat(kPlayerStatTrafficDestroyed)));
}
}  // namespace

// The file is chosen by player.ProfileName, which must be set before the call. False covers both a
// file that did not open and one that broke off while being read; in the second case the live
// objects have already been partly changed.
bool Profile_Load(FE_Interface& fe) {
  const std::string file = Profile_MakeFileName(fe.player.ProfileName.c_str());
  ChunkReader r;
  if (!Profile_Open(r, file)) return false;
  if (Profile_ReadChunks(r, file.c_str(), fe.profile, *fe.career, fe.raceSetup, fe.dataSet)) {
    LogProfileStats("loaded", file, fe.profile, *fe.career);
    return true;
  }
  // What was read before the damage stays and is saved in the file's place;
  // the damaged file is kept.
  r.Close();
  // The reader is closed before this, so the file is no longer held open when it is renamed.
  KeepDamagedProfile(file);
  return false;
}

// Close alone decides whether the save counts as done; the results of Create and
// Profile_WriteChunks are not looked at.
bool Profile_Save(FE_Interface& fe) {
  platform::CreateDirectory(SaveFolderPath());
  const std::string file = Profile_MakeFileName(fe.player.ProfileName.c_str());
  ChunkFile f;
  f.Create(file.c_str());
  Profile_WriteChunks(f, fe.profile, *fe.career, fe.dataSet);
  const bool saved = f.Close();
  if (saved) {
    DebugLog("Profile: \"%s\" saved\n", file.c_str());
    LogProfileStats("holds", file, fe.profile, *fe.career);
  }
  return saved;
}

// Reads the preview values without touching the live profile. They are appended in file order and
// the key serves only as a range check, so position equals key because Profile_WriteChunks writes
// the keys in ascending order.
bool Profile_ReadPreview(const char* name, std::vector<int64_t>* values) {
  values->clear();
  ChunkReader r;
  if (!Profile_Open(r, Profile_MakeFileName(name))) return false;
  while (const char* chunk = r.NextChunk()) {
    if (!Named(chunk, "PreviewData")) continue;
    int32_t key = 0;
    int64_t value = 0;
    while (r.MoreWords()) {
      const bool keyRead = r.ReadInt(&key);
      if (r.ReadInt64(&value) && keyRead && key >= 0 && key < kProfilePreviewCount) values->push_back(value);
    }
    // The first preview chunk settles it, and the result is true even when it held no usable
    // value, so callers should look at the size of the list.
    return true;
  }
  return false;
}

bool Profile_Delete(const char* name) {
  return platform::DeleteFile(Profile_MakeFileName(name));
}

// True means the file could be opened, not that it held a language: with no valid entry the
// current value stays and the result is still true.
bool GlobalOptions::Load() {
  const std::string file = SaveFolderPath("Global.opt");
  ChunkReader r;
  if (!r.Open(file.c_str())) return false;
  while (const char* chunk = r.NextChunk()) {
    if (!Named(chunk, "DataInt")) continue;
    while (r.MoreWords()) {
      int32_t key = 0, value = 0;
      const bool keyRead = r.ReadInt(&key);
      if (!r.ReadInt(&value) || !keyRead || key != 0) continue;
      // 2 to 4 are the German, English and French rows of the text table; another number would
      // select a row that is not one of these languages.
      if (value >= 2 && value <= 4)
        g_GlobalOptions[0] = value;
      else
        DebugLog("GlobalOptions: %s: language %d unknown, keeping %d\n", file.c_str(), value,
                 g_GlobalOptions[0]);
    }
  }
  return true;
}

// Writes the single pair that Load looks for: key 0 and the language. The folder is created first
// because this may run before any profile has been saved.
bool GlobalOptions::Save() {
  platform::CreateDirectory(SaveFolderPath());
  const std::string file = SaveFolderPath("Global.opt");
  ChunkFile f;
  f.Create(file.c_str());
  f.BeginChunk("DataInt");
  f.WriteInt(0);
  f.WriteInt(g_GlobalOptions[0]);
  const bool saved = f.Close();
  if (saved) DebugLog("GlobalOptions: \"%s\" written, language %d\n", file.c_str(), g_GlobalOptions[0]);
  return saved;
}
