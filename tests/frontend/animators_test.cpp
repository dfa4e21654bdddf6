// The front end's animators and the standard background.
#include <cmath>

#include "frontend/car_catalog.h"
#include "frontend/dialogs/fe_animators.h"
#include "frontend/dialogs/fe_background.h"
#include "frontend_fixture.h"
#include "gui/gui_fixture.h"
#include "state/views.h"

namespace {

using namespace QorGui;

// Drives single animators on a small element tree by handing them chosen time steps, then compares
// colour, position and size with values worked out by hand. A test attaches an animator, steps it,
// and reads the element, the animator's own state, or the element's animator list, which is empty
// once the effect has ended. The later tests leave this fixture: one steps through car classes on
// a bare catalogue, another builds the standard background under different race states. The circle
// angle, the race flag and the first view are globals, so tests that need them set them first.
class AnimatorTest : public ::testing::Test {
 protected:
  // The bottom edge lies at 100 + 40 = 140, and the expected heights and y values below follow
  // from that. Alpha starts at 255, so fades have the full range to work with.
  AnimatorTest() {
    root_ = new Dialog(nullptr, &gui_.context);
    element_ = new Element(root_, &gui_.context);
    element_->x = 10, element_->y = 100, element_->width = 50, element_->height = 40;
    element_->colour = 0xFF204060u;
  }
  // Runs before the members are destroyed, so the tree is taken down while the GUI context it was
  // built with still exists.
  ~AnimatorTest() override { root_->Remove(); }
  // One GUI step of the animators.
  void Step(float seconds) { UpdateAnimators(&gui_.context, root_, seconds); }

