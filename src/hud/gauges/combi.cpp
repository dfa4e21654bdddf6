// The combined gauge as far as the set-up needs it: its size and sounds from
// combi.lua and the speed-limit display its Start makes. The dials and the
// rest of the layout keys come with the gauge itself.
#include "hud/gauges/combi.h"

#include "frame/call_trace.h"
#include "hud/hud_sound.h"
#include "hud/hud_startup.h"
#include "hud/layout_script.h"

CombiLayoutRecord CombiLayout;
HUDSound* CombiBlendInSound = nullptr;
HUDSound* CombiBlendOutSound = nullptr;

void HUDElement_Combi::Start() {
  HUDElement::Start();
  // The display is centred in the safe rectangle until its layout arrives.
  const float* s = Owner->SafeRectUnits;
  auto* display = new HUDElement_SpeedMarker;
  display->X0 = display->X1 = (s[0] + s[2]) / 2;
  display->Y0 = display->Y1 = (s[1] + s[3]) / 2;
  display->Gauge = this;
  if (Owner->Insert(display, this)) {
    MarkerDisplay = display;
  } else {
    delete display;
    MarkerDisplay = nullptr;
  }
}

void LoadCombiLayout() {
  RecordSubsystemCall("LoadCombiLayout");
  RunLayoutScript("stdstuff\\tachos\\combi.lua", [](LayoutReader& r) {
    CombiLayoutRecord& l = CombiLayout;
    ReadLayoutSpace(r, l.ReferenceRect, &l.ElementWidth, &l.ElementHeight);
    r.EnterGroup("Sounds");
    r.FileName("SoundBlendIn", l.SoundBlendIn, sizeof l.SoundBlendIn);
    r.FileName("SoundBlendOut", l.SoundBlendOut, sizeof l.SoundBlendOut);
    r.Number("SoundBlendInStart", &l.SoundBlendInStart);
    r.Number("SoundBlendOutStart", &l.SoundBlendOutStart);
    r.LeaveGroup();
  });
}

void CreateCombiSounds() {
  RecordSubsystemCall("CreateCombiSounds");
  ReleaseHUDSound(CombiBlendInSound);
  ReleaseHUDSound(CombiBlendOutSound);
  CombiBlendInSound = new HUDSound(CombiLayout.SoundBlendIn);
  CombiBlendOutSound = new HUDSound(CombiLayout.SoundBlendOut);
}

void DestroyCombiSounds() {
  RecordSubsystemCall("DestroyCombiSounds");
  ReleaseHUDSound(CombiBlendInSound);
  ReleaseHUDSound(CombiBlendOutSound);
}
