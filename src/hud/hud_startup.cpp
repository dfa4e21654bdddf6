#include "hud/hud_startup.h"

#include "frame/call_trace.h"
#include "render/batch2d.h"

// The layout scripts, sounds and the elements' device objects are made here
// once the HUD's elements exist; until then each entry takes its place in the
// order, and the device objects are the 2D batch's buffers.

const char* MapButtonsTextureName = nullptr;
HudHooks g_HudHooks;

void LoadCombiLayout() {
  RecordSubsystemCall("LoadCombiLayout");
}
void LoadMapLayout() {
  RecordSubsystemCall("LoadMapLayout");
}
void LoadInfoTopLayout() {
  RecordSubsystemCall("LoadInfoTopLayout");
}
void LoadInfoBtmLayout() {
  RecordSubsystemCall("LoadInfoBtmLayout");
}
void LoadDistInfoLayout() {
  RecordSubsystemCall("LoadDistInfoLayout");
}
void LoadEventLayout() {
  RecordSubsystemCall("LoadEventLayout");
}

void CreateCombiSounds() {
  RecordSubsystemCall("CreateCombiSounds");
}
void CreateInfoBtmSounds() {
  RecordSubsystemCall("CreateInfoBtmSounds");
}
void CreateEventSounds() {
  RecordSubsystemCall("CreateEventSounds");
}
void DestroyCombiSounds() {
  RecordSubsystemCall("DestroyCombiSounds");
}
void DestroyInfoBtmSounds() {
  RecordSubsystemCall("DestroyInfoBtmSounds");
}
void DestroyEventSounds() {
  RecordSubsystemCall("DestroyEventSounds");
}

void CreateAllHUDDeviceObjects() {
  RecordSubsystemCall("CreateAllHUDDeviceObjects");
  Create2DBatchBuffers();
}
void ReleaseAllHUDDeviceObjects() {
  RecordSubsystemCall("ReleaseAllHUDDeviceObjects");
  Release2DBatchBuffers();
}

void LoadMapButtonsTexture() {
  RecordSubsystemCall("LoadMapButtonsTexture");
  const int language = g_HudHooks.frontEndLanguage ? g_HudHooks.frontEndLanguage() : -1;
  if (language < 0) return;
  switch (language) {
    case 2:
      MapButtonsTextureName = "stdstuff\\mapbuttons_de.tga";
      break;
    case 4:
      MapButtonsTextureName = "stdstuff\\mapbuttons_fr.tga";
      break;
    default:
      MapButtonsTextureName = "stdstuff\\mapbuttons_en.tga";
      break;
  }
}
