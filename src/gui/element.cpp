/*
 * Links elements into a tree under a parent or a context's root list, draws it downwards, passes
 * events upwards and deletes subtrees. The default handlers climb through the parent pointers
 * until an override ends the climb; Dialog ends it for pointer, button and focus events and uses
 * the focus messages to remember the last focus below it. Remove repairs the walks recorded in the
 * context, so that a handler may delete elements while a walk runs. Animators form one list per
 * element and are joined by wait links; the animator's destructor takes both apart.
 */
#include "gui/element.h"

#include "gui/gui_context.h"
#include "gui/renderer.h"

namespace QorGui {

// ---- Element -------------------------------------------------------------------------

Element::Element(Element* parentElement, GuiContext* ctx) : context(ctx), parent(parentElement) {
  // The context is not taken from the parent, so the caller has to pass the matching one. Linking
  // happens in this base constructor, before a derived constructor's body runs.
  if (parent) {
    pad = parent->pad;
    previousSibling = parent->lastChild;
    if (parent->lastChild)
      parent->lastChild->nextSibling = this;
    else
      parent->firstChild = this;
    parent->lastChild = this;
  } else if (context) {
    if (!context->firstRoot) {
      context->firstRoot = this;
    } else {
      // The context keeps no pointer to its last root, so the end is searched; new roots thereby
      // stay in creation order.
      Element* last = context->firstRoot;
      while (last->nextSibling) last = last->nextSibling;
      last->nextSibling = this;
      previousSibling = last;
    }
  }
}

Element::~Element() = default;

void Element::Draw(IRenderer* renderer) {
  DrawChildren(renderer);
}

bool Element::OnUpdate(float) {
  return true;
}

void Element::OnRemove() {}

void Element::OnChildRemoved(Element* child) {
  if (parent) parent->OnChildRemoved(child);
}

bool Element::HitTest(float px, float py) {
  if (flags & kFlagNoHit) return false;
  // All four edges count as inside: with a width of 20, both px 0 and px 20 hit.
  return px >= 0 && px <= width && py >= 0 && py <= height;
}

void Element::OnPointerEvent(int kind, float px, float py, float value, int padIndex) {
  // Adding x and y turns the point into the parent's coordinates: 5 in an element at x 100 is 105
  // for the parent.
  if (parent) parent->OnPointerEvent(kind, px + x, py + y, value, padIndex);
}

void Element::OnButtonDownEvent(ButtonID button, int padIndex) {
  // The parent is read first: taking the focus may remove this element.
  Element* up = parent;
  if (!NavigateFocus(button) && up) up->OnButtonDownEvent(button, padIndex);
}

void Element::OnButtonUpEvent(ButtonID button, int padIndex) {
  if (parent) parent->OnButtonUpEvent(button, padIndex);
}

void Element::OnCharEvent(uint8_t character) {
  if (parent) parent->OnCharEvent(character);
}

void Element::OnFocusLost(Element* oldFocus, Element* newFocus, int padIndex) {
  if (parent) parent->OnFocusLost(oldFocus, newFocus, padIndex);
}

void Element::OnFocusGained(Element* oldFocus, Element* newFocus, int padIndex) {
  if (parent) parent->OnFocusGained(oldFocus, newFocus, padIndex);
}

void Element::PlaySound(int index) {
  if (index < 0 || index > 3 || !context) return;
  PlayUISound(context, context->menuSounds[index], context->volume);
}

void Element::OnNotify(int value) {
  if (parent) parent->OnNotify(value);
}

void Element::Remove() {
  // A second Remove while the first runs (from a handler it calls) would
  // delete the element twice.
  if (removing) return;
  removing = true;
  // Runs while the element is still linked and has its children and animators.
  OnRemove();
  while (lastChild) lastChild->Remove();

  // Unlink.
  Element* after = nextSibling;
  // A missing sibling means this element is an end of the parent's list, so that end moves before
  // the neighbours are joined.
  if (parent) {
    if (!previousSibling) parent->firstChild = nextSibling;
    if (!nextSibling) parent->lastChild = previousSibling;
  } else if (context && !previousSibling && context->firstRoot == this) {
    context->firstRoot = nextSibling;
  }
  if (previousSibling) previousSibling->nextSibling = nextSibling;
  if (nextSibling) nextSibling->previousSibling = previousSibling;
  if (context) {
    // A walk standing on this element sees null in current. A walk about to visit it goes on with
    // the sibling behind: with A, B and C in a row and B next, removing B makes C next.
    for (TreeWalk* w = context->elementWalks; w; w = w->outer) {
      if (w->current == this) {
        w->current = nullptr;
        if (w->nextWhenRemoved) w->next = after;
      } else if (w->next == this) {
        w->next = after;
      }
    }
    // A dialog above that remembers this element as its focus forgets it,
    // even when an element on the way did not pass OnChildRemoved on.
    for (Element* a = parent; a; a = a->parent)
      if (auto* d = dynamic_cast<Dialog*>(a); d && d->focusChild == this) d->focusChild = nullptr;
  }

  while (lastAnimator) delete lastAnimator;
  // The parent pointer stays set after unlinking, because this message and ForgetElement, which
  // hands the focus to the parent, still need it.
  if (parent) parent->OnChildRemoved(this);
  if (context && context->controller) context->controller->ForgetElement(this);
  delete this;
}

void Element::DrawChildren(IRenderer* renderer) {
  if (!firstChild || !renderer) return;
  float ox, oy;
  renderer->GetOrigin(&ox, &oy);
  // Origins add up: children of an element at x 20 inside one at x 100 are drawn from 120. The old
  // origin is put back for the siblings that follow.
  renderer->SetOrigin(ox + x, oy + y);
  for (Element* c = firstChild; c; c = c->nextSibling)
    if (c->flags & kFlagVisible) c->Draw(renderer);
  renderer->SetOrigin(ox, oy);
}

IAnimator* Element::AddAnimator(IAnimator* animator) {
  // Refusing an attached animator keeps it from standing in the lists of two elements.
  if (!animator || animator->element) return animator;
  animator->element = this;
  animator->previous = lastAnimator;
  animator->next = nullptr;
  if (lastAnimator)
    lastAnimator->next = animator;
  else
    firstAnimator = animator;
  lastAnimator = animator;
  animator->OnAttach();
  return animator;
}

// The loop ends because each animator's destructor moves lastAnimator back by one.
void Element::RemoveAnimators() {
  while (lastAnimator) delete lastAnimator;
}

bool Element::NavigateFocus(ButtonID button) {
  if ((flags & (kFlagFocused | kFlagFocusable)) != (kFlagFocused | kFlagFocusable)) return false;
  bool forward;
  if (flags & kFlagHorizontal) {
    if (button != kButtonLeft && button != kButtonRight) return false;
    forward = button == kButtonRight;
  } else {
    if (button != kButtonUp && button != kButtonDown) return false;
    forward = button == kButtonDown;
  }
  // Siblings lacking either flag are skipped. The search does not wrap round, so at the end of the
  // row the button is left to the parent.
  constexpr uint32_t kTarget = kFlagSelectable | kFlagFocusable;
  Element* target = forward ? nextSibling : previousSibling;
  while (target && (target->flags & kTarget) != kTarget)
    target = forward ? target->nextSibling : target->previousSibling;
  if (!target) return false;
  Controller_PC* controller = context ? context->controller : nullptr;
  // The sound comes before SetFocus, and no member is read after it, because a focus handler may
  // remove this element.
  PlaySound(1);
  SetFocus(target, controller, -1);
  return true;
}

Element* Element::FindById(int32_t wanted, Element* start) {
  for (Element* e = start ? start : this; e; e = e->nextSibling) {
    if (e->id == wanted) return e;
    // The test for a child is needed: a null start means this element again, and the search would
    // recurse without end.
    if (e->firstChild)
      if (Element* found = FindById(wanted, e->firstChild)) return found;
  }
  return nullptr;
}

// ---- Dialog ----------------------------------------------------------------------------

void Dialog::OnChildRemoved(Element* child) {
  if (focusChild == child) focusChild = nullptr;
}

void Dialog::OnPointerEvent(int, float, float, float, int) {}
void Dialog::OnButtonDownEvent(ButtonID, int) {}
void Dialog::OnButtonUpEvent(ButtonID, int) {}
void Dialog::OnFocusLost(Element*, Element*, int) {}

// The message arrives from a descendant or from the dialog itself. In the second case SetFocus
// sends it here again with the child as newFocus, which only stores the child once more.
void Dialog::OnFocusGained(Element*, Element* newFocus, int padIndex) {
  if (newFocus != this)
    focusChild = newFocus;
  else if (focusChild)
    SetFocus(focusChild, context ? context->controller : nullptr, padIndex);
}

// ---- Elem_Project ------------------------------------------------------------------------

Elem_Project* Elem_Project::Create(GuiContext* context) {
  auto* project = new Elem_Project(context);
  project->width = 640;
  project->height = 480;
  return project;
}

void Elem_Project::FitToAspect(float aspect) {
  constexpr float kWide = 16.0f / 9.0f;
  // The negated test also catches NaN, which falls back to 16:9 like zero and negative values.
  if (!(aspect > 0)) aspect = kWide;
  if (aspect <= kWide) {
    virtualWidth = 1280;
    // A 16:10 display (1.6) gives 720 * 1.7778 / 1.6 = 800 units of height, so y becomes 40.
    virtualHeight = 720 * kWide / aspect;
  } else {
    // A 21:9 display gives 2.3333 * 0.5625 * 1280 = 1680 units of width, so x becomes 200.
    virtualWidth = aspect * 0.5625f * 1280;
    virtualHeight = 720;
  }
  width = 1280;
  height = 720;
  x = (virtualWidth - 1280) * 0.5f;
  y = (virtualHeight - 720) * 0.5f;
}

void Elem_Project::Draw(IRenderer* renderer) {
  if (renderer) renderer->SetProjection(virtualWidth, virtualHeight);
  DrawChildren(renderer);
}

// ---- Animators ------------------------------------------------------------------------------

namespace {

// Takes `link` out of a list threaded through `nextOf`.
void Unthread(AnimatorWaitLink** head, AnimatorWaitLink* link, AnimatorWaitLink* AnimatorWaitLink::*nextOf) {
  // p points at the pointer that leads to the link, so the head needs no case of its own.
  for (AnimatorWaitLink** p = head; *p; p = &((*p)->*nextOf))
    if (*p == link) {
      *p = link->*nextOf;
      return;
    }
}

}  // namespace

IAnimator::~IAnimator() {
  if (element) {
    if (GuiContext* c = element->context)
      for (TreeWalk* w = c->animatorWalks; w; w = w->outer) {
        if (w->current == this) w->current = nullptr;
        if (w->next == this) w->next = next;
      }
    if (previous)
      previous->next = next;
    else
      element->firstAnimator = next;
    if (next)
      next->previous = previous;
    else
      element->lastAnimator = previous;
  }
  // Each link stands in two lists; it is popped from this one and unthreaded from the other
  // animator's before it is freed.
  while (AnimatorWaitLink* link = waitList) {
    waitList = link->nextInWaitList;
    Unthread(&link->awaited->waitedByList, link, &AnimatorWaitLink::nextInWaitedByList);
    delete link;
  }
  // Freeing these links is what lets the waiting animators go on.
  while (AnimatorWaitLink* link = waitedByList) {
    waitedByList = link->nextInWaitedByList;
    Unthread(&link->waiting->waitList, link, &AnimatorWaitLink::nextInWaitList);
    delete link;
  }
}

AnimatorWaitLink* AddAnimatorWaitLink(IAnimator* waiting, IAnimator* awaited) {
  // An animator waiting for its own deletion would never be updated again.
  if (!waiting || !awaited || waiting == awaited) return nullptr;
  auto* link = new AnimatorWaitLink{awaited, waiting, waiting->waitList, awaited->waitedByList};
  waiting->waitList = link;
  awaited->waitedByList = link;
  return link;
}

}  // namespace QorGui
