#pragma once

#include "frame/debug_log.h"
#include "frame/settings.h"
#include "frame/user_data_folder.h"
#include "input_fixture.h"
#include "platform/gfx/adapter.h"
#include "support/temp_dir.h"

namespace inputtest {

// The settings files of a data folder in a temp home, on an adapter of a
// fixed identity (its "Config.ini" is written for 0x10de1b80), every
// setting at its program-start value before and after.
class SettingsFilesTest : public InputTest {
 protected:
  void SetUp() override {
    adapter_.VendorId = 0x10DE;
    adapter_.DeviceId = 0x1B80;
    platform::gfx::OverrideAdapterIdentity(&adapter_);
    ForgetUserDataFolder();
    ResetSettingsToProgramStart();
  }
  void TearDown() override {
    platform::gfx::OverrideAdapterIdentity(nullptr);
    ForgetUserDataFolder();
    ResetSettingsToProgramStart();
    DebugLogClose();
  }

  testsupport::TempDir home_;
  testsupport::ScopedEnv env_{"EMBERCHASE_DATA_HOME", home_.str().c_str()};
  platform::gfx::AdapterIdentity adapter_;
};

}  // namespace inputtest
