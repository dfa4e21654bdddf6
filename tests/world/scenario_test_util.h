#pragma once

// Shared pieces of the scenario file tests: a temp folder for the files, a
// capture of the debug log, and the release of every scenario record.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/debug_log.h"
#include "support/temp_dir.h"
#include "world/draw/path_objects.h"
#include "world/named_objects.h"
#include "world/scenario_files.h"

namespace scenario_test {

// Frees every record the readers fill.
inline void FreeScenarioRecords() {
  FreeQadRecords();
  FreeNamedObjects();
  FreeTerrainGeometry();
  FreeShadowMap();
  FreePathObjects();
}

// Collects the debug log's lines while it lives.
class LogCapture {
 public:
  LogCapture() {
    DebugLogSetCapture([this](std::string_view line) { lines_.emplace_back(line); });
  }
  ~LogCapture() { DebugLogSetCapture(nullptr); }
  const std::vector<std::string>& lines() const { return lines_; }
  // True when some line contains `text`.
  bool Has(const std::string& text) const {
    for (const std::string& l : lines_)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  std::string All() const {
    std::string all;
    for (const std::string& l : lines_) all += l;
    return all;
  }

 private:
  std::vector<std::string> lines_;
};

// A folder for the files of one test; every record is freed at the end.
class ScenarioFilesTest : public ::testing::Test {
 protected:
  ~ScenarioFilesTest() override { FreeScenarioRecords(); }
  // Writes `bytes` to `name` in the folder and returns its path.
  std::string Put(const std::string& name, const std::string& bytes) {
    dir_.Write(name, bytes);
    return (dir_ / name).string();
  }
  testsupport::TempDir dir_;
};

}  // namespace scenario_test
