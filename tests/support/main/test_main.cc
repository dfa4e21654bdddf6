#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "cars/car_record.h"
#include "game/hooks.h"
#include "platform/memory.h"

int main(int argc, char** argv) {
  platform::TuneAllocator();
  // Headless unless the caller chose otherwise: SDL's own defaults would fall
  // back silently to whatever driver happens to be there.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  // The game's data folder (settings, "Global.opt", profiles) lies in a
  // folder of this run, never in the home of whoever runs the tests; tests
  // that need one of their own point EMBERCHASE_DATA_HOME elsewhere.
  std::string home = (std::filesystem::temp_directory_path() / "ec_test_home_XXXXXX").string();
  const bool ownHome = mkdtemp(home.data()) != nullptr;
  if (ownHome) setenv("EMBERCHASE_DATA_HOME", home.c_str(), 1);
  InstallGameHooks();
  // The car records are constructed at start-up, as the game does: tests that
  // read or write them need no fixture of their own for that.
  InitCarArray();
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  if (ownHome) {
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
  }
  return result;
}
