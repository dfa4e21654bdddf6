#pragma once

#include <cstdint>

#include "gui/element.h"
#include "gui/renderer.h"

// The front end's animators. None of them has a duration: each ends itself
// (FE_ImageAnim, FE_TerminatePrevAnim, FE_FlyInAnim delete themselves when
// done) or lives as long as its element. They are allocated with new and
// attached with QorGui::Element::AddAnimator.

// Fades or grows its element once. Modes: 0 fade in, 1 fade out, 2 grow
// upward linearly, 3 grow upward eased (the bottom edge stays put). After
// the delay the progress runs over `length` seconds; at the end the start
// colour (modes 0, 1) or the start rectangle (2, 3) comes back when
// `restore` is set, else the end values stay.
class FE_ImageAnim : public QorGui::IAnimator {
 public:
  // Mode 0, no delay, length 1.0, restore set.
  static FE_ImageAnim* Create() { return new FE_ImageAnim; }

  void Update(float seconds) override;
  void OnAttach() override;

  int32_t mode = 0;
  float startX = 0, startY = 0, startWidth = 0, startHeight = 0;
  uint32_t startColour = 0;
  float delay = 0;
  float run = 0;  // seconds since the delay ran out
  float length = 1.0f;
  uint8_t restore = 1;

 private:
  void Apply(float t);
};

// Circles an image's tiled texture slowly; every instance shares one angle,
// so the pattern continues where it was on the next screen.
class FE_CircleAnim : public QorGui::IAnimator {
 public:
  void Update(float seconds) override;
  void OnAttach() override;

  QorGui::GuiRect startUv = {0, 0, 0, 0};
};
// The shared angle (radians).
extern float g_CircleAngle;

// A scroll arrow: pulses between a quarter and full alpha once per second
// while shown, rests at a quarter while not; shown and hidden fade into each
// other within half a second.
class FE_ArrowAnim : public QorGui::IAnimator {
 public:
  void Update(float seconds) override;
  void OnAttach() override;

  uint32_t baseColour = 0;
  float phase = 0;
  float visibility = 0;
  uint8_t shown = 0;  // set by the owner at any time
};

// Keeps every child of its element at (0, 0) with the element's size.
class FE_SizeChildsToParentAnim : public QorGui::IAnimator {
 public:
  void Update(float seconds) override;
  void OnAttach() override { Update(0); }
};

// Stops the never-ending animator that stood before it in the list: on its
// first update it deletes that one (while it still stands right before it)
// and itself. A dialog makes it wait for a finishing animator, so the
// never-ending one ends when the other does.
class FE_TerminatePrevAnim : public QorGui::IAnimator {
 public:
  void Update(float seconds) override;
  void OnAttach() override { previousAnimator = previous; }

  QorGui::IAnimator* previousAnimator = nullptr;
};

// Removes every child whose alpha is 0, except the last child while it
// still has animators (a picture just starting to fade in).
class FE_KillZeroAlphaChildsAnim : public QorGui::IAnimator {
 public:
  void Update(float seconds) override;
};

// Moves its element (a highlight box) onto the target element grown by 8 on
// the sides and 3 above and below, within a tenth of a second, and then
// follows it.
class FE_FocusBoxAnim : public QorGui::IAnimator {
 public:
  // Null without a target.
  static FE_FocusBoxAnim* Create(QorGui::Element* target);

  void Update(float seconds) override;
  void OnAttach() override;

  QorGui::Element* target = nullptr;
  float startX = 0, startY = 0, startWidth = 0, startHeight = 0;
  float progress = 0;
};

// The highlight of a focusable text: while its element has the focus it
// fades within a tenth of a second to the highlight colour and grows by a
// third with a slight throb, and fades back when the focus leaves. On
// gaining the focus it moves the focus box, when there is one, onto it.
class FE_FocusAnim : public QorGui::IAnimator {
 public:
  enum : int32_t { kIdle = 0, kFadingIn = 1, kHeld = 2, kFadingOut = 3 };

  void Update(float seconds) override;
  void OnAttach() override;
  // Takes the element's colour as the new base (after an owner recoloured it).
  void Refresh() override;

  QorGui::Element* focusBox = nullptr;
  uint32_t baseColour = 0;
  float fade = 0;
  int32_t state = kIdle;
  float baseScale = 1.0f;
  float time = 0;
};

// Flies its element from the start position to where it stood when the
// animator was attached, easing out and fading in over `length` seconds.
class FE_FlyInAnim : public QorGui::IAnimator {
 public:
  void Update(float seconds) override;
  void OnAttach() override;

  float startX = 0, startY = 0;
  float targetX = 0, targetY = 0;
  uint32_t colour = 0;
  float time = 0;  // seconds flown
  float length = 0;

 private:
  void Apply(float s);
};

// The colour with its alpha scaled by a / 256 (a in 0..256).
uint32_t ScaleAlpha(uint32_t colour, int32_t a);

// Hands the scrolling list its arrow, fly-in and focus animators.
void InstallListAnimators();
