/*
 * Shows the start countdown from the followed car's clock and removes itself a second after zero.
 * Start sets the list's hold and Update lifts it once the car's countdown is down to the
 * threshold, which Draw also uses to stay hidden before then. Update keeps Timer, and
 * CountdownFaceAt turns it into text, opacity and size for Draw.
 */
#include "hud/countdown.h"

#include <cmath>
#include <cstdio>

#include "hud/hud_element.h"
#include "hud/hud_startup.h"
#include "render/engine_fonts.h"
#include "state/car_record.h"
#include "state/race_info.h"

namespace {

float Threshold() {
  return RaceInfo.StartInterval + 3.0f;
}

float StartCountdownOf(const AutoStruct* car) {
  return car ? car->Race.StartCountdown : 0.0f;
}

}  // namespace

HUDElement_Countdown::HUDElement_Countdown(AutoStruct* car) : CountdownCar(car) {
  Kind = kHudKindCountdown;
}

void HUDElement_Countdown::Start() {
  Holding = 1;
  Owner->CountdownHold = 1;
  Timer = 0;
}

void HUDElement_Countdown::Update(float seconds) {
  if (Holding && StartCountdownOf(CountdownCar) <= Threshold()) {
    Holding = 0;
    Owner->CountdownHold = 0;
  }
  const float followed = StartCountdownOf(FollowedCar(CountdownCar));
  if (followed > 0)
    Timer = followed;
  else
    Timer -= seconds;
  if (Timer <= -1.0f) delete this;
}

CountdownFace CountdownFaceAt(float timer) {
  CountdownFace face{};
  // f is the part of the current second already gone: at 2.55, n is 3 and f is 0.45, so the
  // opacity is 1 - 0.5 squared = 0.75 and the size factor 0.9.
  const float n = std::ceil(timer);
  const float f = n - timer;
  if (f <= 0.1f)
    face.Opacity = 10.0f * f;
  else if (f < 0.8f)
    face.Opacity = 1.0f - ((f - 0.1f) * 1.4285715f) * ((f - 0.1f) * 1.4285715f);
  else
    face.Opacity = 0.0f;
  const float s = f > 0.1f ? face.Opacity : 1.0f;
  face.SizeFactor = 0.6f + 0.4f * s;
  if (n > 0)
    std::snprintf(face.Text, sizeof face.Text, "%.0f", double(n));
  else
    std::snprintf(face.Text, sizeof face.Text, "GO!");
  return face;
}

void HUDElement_Countdown::Draw() {
  if (StartCountdownOf(FollowedCar(CountdownCar)) > Threshold() || Owner->Alpha == 0) return;
  const CountdownFace face = CountdownFaceAt(Timer);
  const uint32_t a = uint32_t(std::floor(face.Opacity * 255.0f + 0.5f));
  if (a == 0) return;
  DrawShadowedText(EngineFonts[kVecFont_BI], a << 24 | 0xFFFFFFu, face.Text, (X0 + X1) / 2, (Y0 + Y1) / 2,
                   (Y1 - Y0) * face.SizeFactor, false);
}
