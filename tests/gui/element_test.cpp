// The element tree: links and pads, removal order and events, focus memory,
// navigation, FindById, the frame steps (animators with their durations and
// wait links, element updates) including removals from inside handlers,
// drawing of the roots and the project element's virtual screen.
#include <gtest/gtest.h>

#include <algorithm>

#include "gui_fixture.h"

namespace {

using namespace QorGui;
using gui_fixture::CountingAnimator;
using gui_fixture::Gui;
using gui_fixture::Log;
using gui_fixture::Probe;
using testsupport::RecordingRenderer;

TEST(ElementTreeTest, ChildrenLinkInOrderAndInheritThePad) {
  Gui g;
  auto* root = new Element(nullptr, &g.context);
  root->pad = 3;  // a root starts with pad 0; set here to see it inherited
  auto* a = new Element(root, &g.context);
  auto* b = new Element(root, &g.context);
  auto* c = new Element(b, &g.context);
  auto* root2 = new Element(nullptr, &g.context);
  EXPECT_EQ(root2->pad, 0);
  EXPECT_EQ(g.context.firstRoot, root);
  EXPECT_EQ(root->nextSibling, root2);
  EXPECT_EQ(root2->previousSibling, root);
  EXPECT_EQ(root->firstChild, a);
  EXPECT_EQ(root->lastChild, b);
  EXPECT_EQ(a->nextSibling, b);
  EXPECT_EQ(b->previousSibling, a);
  EXPECT_EQ(a->pad, 3);
  EXPECT_EQ(c->pad, 3);
  EXPECT_EQ(c->flags, 0x83u);
  EXPECT_EQ(c->width, 20.0f);
  EXPECT_EQ(c->shadowColour, 0xFF000000u);
}

TEST(ElementTreeTest, RemovalGoesChildrenLastFirstWithOneChildRemovedEach) {
  Log log;  // outlives the tree, whose teardown logs
  Gui g;
  auto* root = new Probe(nullptr, &g.context, "root", &log);
  auto* p = new Probe(root, &g.context, "p", &log);
  new Probe(p, &g.context, "c1", &log);
  auto* c2 = new Probe(p, &g.context, "c2", &log);
  new Probe(c2, &g.context, "gc", &log);
  auto* sibling = new Probe(root, &g.context, "s", &log);
  p->Remove();
  const Log expected = {
      "p:OnRemove",
      "c2:OnRemove",
      "gc:OnRemove",
      "c2:OnChildRemoved(gc)",  // the grandchild's own parent, passed up
      "p:OnChildRemoved(gc)",
      "root:OnChildRemoved(gc)",
      "gc:deleted",
      "p:OnChildRemoved(c2)",
      "root:OnChildRemoved(c2)",
      "c2:deleted",
      "c1:OnRemove",
      "p:OnChildRemoved(c1)",
      "root:OnChildRemoved(c1)",
      "c1:deleted",
      "root:OnChildRemoved(p)",
      "p:deleted",
  };
  EXPECT_EQ(log, expected);
  EXPECT_EQ(root->firstChild, sibling);
  EXPECT_EQ(root->lastChild, sibling);
  EXPECT_EQ(sibling->previousSibling, nullptr);
}

TEST(ElementTreeTest, RemovingTheFocusedElementGivesItsParentTheFocus) {
  Log log;  // outlives the tree, whose teardown logs
  Gui g;
  auto* dialog = new Probe(nullptr, &g.context, "dialog", &log, true);
  auto* item = new Probe(dialog, &g.context, "item", &log);
  SetFocus(item, &g.controller, 1);
  EXPECT_EQ(dialog->focusChild, item);
  log.clear();
  item->Remove();
  EXPECT_EQ(g.controller.focus[1], dialog);
  EXPECT_EQ(dialog->focusChild, nullptr);
  EXPECT_TRUE(dialog->flags & kFlagFocused);
  // The dialog is told with the removed element as old focus, and does not
  // hand the focus back to it.
  EXPECT_EQ(log, (Log{"item:OnRemove", "dialog:OnChildRemoved(item)", "item:lost(item,dialog,1)",
                      "dialog:lost(item,dialog,1)", "dialog:gained(item,dialog,1)", "item:deleted"}));
}

TEST(ElementTreeTest, RemovalFromInsideARemovalAndFocusMemoryBehindASilentElement) {
  Gui g;
  auto* dialog = new Dialog(nullptr, &g.context);
  // A panel that does not pass OnChildRemoved on, and a child that removes
  // its parent while it is being removed itself.
  struct Silent : Element {
    using Element::Element;
    void OnChildRemoved(Element*) override {}
  };
  struct Eager : Element {
    using Element::Element;
    void OnRemove() override { parent->Remove(); }
  };
  auto* panel = new Silent(dialog, &g.context);
  auto* item = new Element(panel, &g.context);
  auto* elsewhere = new Element(nullptr, &g.context);
  SetFocus(item, &g.controller, 0);
  SetFocus(elsewhere, &g.controller, 0);  // the dialog still remembers the item
  ASSERT_EQ(dialog->focusChild, item);
  item->Remove();
  EXPECT_EQ(dialog->focusChild, nullptr);  // not left pointing at a deleted element
  SetFocus(dialog, &g.controller, 0);
  EXPECT_EQ(g.controller.focus[0], dialog);
  new Eager(panel, &g.context);
  panel->Remove();  // under ASan: nothing is deleted twice
  EXPECT_EQ(dialog->firstChild, nullptr);
}

TEST(ElementTreeTest, RemovingAFocusedRootLeavesTheSlotEmpty) {
  Gui g;
  auto* root = new Element(nullptr, &g.context);
  SetFocus(root, &g.controller, 0);
  root->Remove();
  EXPECT_EQ(g.controller.focus[0], nullptr);
  EXPECT_EQ(g.context.firstRoot, nullptr);
}

TEST(ElementTreeTest, DialogHandsTheFocusToTheElementThatHadItLast) {
  Log log;  // outlives the tree, whose teardown logs
  Gui g;
  auto* root = new Element(nullptr, &g.context);
  auto* dialog = new Probe(root, &g.context, "d", &log, true);
  auto* a = new Probe(dialog, &g.context, "a", &log);
  auto* b = new Probe(dialog, &g.context, "b", &log);
  SetFocus(b, &g.controller, -1);
  SetFocus(root, &g.controller, -1);
  EXPECT_EQ(dialog->focusChild, b);
  SetFocus(dialog, &g.controller, -1);
  EXPECT_EQ(g.controller.focus[0], b);
  EXPECT_FALSE(a->flags & kFlagFocused);
  EXPECT_TRUE(b->flags & kFlagFocused);
  EXPECT_FALSE(dialog->flags & kFlagFocused);
}

TEST(ElementTreeTest, NavigationMovesAmongSelectableFocusableSiblings) {
  Log log;  // outlives the tree, whose teardown logs
  Gui g;
  auto* root = new Probe(nullptr, &g.context, "root", &log, true);
  root->swallow = true;
  root->pad = 1;  // the children's slot
  auto make = [&](const char* name, uint32_t flags) {
    auto* p = new Probe(root, &g.context, name, &log);
    p->flags |= flags;
    return p;
  };
  auto* a = make("a", 0x14);
  make("skip", 0x10);  // not selectable
  auto* hidden = make("hidden", 0x14);
  hidden->flags &= ~kFlagVisible;  // visibility plays no part
  auto* last = make("last", 0x14);
  SetFocus(a, &g.controller, 1);
  EXPECT_TRUE(a->NavigateFocus(kButtonDown));
  EXPECT_EQ(g.controller.focus[1], hidden);
  EXPECT_FALSE(hidden->NavigateFocus(kButtonRight));  // vertical elements take up and down
  EXPECT_TRUE(hidden->NavigateFocus(kButtonDown));
  EXPECT_EQ(g.controller.focus[1], last);
  // No wrap-around: the button travels to the parent.
  log.clear();
  last->OnButtonDownEvent(kButtonDown, 1);
  EXPECT_EQ(g.controller.focus[1], last);
  EXPECT_EQ(log, (Log{"last:button 6 pad 1", "root:button 6 pad 1"}));
  // Horizontal elements navigate with left and right; the step sound plays.
  last->flags |= kFlagHorizontal;
  log.clear();
  EXPECT_TRUE(last->NavigateFocus(kButtonLeft));
  EXPECT_EQ(g.controller.focus[1], hidden);
  EXPECT_EQ(log.front(), "last:sound 1");
  // Without the focus nothing moves.
  EXPECT_FALSE(a->NavigateFocus(kButtonDown));
}

TEST(ElementTreeTest, FindByIdSearchesDepthFirstAndNeverEarlierSiblings) {
  Gui g;
  auto* root = new Element(nullptr, &g.context);
  auto* a = new Element(root, &g.context);
  auto* b = new Element(root, &g.context);
  auto* bChild = new Element(b, &g.context);
  auto* c = new Element(root, &g.context);
  a->id = 7;
  bChild->id = 7;
  c->id = 9;
  b->id = 5;
  EXPECT_EQ(root->FindById(7), a);
  EXPECT_EQ(b->FindById(7), bChild);   // parents before children, own subtree first
  EXPECT_EQ(b->FindById(9), c);        // following siblings too
  EXPECT_EQ(c->FindById(7), nullptr);  // never earlier ones
  EXPECT_EQ(root->FindById(5, bChild), nullptr);
  EXPECT_EQ(root->FindById(42), nullptr);
}

TEST(AnimatorTest, DurationTwoWithHalfSecondFramesUpdatesThreeTimes) {
  Gui g;
  auto* root = new Element(nullptr, &g.context);
  int updates = 0, deletions = 0;
  auto* a = new CountingAnimator(&updates, &deletions);
  a->duration = 2;
  EXPECT_EQ(root->AddAnimator(a), a);
  for (int frame = 1; frame <= 4; ++frame) {
    UpdateAnimators(&g.context, g.context.firstRoot, 0.5f);
    EXPECT_EQ(updates, std::min(frame, 3)) << frame;
    EXPECT_EQ(deletions, frame == 4 ? 1 : 0) << frame;
  }
  EXPECT_EQ(root->firstAnimator, nullptr);
}

TEST(AnimatorTest, AWaitingAnimatorKeepsItsTimeUntilTheAwaitedOneIsGone) {
  Gui g;
  auto* root = new Element(nullptr, &g.context);
  int waiterUpdates = 0;
  auto* awaited = new CountingAnimator;
  auto* waiter = new CountingAnimator(&waiterUpdates);
  awaited->duration = 1;
  root->AddAnimator(awaited);
  root->AddAnimator(waiter);
  ASSERT_NE(AddAnimatorWaitLink(waiter, awaited), nullptr);
  UpdateAnimators(&g.context, root, 0.6f);
  EXPECT_EQ(waiter->elapsed, 0.0f);
  EXPECT_EQ(waiterUpdates, 0);
  // The awaited one runs out; the waiter, later in the list, runs in the
  // same frame.
  UpdateAnimators(&g.context, root, 0.6f);
  EXPECT_EQ(root->firstAnimator, waiter);
  EXPECT_EQ(waiter->waitList, nullptr);
  EXPECT_EQ(waiterUpdates, 1);
  EXPECT_EQ(waiter->elapsed, 0.6f);
}

TEST(AnimatorTest, DeletingEitherEndOfAWaitLinkFreesIt) {
  // Under ASan: a link left in the other animator's list would be read after
  // it was freed.
  Gui g;
  auto* root = new Element(nullptr, &g.context);
  auto* a = new CountingAnimator;
  auto* b = new CountingAnimator;
  auto* c = new CountingAnimator;
  root->AddAnimator(a);
  root->AddAnimator(b);
  root->AddAnimator(c);
  AddAnimatorWaitLink(b, a);
  AddAnimatorWaitLink(c, a);
  AddAnimatorWaitLink(c, b);
  delete b;
  EXPECT_EQ(a->waitedByList->waiting, c);
  EXPECT_EQ(a->waitedByList->nextInWaitedByList, nullptr);
  EXPECT_EQ(c->waitList->awaited, a);
  delete a;
  EXPECT_EQ(c->waitList, nullptr);
  EXPECT_EQ(root->firstAnimator, c);
  EXPECT_EQ(root->lastAnimator, c);
  EXPECT_EQ(AddAnimatorWaitLink(c, c), nullptr);
}

TEST(AnimatorTest, AttachingTwiceOrNothingChangesNothing) {
  Gui g;
  auto* root = new Element(nullptr, &g.context);
  auto* other = new Element(nullptr, &g.context);
  auto* a = new CountingAnimator;
  root->AddAnimator(a);
  EXPECT_EQ(other->AddAnimator(a), a);
  EXPECT_EQ(a->element, root);
  EXPECT_EQ(other->firstAnimator, nullptr);
  EXPECT_EQ(root->AddAnimator(nullptr), nullptr);
  root->RemoveAnimators();
  EXPECT_EQ(root->firstAnimator, nullptr);
}

// Handlers that remove what the frame steps stand on: each case runs clean
// under ASan and leaves the tree walkable.
TEST(FrameStepTest, AnimatorsThatRemoveElementsOrOtherAnimators) {
  struct Case {
    const char* name;
    // Given the first element's animator and the tree (root with a, b, c).
    void (*act)(Element* root, Element* a, Element* b, Element* c);
    int bUpdates;  // of b's animator in that frame
  };
  const Case cases[] = {
      {"an animator removes its own element", [](Element*, Element* a, Element*, Element*) { a->Remove(); },
       1},
      {"an animator removes the next element", [](Element*, Element*, Element* b, Element*) { b->Remove(); },
       0},
      {"an animator deletes another element's animators",
       [](Element*, Element*, Element* b, Element*) { b->RemoveAnimators(); }, 0},
      {"an animator deletes its element's animators",
       [](Element*, Element* a, Element*, Element*) { a->RemoveAnimators(); }, 1},
      {"an animator removes the parent", [](Element* root, Element*, Element*, Element*) { root->Remove(); },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gui g;
    auto* root = new Element(nullptr, &g.context);
    auto* a = new Element(root, &g.context);
    auto* b = new Element(root, &g.context);
    auto* cc = new Element(root, &g.context);
    int bUpdates = 0;
    auto* first = new CountingAnimator;
    auto* second = new CountingAnimator;  // after `first` on a
    a->AddAnimator(first);
    a->AddAnimator(second);
    b->AddAnimator(new CountingAnimator(&bUpdates));
    first->onUpdate = [&] { c.act(root, a, b, cc); };
    UpdateAnimators(&g.context, g.context.firstRoot, 0.1f);
    EXPECT_EQ(bUpdates, c.bUpdates);
  }
}

TEST(FrameStepTest, ElementsThatRemoveThemselvesOrTheirNeighbours) {
  Log log;  // outlives the tree, whose teardown logs
  Gui g;
  auto* root = new Probe(nullptr, &g.context, "root", nullptr);
  auto* a = new Probe(root, &g.context, "a", &log);
  auto* b = new Probe(root, &g.context, "b", &log);
  auto* c = new Probe(root, &g.context, "c", &log);
  new Probe(a, &g.context, "a1", &log);
  // a removes itself and answers true; b removes c, its saved next sibling,
  // and answers false.
  a->onUpdate = [&] {
    a->Remove();
    return true;
  };
  b->onUpdate = [&] {
    c->Remove();
    return false;
  };
  UpdateElements(&g.context, g.context.firstRoot, 0.1f);
  EXPECT_EQ(log, (Log{"a:update", "a:OnRemove", "a1:OnRemove", "a:OnChildRemoved(a1)", "a1:deleted",
                      "a:deleted", "b:update", "c:OnRemove", "c:deleted", "b:OnRemove", "b:deleted"}));
  EXPECT_EQ(root->firstChild, nullptr);
}

TEST(FrameStepTest, AnElementUpdatesBeforeItsChildrenAndFalseRemovesIt) {
  Log log;  // outlives the tree, whose teardown logs
  Gui g;
  auto* root = new Probe(nullptr, &g.context, "root", &log);
  auto* a = new Probe(root, &g.context, "a", &log);
  new Probe(a, &g.context, "a1", &log);
  new Probe(root, &g.context, "b", &log);
  a->keep = false;
  UpdateElements(&g.context, g.context.firstRoot, 0.1f);
  EXPECT_EQ(
      log, (Log{"root:update", "a:update", "a:OnRemove", "a1:OnRemove", "a:OnChildRemoved(a1)",
                "root:OnChildRemoved(a1)", "a1:deleted", "root:OnChildRemoved(a)", "a:deleted", "b:update"}));
}

TEST(RenderRootsTest, DrawsVisibleRootsWithOriginsMovedByTheParents) {
  Gui g;
  auto* root = new Element(nullptr, &g.context);
  root->x = 10, root->y = 20;
  auto* box = new Element(root, &g.context);
  box->x = 5, box->y = 6;
  struct Leaf : Element {
    using Element::Element;
    void Draw(IRenderer* r) override { r->DrawRect({x, y, x + 1, y + 1}, 0, 0, 0, 0, colour); }
  };
  auto* leaf = new Leaf(box, &g.context);
  leaf->x = 1;
  new Leaf(root, &g.context);
  auto* hidden = new Leaf(box, &g.context);
  hidden->flags &= ~kFlagVisible;
  auto* root2 = new Element(nullptr, &g.context);
  new Leaf(root2, &g.context);

  RenderRoots(&g.context);
  RecordingRenderer& r = g.renderer;
  ASSERT_EQ(r.count, 6);
  EXPECT_EQ(r.calls[0].kind, RecordingRenderer::kReset);
  EXPECT_EQ(r.calls[1].kind, RecordingRenderer::kProjection);
  EXPECT_EQ(r.calls[1].size, 0.0f);  // the viewport's own size
  EXPECT_EQ(r.calls[2].originX, 15.0f);
  EXPECT_EQ(r.calls[2].originY, 26.0f);
  EXPECT_EQ(r.calls[2].rect.x0, 1.0f);
  EXPECT_EQ(r.calls[3].originX, 10.0f);
  EXPECT_EQ(r.calls[4].originX, 0.0f);  // the second root's child
  EXPECT_EQ(r.calls[5].kind, RecordingRenderer::kFlush);
  float ox, oy;
  r.GetOrigin(&ox, &oy);
  EXPECT_EQ(ox, 0.0f);

  // An invisible first root hides everything, later roots too.
  r.Clear();
  root->flags &= ~kFlagVisible;
  RenderRoots(&g.context);
  EXPECT_EQ(r.count, 0);
}

TEST(ProjectTest, FitsTheDesignAreaIntoTheDisplayAspect) {
  struct Case {
    float aspect, vw, vh, x, y;
  };
  const Case cases[] = {
      {4.0f / 3.0f, 1280, 960, 0, 120},
      {16.0f / 9.0f, 1280, 720, 0, 0},
      {16.0f / 10.0f, 1280, 800, 0, 40},
      {21.0f / 9.0f, 1680, 720, 200, 0},
  };
  for (const Case& c : cases) {
    Gui g;
    Elem_Project* p = Elem_Project::Create(&g.context);
    EXPECT_EQ(p->width, 640.0f);
    p->FitToAspect(c.aspect);
    EXPECT_NEAR(p->virtualWidth, c.vw, 0.01f) << c.aspect;
    EXPECT_NEAR(p->virtualHeight, c.vh, 0.01f) << c.aspect;
    EXPECT_NEAR(p->x, c.x, 0.01f);
    EXPECT_NEAR(p->y, c.y, 0.01f);
    EXPECT_EQ(p->width, 1280.0f);
    EXPECT_EQ(p->height, 720.0f);
    // Its children draw in the virtual screen, the area's corner at (x, y).
    auto* child = new Element(p, &g.context);
    struct Leaf : Element {
      using Element::Element;
      void Draw(IRenderer* r) override { r->DrawRect({0, 0, 1, 1}, 0, 0, 0, 0, 0); }
    };
    new Leaf(child, &g.context);
    RenderRoots(&g.context);
    EXPECT_EQ(g.renderer.calls[2].kind, RecordingRenderer::kProjection);
    EXPECT_NEAR(g.renderer.calls[2].size, c.vw, 0.01f);
    EXPECT_NEAR(g.renderer.calls[3].originY, c.y, 0.01f);
  }
}

TEST(PositionTest, AbsolutePositionStopsBeforeTheFirstRootAndCentringUsesIt) {
  Gui g;
  Elem_Project* p = Elem_Project::Create(&g.context);
  p->FitToAspect(4.0f / 3.0f);
  auto* panel = new Element(p, &g.context);
  panel->x = 100, panel->y = 50;
  auto* e = new Element(panel, &g.context);
  e->x = 3, e->y = 4;
  e->width = 200, e->height = 100;
  float x, y;
  GetAbsolutePosition(e, &g.context, &x, &y);
  EXPECT_EQ(x, 103.0f);
  EXPECT_EQ(y, 54.0f);
  GetAbsolutePosition(nullptr, &g.context, &x, &y);
  EXPECT_EQ(x, 0.0f);
  CenterOnScreen(&g.context, e);
  EXPECT_EQ(e->x, 640.0f - 100 - 100);
  EXPECT_EQ(e->y, 360.0f - 50 - 50);
}

TEST(ContextTest, DestructionRemovesEveryRootAndClearsTheServices) {
  Log log;
  Controller_PC controller;
  RecordingRenderer renderer;
  {
    GuiContext context;
    context.SetController(&controller);
    context.SetRenderer(&renderer);
    auto* a = new Probe(nullptr, &context, "a", &log);
    new Probe(nullptr, &context, "b", &log);
    SetFocus(a, &controller, 2);
    EXPECT_EQ(controller.context, &context);
    // Replacing a service clears the old one's back pointer.
    RecordingRenderer other;
    context.SetRenderer(&other);
    EXPECT_EQ(renderer.context, nullptr);
    context.SetRenderer(&renderer);
  }
  EXPECT_NE(std::find(log.begin(), log.end(), "a:deleted"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "b:deleted"), log.end());
  EXPECT_EQ(controller.context, nullptr);
  EXPECT_EQ(renderer.context, nullptr);
  for (Element* f : controller.focus) EXPECT_EQ(f, nullptr);
}

}  // namespace
