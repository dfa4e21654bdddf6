// The info panels as far as the set-up needs them: their kinds, the top
// panel's scale, the layout scripts run through the common frame and the
// bottom panel's timer sound. What they show and the rest of their layout
// keys come with the panels themselves.
#include "hud/info_panels.h"

#include "frame/call_trace.h"
#include "hud/hud_sound.h"
#include "hud/hud_startup.h"
#include "hud/layout_script.h"

InfoBtmLayoutRecord InfoBtmLayout;
HUDSound* InfoBtmTimerSound = nullptr;

HUDElement_Info1::HUDElement_Info1(float scale) : Scale(scale) {
  Kind = kHudKindInfoTop;
}

HUDElement_Info2::HUDElement_Info2() {
  Kind = kHudKindInfoBottom;
}

void LoadInfoTopLayout() {
  RecordSubsystemCall("LoadInfoTopLayout");
  RunLayoutScript("stdstuff\\info_top.lua", nullptr);
}

void LoadInfoBtmLayout() {
  RecordSubsystemCall("LoadInfoBtmLayout");
  RunLayoutScript("stdstuff\\info_btm.lua", [](LayoutReader& r) {
    InfoBtmLayoutRecord& l = InfoBtmLayout;
    r.EnterGroup("Sounds");
    r.FileName("SoundTimer", l.SoundTimer, sizeof l.SoundTimer);
    r.Number("TimerSoundNumSeconds", &l.TimerSoundNumSeconds);
    r.LeaveGroup();
  });
}

void CreateInfoBtmSounds() {
  RecordSubsystemCall("CreateInfoBtmSounds");
  ReleaseHUDSound(InfoBtmTimerSound);
  InfoBtmTimerSound = new HUDSound(InfoBtmLayout.SoundTimer);
}

void DestroyInfoBtmSounds() {
  RecordSubsystemCall("DestroyInfoBtmSounds");
  ReleaseHUDSound(InfoBtmTimerSound);
}
