/*
 * Builds the layers under a dialog and the decorations that animate on it. RaceLoaded is read
 * once; together with forceBackdrop it decides on the full-screen picture, the black bars, the
 * cross texture and whether that circles. The decorations use FE_ImageAnim, which works from the
 * values it finds when attached, so colours and settings are set first.
 */
#include "frontend/dialogs/fe_background.h"

#include "frontend/dialogs/fe_animators.h"
#include "frontend/fe_builders.h"
#include "frontend/fe_interface.h"
#include "gui/elements.h"
#include "state/race_state.h"

using namespace QorGui;

namespace {

constexpr float kScreenWidth = 1280, kScreenHeight = 720;
constexpr float kWide = 16.0f / 9.0f;

void AddBlackBox(Element* parent, float x, float y, float w, float h) {
  auto* box = new Elem_Box(parent, parent->context);
  box->x = x, box->y = y, box->width = w, box->height = h;
  box->colour = 0xFF000000u;
}

}  // namespace

FE_BackGround* FE_BackGround::Create(Element* dialog, const Params& params) {
  return dialog ? new FE_BackGround(dialog, params) : nullptr;
}

FE_BackGround::FE_BackGround(Element* dialog, const Params& params) : Element(dialog, dialog->context) {
  const bool raceLoaded = RaceLoaded.load() != 0;
  const bool overlay = raceLoaded && !params.forceBackdrop;
  if (!overlay) CreateImage(this, 0, 0, kScreenWidth, kScreenHeight, "BGrounds\\HTG.tga");
  if (raceLoaded) {
    const float a = FE_DisplayAspect();
    // A display narrower than 16:9 shows more above and below: at 4:3 the visible height is 4/3 *
    // 720 = 960, so each bar is 120 high. At 21:9 the other branch gives a width of 1680 and bars
    // of 200.
    if (a < kWide) {
      const float bar = (kWide / a * kScreenHeight - kScreenHeight) * 0.5f;
      AddBlackBox(this, 0, -bar, kScreenWidth, bar);
      AddBlackBox(this, 0, kScreenHeight, kScreenWidth, bar);
    } else if (a > kWide) {
      const float bar = (a * 0.5625f * kScreenWidth - kScreenWidth) * 0.5f;
      AddBlackBox(this, -bar, 0, bar, kScreenHeight);
      AddBlackBox(this, kScreenWidth, 0, bar, kScreenHeight);
    }
  }
  auto* area = new Elem_Ghost(this, context);
  area->width = kScreenWidth, area->height = kScreenHeight;
  if (Elem_Image* crosses = CreateImage(area, 0, 0, kScreenWidth, kScreenHeight,
                                        overlay ? "BGrounds\\Kreuze2.tga" : "BGrounds\\Kreuze.tga")) {
    // 13.333 by 7.5 repeats make square tiles of 96 units. Set before the animator is attached,
    // since that circles around the coordinates it finds.
    crosses->uv = {0, 0, 13.333333f, 7.5f};
    crosses->wrap = true;
    if (!raceLoaded) crosses->AddAnimator(new FE_CircleAnim);
  }
  CreateImage(area, 0, 0, kScreenWidth, 67, "BGrounds\\Balken_O.tga");
  CreateImage(area, 0, 648, kScreenWidth, 72, "BGrounds\\Balken_U.tga");
  if (params.title) FE_AddTitleText(params.title, area);
}

Element* FE_AddDecorBackdrop(Element* parent, float x, float y, const char* pictureFile) {
  Elem_Image* image = CreateImage(parent, x, y, 580, 420, pictureFile);
  if (!image) return nullptr;
  image->colour = 0x80FFFFFFu;
  image->AddAnimator(FE_ImageAnim::Create());
  return image;
}

void FE_AddDecorPieces(Element* parent, const char* pictureFile, const DecorPiece* pieces, int count) {
  for (int i = 0; i < count; ++i) {
    const DecorPiece& p = pieces[i];
    Elem_Image* image = CreateImage(parent, p.x, p.y, p.width, p.height, pictureFile);
    if (!image) continue;
    image->uv = {p.left, p.top, p.right, p.bottom};
    image->wrap = false;
    FE_ImageAnim* grow = FE_ImageAnim::Create();
    // Has to be set before attaching, which collapses the piece to height 0 right away and so
    // hides it during the delay.
    grow->mode = 3;
    grow->delay = p.delay;
    grow->length = p.length;
    image->AddAnimator(grow);
  }
}
