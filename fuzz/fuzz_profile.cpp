// Feeds arbitrary bytes to the save folder's chunk files: as a profile
// through the chunk reader and the profile's chunk rules (with a small front
// end data set and its career), as the profile preview, and as
// "Global.opt". Every option the reading takes must lie in its range, and a
// file that is no chunk file is kept aside, never read.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/data/data_set.h"
#include "frontend/chunk_file.h"
#include "frontend/profile_files.h"
#include "fuzz_support.h"
#include "state/engine_link.h"
#include "state/missions_cases.h"
#include "state/profile.h"
#include "state/race_setup.h"
#include "writers/dataset_writer.h"

namespace {

using testsupport::DsCell;
using testsupport::DsFile;
using testsupport::DsRow;
using testsupport::DsTable;

DsRow Row(int id, std::vector<int32_t> values) {
  DsRow r;
  r.id = id;
  for (int32_t v : values) r.cells.push_back(DsCell::Int(v));
  return r;
}

// Two cases and three cars, enough for the career's checks to have
// something to check against.
DsFile CareerData() {
  DsFile f;
  DsTable cases;
  cases.id = kCasesTable;
  cases.rows = {Row(1, {0, 1, 1}), Row(3, {0, 1, 2}), Row(4, {0, 1, 0}), Row(14, {0, 0, 1}), Row(15, {0, 1, 1})};
  DsTable cars;
  cars.id = kCarsTable;
  cars.rows = {Row(1, {0, 1, 1, 1}), Row(5, {0, 1, 0, 1}), Row(6, {0, 0, 1, 0}), Row(7, {0, 1, 1, 2})};
  f.tables = {cases, cars};
  return f;
}

KTB::CF_NDDataSet g_Data;
MissionsCasesData* g_Career = nullptr;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::EnterTree();
  const std::string ds = testsupport::WriteDataSet(CareerData()).str();
  fuzz_support::WriteTreeFile("career.ds", ds);
  if (!g_Data.LoadFile("career.ds")) __builtin_trap();
  EngineLink.DataSet = &g_Data;
  g_Career = new MissionsCasesData(&g_Data);
  g_Career->Reset();
  std::filesystem::create_directories(SaveFolderPath());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string file = Profile_MakeFileName(kUnnamedProfile);
  if (!platform::WriteFileAtomically(file, bytes)) return 0;

  Profile profile;
  profile.Reset();
  RaceSetup setup;
  setup.Reset();
  g_Career->Reset();
  ChunkReader r;
  if (Profile_Open(r, file)) {
    Profile_ReadChunks(r, file.c_str(), profile, *g_Career, setup, g_Data);
    for (int i = 0; i < 4; ++i) {
      const int32_t car = profile.slots[kProfileSplitSelsSlot + i];
      Check(car >= 1 && car <= 3);  // a column of the car table
    }
  } else {
    // A file that is no chunk file went aside: nothing is left to replace.
    Check(!platform::FileExists(file) || !r.Damaged());
  }
  if (platform::WriteFileAtomically(file, bytes)) {
    std::vector<int64_t> preview;
    if (Profile_ReadPreview(kUnnamedProfile, &preview)) Check(preview.size() <= bytes.size() / 12);
  }
  if (platform::WriteFileAtomically(SaveFolderPath("Global.opt"), bytes)) {
    g_GlobalOptions[0] = 3;
    GlobalOptions::Load();
    Check(g_GlobalOptions[0] >= 2 && g_GlobalOptions[0] <= 4);
  }
  // What was kept aside goes again, so the folder stays small.
  for (const platform::FindData& f : platform::FindFiles(SaveFolderPath("*.damaged*")))
    platform::DeleteFile(SaveFolderPath(f.name.c_str()));
  return 0;
}
