/*
 * Drives effects on GUI elements by writing their colour, rectangle, texture coordinates or text
 * scale on each update. Effects that change a value gradually remember it in OnAttach and compute
 * every frame from that copy, so rounding does not pile up. Whatever OnAttach reads, on the
 * animator or on the element, must therefore be set before attaching. Effects that finish delete
 * themselves as the last step of Update. InstallListAnimators hands makers for three of the
 * effects to the scrolling list.
 */
#include "frontend/dialogs/fe_animators.h"

#include <algorithm>
#include <cmath>

#include "gui/elements.h"

using QorGui::Element;

float g_CircleAngle = 0.0f;

namespace {

constexpr float kTwoPi = 6.28318530718f;

// Blends each 8-bit channel on its own, with l from 0 to 256. The weights add up to 256, so l = 0
// gives exactly a and 256 exactly b; 0 and 255 at l = 128 give 32640 >> 8 = 127.
uint32_t Lerp(uint32_t a, uint32_t b, int32_t l) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    out |= ((ca * uint32_t(256 - l) + cb * uint32_t(l)) >> 8) << shift;
  }
  return out;
}

// The element's rectangle into the four start values.
void KeepRect(const Element* e, float* x, float* y, float* w, float* h) {
  *x = e->x, *y = e->y, *w = e->width, *h = e->height;
}

}  // namespace

// The shift by 8 leaves room for the product in 32 bits even at a = 256, and the multiplication
// carries alpha back to the top byte: 0x80FFFFFF with a = 128 gives 0x407FFF80, of which 0x40 is
// kept, so 0x40FFFFFF.
uint32_t ScaleAlpha(uint32_t colour, int32_t a) {
  return (((colour >> 8) * uint32_t(a)) & 0xFF000000u) | (colour & 0x00FFFFFFu);
}

// ---- FE_ImageAnim -------------------------------------------------------------

void FE_ImageAnim::OnAttach() {
  KeepRect(element, &startX, &startY, &startWidth, &startHeight);
  startColour = element->colour;
  // Puts the start state down at once, so a delayed fade-in or growth stays invisible while it
  // waits.
  Apply(0);
}

void FE_ImageAnim::Apply(float t) {
  switch (mode) {
    case 0:
      element->colour = ScaleAlpha(startColour, int32_t(std::floor(256.0f * t + 0.5f)));
      break;
    case 1:
      element->colour = ScaleAlpha(startColour, int32_t(std::floor(256.5f - 256.0f * t)));
      break;
    case 2:
    case 3: {
      const float grown = mode == 2 ? t : 1.0f - (1.0f - t) * (1.0f - t);
      element->height = startHeight * grown;
      element->y = startY + startHeight - element->height;
      break;
    }
    default:
      break;
  }
}

void FE_ImageAnim::Update(float seconds) {
  // A frame that crosses the end of the delay gives the rest to the run: delay 0.04 and seconds
  // 0.1 leave run at 0.06.
  const float used = std::min(delay, seconds);
  delay -= used;
  run += seconds - used;
  if (run < length) {
    Apply(run / length);
    return;
  }
  if (delay > 0) return;
  if (!restore) {
    Apply(1);
  } else if (mode == 0 || mode == 1) {
    element->colour = startColour;
  } else {
    element->x = startX;
    element->y = startY;
    element->width = startWidth;
    element->height = startHeight;
  }
  delete this;
}

// ---- FE_CircleAnim ------------------------------------------------------------

void FE_CircleAnim::OnAttach() {
  if (auto* image = dynamic_cast<QorGui::Elem_Image*>(element)) startUv = image->uv;
  Update(0);
}

void FE_CircleAnim::Update(float seconds) {
  g_CircleAngle = std::fmod(g_CircleAngle + 0.1f * seconds, kTwoPi);
  auto* image = dynamic_cast<QorGui::Elem_Image*>(element);
  if (!image) return;
  const float s = -0.5208333f * std::sin(g_CircleAngle), c = -0.5208333f * std::cos(g_CircleAngle);
  image->uv = {startUv.x0 + s, startUv.y0 + c, startUv.x1 + s, startUv.y1 + c};
  image->wrap = true;
}

// ---- FE_ArrowAnim -------------------------------------------------------------

void FE_ArrowAnim::OnAttach() {
  baseColour = element->colour;
  visibility = shown ? 1.0f : 0.0f;
}

void FE_ArrowAnim::Update(float seconds) {
  phase = std::fmod(phase + kTwoPi * seconds, kTwoPi);
  visibility = std::clamp(visibility + (shown ? 2.0f : -2.0f) * seconds, 0.0f, 1.0f);
  const float alpha =
      float(baseColour >> 24) * (0.25f + 0.75f * visibility * (1.0f + std::cos(phase)) * 0.5f);
  element->colour = uint32_t(std::floor(alpha + 0.5f)) << 24 | (baseColour & 0x00FFFFFFu);
}

// ---- FE_SizeChildsToParentAnim ------------------------------------------------

void FE_SizeChildsToParentAnim::Update(float) {
  for (Element* c = element->firstChild; c; c = c->nextSibling) {
    c->x = c->y = 0;
    c->width = element->width;
    c->height = element->height;
  }
}

// ---- FE_TerminatePrevAnim -----------------------------------------------------

void FE_TerminatePrevAnim::Update(float) {
  // The two pointers are compared before anything is deleted, so a predecessor that has already
  // left the list is not deleted again.
  if (previousAnimator && previous == previousAnimator) delete previousAnimator;
  delete this;
}

// ---- FE_KillZeroAlphaChildsAnim -----------------------------------------------

