#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/dialogs/fe_car_sel.h"
#include "frontend/dialogs/fe_cases.h"
#include "frontend/dialogs/fe_controls.h"
#include "frontend/dialogs/fe_gfx_setup.h"
#include "frontend/dialogs/fe_menus.h"
#include "frontend/dialogs/fe_music_manager.h"
#include "frontend/dialogs/fe_options.h"
#include "frontend/dialogs/fe_profile_sel.h"
#include "frontend/dialogs/fe_race_screens.h"
#include "frontend/dialogs/fe_track_sel.h"
#include "gui/element.h"

// Every screen notes its opening in the debug log ("FE_MainDialog: opened")
// and in FE_OpenedScreens, so the way through the menus can be followed.
std::vector<std::string>& FE_OpenedScreens();
void FE_NoteScreen(const char* name);
