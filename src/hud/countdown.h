#pragma once

#include "state/hud_list.h"

struct AutoStruct;

// The start countdown over the HUD: "3", "2", "1", then "GO!" for one more
// second, each number fading in fast at full size and shrinking to 0.6 of it
// while it fades out. While the countdown is far from the start it holds its
// list back, so the rest of the HUD fades in together when the last three
// seconds (plus one staggered-start interval) begin. The rectangle's centre
// is the number's and its height sets the size.
class HUDElement_Countdown : public HUDElement {
 public:
  explicit HUDElement_Countdown(AutoStruct* car);
  void Start() override;
  void Update(float seconds) override;
  void Draw() override;

  uint8_t Holding = 0;       // holds the list's CountdownHold
  AutoStruct* CountdownCar;  // whose start countdown it shows
  float Timer = 0;           // seconds shown
};

// What the countdown draws for `timer`: the text ("3", ..., "GO!"), the
// opacity 0..1 and the size factor of the rectangle's height.
struct CountdownFace {
  char Text[12];
  float Opacity;
  float SizeFactor;
};
CountdownFace CountdownFaceAt(float timer);