void FE_KillZeroAlphaChildsAnim::Update(float) {
  for (Element* c = element->firstChild; c;) {
    Element* next = c->nextSibling;
    // A picture waiting out the delay of a mode 0 FE_ImageAnim has alpha 0 too; its animator is
    // what tells it from a faded-out one.
    const bool keep = c == element->lastChild && c->firstAnimator;
    if ((c->colour >> 24) == 0 && !keep) c->Remove();
    c = next;
  }
}

// ---- FE_FocusBoxAnim ----------------------------------------------------------

FE_FocusBoxAnim* FE_FocusBoxAnim::Create(Element* target) {
  if (!target) return nullptr;
  auto* a = new FE_FocusBoxAnim;
  a->target = target;
  return a;
}

void FE_FocusBoxAnim::OnAttach() {
  KeepRect(element, &startX, &startY, &startWidth, &startHeight);
  Update(0);
}

void FE_FocusBoxAnim::Update(float seconds) {
  // The target is read anew on each update, so it must outlive this animator; a target at (100,
  // 50) sized 200 x 30 gives (92, 47) and 216 x 36.
  const float tx = target->x - 8, ty = target->y - 3, tw = target->width + 16, th = target->height + 6;
  if (progress < 1.0f) {
    progress = std::min(progress + 10.0f * seconds, 1.0f);
    const float p = progress, q = 1.0f - progress;
    element->x = startX * q + tx * p;
    element->y = startY * q + ty * p;
    element->width = startWidth * q + tw * p;
    element->height = startHeight * q + th * p;
    return;
  }
  element->x = tx, element->y = ty, element->width = tw, element->height = th;
}

// ---- FE_FocusAnim -------------------------------------------------------------

void FE_FocusAnim::OnAttach() {
  baseColour = element->colour;
  baseScale = element->textScale;
  fade = 0;
  state = kIdle;
  time = 0;
}

void FE_FocusAnim::Refresh() {
  baseColour = element->colour;
}

void FE_FocusAnim::Update(float seconds) {
  time += seconds;
  const bool focused = (element->flags & QorGui::kFlagFocused) != 0;
  // While idle the element's colour is left alone, so an owner may change it; Refresh then makes
  // the new colour the one faded from.
  if (!focused && state == kIdle) {
    time = 0;
    return;
  }
  // A focus that returns during the fade-out counts as a new gain: the box is sent here again, and
  // `fade` goes on from its current value, so nothing jumps.
  if (state == kIdle || (focused && state == kFadingOut)) {
    if (focusBox) {
      focusBox->RemoveAnimators();
      focusBox->AddAnimator(FE_FocusBoxAnim::Create(element));
    }
    state = kFadingIn;
  }
  if (!focused && state == kFadingIn) state = kFadingOut;
  // These steps are separate ifs, so one update can pass through several states: a frame of 0.2
  // seconds goes from idle to held and sets the full highlight colour at once.
  if (state == kFadingIn) {
    fade += 10.0f * seconds;
    if (fade >= 1.0f) {
      fade = 1.0f;
      state = kHeld;
    }
  }
  if (state == kHeld) {
    element->colour = element->focusColour;
    if (!focused) state = kFadingOut;
  }
  if (state == kFadingOut) {
    fade -= 10.0f * seconds;
    if (fade <= 0.0f) {
      fade = 0.0f;
      state = kIdle;
      element->colour = baseColour;
    }
  }
  if (state == kFadingIn || state == kFadingOut)
    element->colour = Lerp(baseColour, element->focusColour, int32_t(std::floor(256.0f * fade + 0.5f)));
  // At full fade the scale swings between 1.2805 and 1.3795 times the base; at fade 0 it is the
  // base again.
  element->textScale = baseScale * (1.0f + 0.33f * fade * (1.0f + 0.15f * std::sin(8.0f * time)));
}

// ---- FE_FlyInAnim -------------------------------------------------------------

void FE_FlyInAnim::OnAttach() {
  targetX = element->x;
  targetY = element->y;
  colour = element->colour;
  Apply(0);
}

void FE_FlyInAnim::Apply(float s) {
  const float e = 1.0f - (1.0f - s) * (1.0f - s);
  element->x = startX + (targetX - startX) * e;
  element->y = startY + (targetY - startY) * e;
  element->colour = ScaleAlpha(colour, int32_t(std::floor(256.0f * s + 0.5f)));
}

void FE_FlyInAnim::Update(float seconds) {
  time += seconds;
  // A length of 0 never reaches the division and lands on the target in the first update.
  if (time < length) {
    Apply(time / length);
    return;
  }
  element->x = targetX;
  element->y = targetY;
  element->colour = colour;
  delete this;
}

// ---- The scrolling list's animators ---------------------------------------------

void InstallListAnimators() {
  QorGui::ListAnimatorMakers makers;
  makers.arrow = [](bool shown) -> QorGui::IAnimator* {
    auto* a = new FE_ArrowAnim;
    a->shown = shown;
    return a;
  };
  // Flips the flag only; FE_ArrowAnim::Update then does the fading. A null arrow is accepted.
  makers.setArrowShown = [](QorGui::Elem_Image* arrow, bool shown) {
    for (QorGui::IAnimator* a = arrow ? arrow->firstAnimator : nullptr; a; a = a->next)
      if (auto* arrowAnim = dynamic_cast<FE_ArrowAnim*>(a)) arrowAnim->shown = shown;
  };
  makers.flyIn = [](float startX, float startY, float seconds) -> QorGui::IAnimator* {
    auto* a = new FE_FlyInAnim;
    a->startX = startX;
    a->startY = startY;
    a->length = seconds;
    return a;
  };
  makers.focus = []() -> QorGui::IAnimator* { return new FE_FocusAnim; };
  QorGui::SetListAnimatorMakers(makers);
}