  // Must stay declared before the elements: the constructor passes its context to them.
  gui_fixture::Gui gui_;
  Element* root_;
  Element* element_;
};

// One short step is enough to finish and detach an animator without a length. Mode 1 shows what
// restore does: with 0 the element keeps the faded alpha 0, with 1 it gets its old colour back.
TEST_F(AnimatorTest, ImageAnimOfLengthZeroEndsAtOnceWithItsEndValues) {
  struct Case {
    int mode;
    uint8_t restore;
    uint32_t colour;
    float y, height;
  };
  for (const Case& c : {Case{0, 1, 0xFF204060u, 100, 40}, Case{1, 0, 0x00204060u, 100, 40},
                        Case{1, 1, 0xFF204060u, 100, 40}, Case{3, 0, 0xFF204060u, 100, 40}}) {
    // The second case leaves the element transparent, so without this reset the third would start
    // from alpha 0 and could not show a restored colour.
    element_->colour = 0xFF204060u;
    FE_ImageAnim* a = FE_ImageAnim::Create();
    a->mode = c.mode;
    a->length = 0;
    a->restore = c.restore;
    element_->AddAnimator(a);
    Step(0.01f);
    EXPECT_EQ(element_->firstAnimator, nullptr) << c.mode;
    EXPECT_EQ(element_->colour, c.colour) << c.mode;
    EXPECT_EQ(element_->y, c.y);
    EXPECT_EQ(element_->height, c.height);
  }
}

// During the delay the progress stays 0: a fading-in element is invisible, a
// fading-out one fully visible, a growing one has no height.
TEST_F(AnimatorTest, ImageAnimHoldsItsStartDuringTheDelay) {
  struct Case {
    int mode;
    uint32_t colour;  // during the delay
    float height;
  };
  // Modes 0 and 1 act on alpha and leave the height at 40; modes 2 and 3 act on the height and
  // leave the colour alone.
  for (const Case& c : {Case{0, 0x00204060u, 40}, Case{1, 0xFF204060u, 40}, Case{2, 0xFF204060u, 0},
                        Case{3, 0xFF204060u, 0}}) {
    // restore is not set here, yet mode 1 must end opaque again below, so the test also relies on
    // a newly created animator restoring the element.
    FE_ImageAnim* a = FE_ImageAnim::Create();
    a->mode = c.mode;
    a->delay = 0.3f;
    a->length = 0.5f;
    element_->AddAnimator(a);
    Step(0.1f);
    // 0.2 s have passed, still short of the 0.3 s delay.
    Step(0.1f);
    EXPECT_EQ(element_->colour, c.colour) << c.mode;
    EXPECT_EQ(element_->height, c.height) << c.mode;
    EXPECT_EQ(element_->y + element_->height, 140.0f) << c.mode;  // the bottom stays put
    // Brings the total to 1.2 s, well past delay plus length, 0.8 s.
    for (int i = 0; i < 10; ++i) Step(0.1f);
    EXPECT_EQ(element_->firstAnimator, nullptr);
    EXPECT_EQ(element_->colour, 0xFF204060u);  // restored
    EXPECT_EQ(element_->height, 40.0f);
  }
}

TEST_F(AnimatorTest, ImageAnimProgress) {
  FE_ImageAnim* fadeIn = FE_ImageAnim::Create();
  fadeIn->length = 1.0f;
  element_->AddAnimator(fadeIn);
  Step(0.25f);
  // The product is 63.75 and the fraction is dropped, giving 63 = 0x3F.
  EXPECT_EQ(element_->colour >> 24, 0x3Fu);  // alpha 255 x 64 / 256
  element_->RemoveAnimators();
  // The fade was taken off in the middle, so the opaque colour is put back by hand before the next
  // animator starts.
  element_->colour = 0xFF204060u;
  FE_ImageAnim* grow = FE_ImageAnim::Create();
  // No length is given; half a second giving half the progress means the created animator runs for
  // one second.
  grow->mode = 3;
  element_->AddAnimator(grow);
  Step(0.5f);
  EXPECT_FLOAT_EQ(element_->height, 30.0f);  // 40 x (1 - 0.5^2)
  // The bottom stays at 140, so a height of 30 puts the top at 110.
  EXPECT_FLOAT_EQ(element_->y, 110.0f);
}

// The fade moves by 10 per second, a full change in 0.1 s, and a change of focus reverses it from
// its present value instead of from an end. The steps below give 0.5, then 0.5 - 0.2 = 0.3, then
// 0.3 + 0.2 = 0.5.
TEST_F(AnimatorTest, FocusAnimFadesFromWhereItIsWhenTheFocusChanges) {
  Element* box = new Element(root_, &gui_.context);
  // Exists to take the focus away from the animated element.
  Element* other = new Element(root_, &gui_.context);
  auto* focus = new FE_FocusAnim;
  focus->focusBox = box;
  element_->colour = 0xFF000000u;
  element_->focusColour = 0xFFFFFFFFu;
  element_->AddAnimator(focus);
  Step(0.05f);
  EXPECT_EQ(focus->state, FE_FocusAnim::kIdle);

  SetFocus(element_, &gui_.controller, 0);
  Step(0.05f);  // fading in: half way
  EXPECT_EQ(focus->state, FE_FocusAnim::kFadingIn);
  EXPECT_FLOAT_EQ(focus->fade, 0.5f);
  // Half way from black to white is 127.5 per channel, cut to 0x7F; alpha is 255 at both ends and
  // stays there.
  EXPECT_EQ(element_->colour, 0xFF7F7F7Fu);
  ASSERT_NE(dynamic_cast<FE_FocusBoxAnim*>(box->firstAnimator), nullptr);

  SetFocus(other, &gui_.controller, 0);
  Step(0.02f);  // focus gone: fades out from 0.5
  EXPECT_EQ(focus->state, FE_FocusAnim::kFadingOut);
  EXPECT_NEAR(focus->fade, 0.3f, 1e-6f);

  SetFocus(element_, &gui_.controller, 0);
  Step(0.02f);  // back: fades in from 0.3, and the box moves again
  EXPECT_EQ(focus->state, FE_FocusAnim::kFadingIn);
  EXPECT_NEAR(focus->fade, 0.5f, 1e-6f);
  // First and last being the same shows that the box has one animator: the new move replaced the
  // earlier one instead of queueing behind it.
  EXPECT_EQ(box->firstAnimator, box->lastAnimator);
  auto* moved = dynamic_cast<FE_FocusBoxAnim*>(box->firstAnimator);
  ASSERT_NE(moved, nullptr);
  EXPECT_LT(moved->progress, 0.5f);  // a new box animator, started again

  // Would carry the fade from 0.5 to 1.5; it stops at full and the state changes to held.
  Step(0.1f);
  EXPECT_EQ(focus->state, FE_FocusAnim::kHeld);
  EXPECT_EQ(element_->colour, 0xFFFFFFFFu);
  // The box stands on the element grown by 8 and 3.
  for (int i = 0; i < 3; ++i) Step(0.1f);
  // Growing by 8 and 3 applies to both sides: x is 10 - 8, y is 100 - 3, the width 50 + 16 and the
  // height 40 + 6.
  EXPECT_FLOAT_EQ(box->x, 2);
  EXPECT_FLOAT_EQ(box->y, 97);
  EXPECT_FLOAT_EQ(box->width, 66);
  EXPECT_FLOAT_EQ(box->height, 46);
  EXPECT_GT(element_->textScale, 1.2f);

  SetFocus(other, &gui_.controller, 0);
  // 0.15 s in total, more than the 0.1 s a fade out from full needs.
  for (int i = 0; i < 3; ++i) Step(0.05f);
  EXPECT_EQ(focus->state, FE_FocusAnim::kIdle);
  EXPECT_EQ(element_->colour, 0xFF000000u);
  EXPECT_FLOAT_EQ(element_->textScale, 1.0f);
}

TEST_F(AnimatorTest, KillZeroAlphaKeepsATransparentLastChildWhileItAnimates) {
  Element* container = element_;
  Element* a = new Element(container, &gui_.context);
  Element* b = new Element(container, &gui_.context);
  Element* c = new Element(container, &gui_.context);
  a->colour = 0x00FFFFFFu;  // transparent: goes
  b->colour = 0x01FFFFFFu;  // stays
  c->colour = 0x00FFFFFFu;  // the last one, still fading in
  FE_ImageAnim* fadeIn = FE_ImageAnim::Create();
  // Keeps the fade waiting at alpha 0 through both steps, so the child is transparent and still
  // has an animator.
  fadeIn->delay = 10;
  c->AddAnimator(fadeIn);
  container->AddAnimator(new FE_KillZeroAlphaChildsAnim);
  Step(0.1f);
  EXPECT_EQ(container->firstChild, b);
  EXPECT_EQ(container->lastChild, c);
  // Without an animator nothing protects the transparent child any more, and the next step drops
  // it.
  c->RemoveAnimators();
  Step(0.1f);
  EXPECT_EQ(container->firstChild, b);
  EXPECT_EQ(container->lastChild, b);
}

// A pulse lasts one second, from 255 down to 64 and back. Hiding takes half a second and ends at
// the same 64, so the resting arrow is dimmed, not invisible.
TEST_F(AnimatorTest, ArrowPulsesWhileShownAndRestsAtAQuarter) {
  auto* arrow = new FE_ArrowAnim;
  arrow->shown = 1;
  element_->AddAnimator(arrow);
  Step(0.5f);  // half a pulse: alpha at its lowest
  EXPECT_EQ(element_->colour >> 24, 64u);
  Step(0.5f);
  EXPECT_EQ(element_->colour >> 24, 255u);
  EXPECT_EQ(element_->colour & 0xFFFFFF, 0x204060u);
  arrow->shown = 0;
  Step(0.25f);  // half hidden
  Step(0.25f);
  EXPECT_EQ(element_->colour >> 24, 64u);
}

TEST_F(AnimatorTest, FlyInEasesToWhereTheElementStoodAndEnds) {
  auto* fly = new FE_FlyInAnim;
  fly->startX = -90;
  fly->startY = 100;
  fly->length = 1.0f;
  element_->AddAnimator(fly);
  // Adding the animator already moves the element to its start and makes it transparent, before a
  // step has run. The place it stood at, x = 10, becomes the target.
  EXPECT_EQ(element_->x, -90);
  EXPECT_EQ(element_->colour >> 24, 0u);
  Step(0.5f);
  // Position and alpha follow different curves: x has covered 1 - 0.5^2 = 0.75 of the 100 units,
  // -90 + 75 = -15, while alpha is at plain half, 127.
  EXPECT_FLOAT_EQ(element_->x, -15);  // 75 % of the way
  EXPECT_EQ(element_->colour >> 24, 0x7Fu);
  Step(0.5f);
  EXPECT_EQ(element_->firstAnimator, nullptr);
  EXPECT_EQ(element_->x, 10);
  EXPECT_EQ(element_->colour, 0xFF204060u);
}

TEST_F(AnimatorTest, TerminatePrevEndsTheAnimatorBeforeIt) {
  int deletions = 0;
  element_->AddAnimator(new gui_fixture::CountingAnimator(nullptr, &deletions));
  element_->AddAnimator(new FE_TerminatePrevAnim);
  Step(0.1f);
  EXPECT_EQ(deletions, 1);
  // The terminating animator removes itself in the same step, so the list is empty and not just
  // shorter by one.
  EXPECT_EQ(element_->firstAnimator, nullptr);
}

TEST_F(AnimatorTest, SizeChildsToParentAndCircle) {
  Element* child = new Element(element_, &gui_.context);
  child->x = 5;
  element_->AddAnimator(new FE_SizeChildsToParentAnim);
  // There is no step in between: the child takes its parent's size and moves to the origin as soon
  // as the animator is added.
  EXPECT_EQ(child->x, 0);
  EXPECT_EQ(child->width, 50);
  EXPECT_EQ(child->height, 40);

  auto* image = new Elem_Image(root_, &gui_.context);
  image->uv = {0, 0, 13.333333f, 7.5f};
  // The angle is shared between animators and outlives a test, so it is set to a known start.
  g_CircleAngle = 0;
  image->AddAnimator(new FE_CircleAnim);
  Step(1.0f);  // the shared angle moves 0.1 per second
  EXPECT_FLOAT_EQ(g_CircleAngle, 0.1f);
  // With the angle at 0.1 the picture's corner moves by about -0.052 across, and the lower edge
  // goes from 7.5 to about 6.982.
  EXPECT_NEAR(image->uv.x0, -0.5208333f * std::sin(0.1f), 1e-6f);
  EXPECT_NEAR(image->uv.y1, 7.5f - 0.5208333f * std::cos(0.1f), 1e-5f);
  EXPECT_TRUE(image->wrap);
}

TEST_F(AnimatorTest, DecorationFadesInAndGrowsPieceByPiece) {
  Element* backdrop = FE_AddDecorBackdrop(root_, 700, 300, "Animations\\Options_BG.tga");
  ASSERT_NE(backdrop, nullptr);
  EXPECT_EQ(backdrop->width, 580);
  EXPECT_EQ(backdrop->colour >> 24, 0u);  // fading in from nothing
  // A piece is x, y, width and height, then the texture corners, then delay and length in seconds.
  // The first entry has the longer delay, so the pieces do not appear in list order.
  const DecorPiece pieces[] = {{791, 322, 338, 287, 0.009766f, 0.009766f, 0.669922f, 0.570312f, 0.32f, 0.1f},
                               {768, 468, 159, 155, 0.615234f, 0.589844f, 0.925781f, 0.892578f, 0.22f, 0.1f}};
  FE_AddDecorPieces(root_, "Animations\\Options.tga", pieces, 2);
  auto images = fe_fixture::All<Elem_Image>(root_);
  ASSERT_EQ(images.size(), 3u);
  Elem_Image* first = images[1];
  EXPECT_FLOAT_EQ(first->uv.x1, 0.669922f);
  EXPECT_FALSE(first->wrap);
  EXPECT_EQ(first->height, 0);  // waiting for its delay
  Step(0.2f);
  EXPECT_EQ(images[2]->height, 0);
  // At 0.33 s the first piece is 0.01 s into its 0.1 s of growth.
  Step(0.13f);
  EXPECT_EQ(images[2]->height, 155);  // the second one is done after 0.22 + 0.1 s
  EXPECT_GT(first->height, 0);        // the first one has begun
  EXPECT_LT(first->height, 287);
  Step(0.9f);
  EXPECT_EQ(first->height, 287);
  EXPECT_EQ(first->y, 322);
  // The backdrop's fade ends at half alpha, not opaque.
  EXPECT_EQ(backdrop->colour, 0x80FFFFFFu);
  for (Elem_Image* i : images) EXPECT_EQ(i->firstAnimator, nullptr);
}

// Starting from class 0, a step back goes to the last of three classes and a step forward returns
// to 0. With none or one the index must not move.
TEST(CarCatalogClasses, StepWrapsAndNeedsTwoClasses) {
  CarCatalog catalog;
  catalog.PrevClass();
  catalog.NextClass();
  EXPECT_EQ(catalog.currentClass, 0);
  catalog.classes.resize(1);
  catalog.NextClass();
  EXPECT_EQ(catalog.currentClass, 0);
  catalog.classes.resize(3);
  catalog.PrevClass();
  EXPECT_EQ(catalog.currentClass, 2);
  catalog.NextClass();
  EXPECT_EQ(catalog.currentClass, 0);
}

// The background under and outside a race.
class BackGroundTest : public fe_fixture::FrontEndTest {
 protected:
  // Resets the global flag here so that it is cleared even when a failed ASSERT leaves the test
  // early.
  ~BackGroundTest() override { RaceLoaded = 0; }
};

TEST_F(BackGroundTest, BackdropPatternAndBarsFollowTheRace) {
  gui_fixture::NullDeviceScope device;
  FE_Interface& fe = Make();
  Views[0].Viewport.Width = 1024;  // 4:3: bars above and below
  Views[0].Viewport.Height = 768;
  struct Case {
    uint8_t raceLoaded, force;
    std::vector<std::string> pictures;
    bool circling;
    size_t blackBoxes;
  };
  const std::vector<std::string> bars = {"Balken_O.tga", "Balken_U.tga"};
  // The comparison below is sensitive to order, so this also fixes the two bars as the last
  // pictures of the background.
  auto with = [&](std::vector<std::string> first) {
    first.insert(first.end(), bars.begin(), bars.end());
    return first;
  };
  // During a race the force flag brings back the pictures used outside it, but not their circling.
  // The black boxes depend on the race being loaded, not on that flag.
  for (const Case& c :
       {Case{0, 0, with({"HTG.tga", "Kreuze.tga"}), true, 0},
        Case{1, 1, with({"HTG.tga", "Kreuze.tga"}), false, 2}, Case{1, 0, with({"Kreuze2.tga"}), false, 2}}) {
    RaceLoaded = c.raceLoaded;
    auto* dialog = new Dialog(fe.root, fe.context);
    FE_BackGround* bg = FE_BackGround::Create(dialog, {"[1]", c.force});
    std::vector<std::string> pictures;
    bool circling = false;
    for (Elem_Image* image : fe_fixture::All<Elem_Image>(bg)) {
      pictures.push_back(fe_fixture::ImageFile(image));
      if (dynamic_cast<FE_CircleAnim*>(image->firstAnimator)) circling = true;
    }
    EXPECT_EQ(pictures, c.pictures);
    EXPECT_EQ(circling, c.circling);
    auto boxes = fe_fixture::All<Elem_Box>(bg);
    ASSERT_EQ(boxes.size(), c.blackBoxes);
    for (Elem_Box* b : boxes) {
      EXPECT_EQ(b->colour, 0xFF000000u);
      // The view needs 4/3 x 720 = 960 units of height, 240 more than the layout has, split evenly
      // above and below.
      EXPECT_FLOAT_EQ(b->height, 120);  // (16/9 / (4/3) x 720 - 720) / 2
    }
    auto titles = fe_fixture::All<Elem_Text>(bg);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_STREQ(titles[0]->text, "en1");
    dialog->Remove();
  }
  // The views are global too; zero sizes keep the 4:3 setting from reaching later tests.
  Views[0].Viewport.Width = Views[0].Viewport.Height = 0;
  Drop();
}

}  // namespace
