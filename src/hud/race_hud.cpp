#include "hud/race_hud.h"

#include "hud/hud_element.h"
#include "state/views.h"

void CreateHUDElements() {
  for (ViewRecord& v : Views) DeleteHudListElements(&v.ViewHud);
  DeleteHudListElements(&MapScreenHUD);
}

void ResetRaceDisplay() {}
