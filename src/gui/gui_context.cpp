/*
 * Ties the GUI's services to one context and carries out the frame steps over its element tree and
 * its lists of playing media. The two update steps recurse through sibling chains and register a
 * TreeWalk on the stack for each chain, because element and animator code called on the way may
 * delete the very object the loop stands on. Playing sounds and videos are singly linked lists
 * that own a reference to their entries, so unlinking an entry goes together with releasing it.
 */
#include "gui/gui_context.h"

#include <cstring>

#include "gui/controller_pc.h"
#include "gui/renderer.h"
#include "gui/resource.h"

namespace QorGui {

GuiContext::GuiContext() = default;

GuiContext::~GuiContext() {
  // Every root, not only the first: nothing is left behind.
  while (firstRoot) firstRoot->Remove();
  // The head moves on before the release, since ReleaseResource may destroy the entry and its
  // nextPlaying with it.
  while (Rsc_Sound* s = firstPlayingSound) {
    firstPlayingSound = s->nextPlaying;
    s->nextPlaying = nullptr;
    ReleaseResource(s);
  }
  lastPlayingSound = nullptr;
  while (Rsc_Video* v = firstPlayingVideo) {
    firstPlayingVideo = v->nextPlaying;
    v->nextPlaying = nullptr;
    ReleaseResource(v);
  }
  lastPlayingVideo = nullptr;
  if (controller) {
    controller->context = nullptr;
    for (Element*& f : controller->focus) f = nullptr;
  }
  if (resourceManager) resourceManager->context = nullptr;
  if (renderer) renderer->context = nullptr;
  controller = nullptr;
  resourceManager = nullptr;
  renderer = nullptr;
  dataSet = nullptr;
}

// The old back pointer is cleared before the new one is set, so attaching the same manager again
// still ends with its context set.
void GuiContext::SetResourceManager(IResourceManager* manager) {
  if (resourceManager) resourceManager->context = nullptr;
  resourceManager = manager;
  if (manager) manager->context = this;
}

void GuiContext::SetRenderer(IRenderer* r) {
  if (renderer) renderer->context = nullptr;
  renderer = r;
  if (r) r->context = this;
}

void GuiContext::SetController(Controller_PC* c) {
  if (controller) controller->context = nullptr;
  controller = c;
  if (c) c->context = this;
}

void RenderRoots(GuiContext* context) {
  if (!context || !context->firstRoot || !context->renderer) return;
  if (!(context->firstRoot->flags & kFlagVisible)) return;
  IRenderer* r = context->renderer;
  r->ResetSamplerStates();
  r->SetProjection(0, 0);
  for (Element* e = context->firstRoot; e; e = e->nextSibling)
    if (e->flags & kFlagVisible) e->Draw(r);
  r->Flush();
}

void UpdateAnimators(GuiContext* context, Element* first, float seconds) {
  if (!context) return;
  TreeWalk walk;
  // Here the successor is looked up only when it is needed: walk.next stays null unless the
  // current element is removed, and otherwise nextSibling is read after the subtree is done.
  walk.nextWhenRemoved = true;
  ScopedTreeWalk inTree(&context->elementWalks, &walk);
  for (Element* e = first; e;) {
    walk.current = e;
    walk.next = nullptr;
    {
      TreeWalk animators;
      ScopedTreeWalk inList(&context->animatorWalks, &animators);
      for (IAnimator* a = e->firstAnimator; a; a = static_cast<IAnimator*>(animators.next)) {
        animators.current = a;
        animators.next = a->next;
        if (a->waitList) continue;
        a->elapsed += seconds;
        // With a duration of 0.5 and 0.45 elapsed, a step of 0.1 gives 0.55: the animator is
        // deleted and gets no Update for that step. A duration of 0 or less never runs out here.
        if (a->duration > 0 && a->elapsed >= a->duration)
          delete a;
        else
          a->Update(seconds);
      }
    }
    // The first child is read after the animators ran: they may remove
    // children (or the element itself).
    if (walk.current && e->firstChild) UpdateAnimators(context, e->firstChild, seconds);
    e = walk.current ? e->nextSibling : static_cast<Element*>(walk.next);
  }
}

void UpdateElements(GuiContext* context, Element* first, float seconds) {
  if (!context) return;
  TreeWalk walk;
  ScopedTreeWalk inTree(&context->elementWalks, &walk);
  for (Element* e = first; e; e = static_cast<Element*>(walk.next)) {
    walk.current = e;
    walk.next = e->nextSibling;
    if (!e->OnUpdate(seconds)) {
      // A null walk.current means the handler already removed the element, so e must not be
      // touched again.
      if (walk.current) e->Remove();
    } else if (walk.current && e->firstChild) {
      UpdateElements(context, e->firstChild, seconds);
    }
  }
}

namespace {

// Updates every entry of a playing list and lets go of those that stopped;
// the last pointer is the last one kept.
template <class T, class Playing>
void ReleaseFinished(T** first, T** last, Playing playing) {
  // `link` points at the pointer that leads to the current item, so the head and a middle entry
  // are unlinked by the same assignment. It advances only past entries that are kept.
  T** link = first;
  while (T* item = *link) {
    item->Update();
    if (playing(item)) {
      link = &item->nextPlaying;
      continue;
    }
    *link = item->nextPlaying;
    item->nextPlaying = nullptr;
    ReleaseResource(item);
  }
  *last = nullptr;
  for (T* item = *first; item; item = item->nextPlaying) *last = item;
}

}  // namespace

void ReleaseFinishedSounds(GuiContext* context) {
  if (!context) return;
  ReleaseFinished(&context->firstPlayingSound, &context->lastPlayingSound,
                  [](const Rsc_Sound* s) { return s->state != 0; });
}

void ReleaseFinishedVideos(GuiContext* context) {
  if (!context) return;
  ReleaseFinished(&context->firstPlayingVideo, &context->lastPlayingVideo,
                  [](const Rsc_Video* v) { return v->playing != 0; });
}

void PlayUISound(GuiContext* context, const char* file, float volume) {
  if (!context || !context->resourceManager || !file) return;
  Resource* r = context->resourceManager->GetResource(file, nullptr);
  if (!r) return;
  // The cast needs this check on the type name. A resource of another type is not played, but its
  // reference is still given back below.
  if (std::strcmp(r->GetTypeName(), "RscSound") == 0) {
    auto* sound = static_cast<Rsc_Sound*>(r);
    sound->SetVolume(volume);
    sound->Play(false);
  }
  // A playing sound is kept alive by the playing list's reference.
  ReleaseResource(r);
}

void GetAbsolutePosition(const Element* element, const GuiContext* context, float* x, float* y) {
  *x = *y = 0;
  if (!element) return;
  *x = element->x;
  *y = element->y;
  const Element* root = context ? context->firstRoot : nullptr;
  // The sum stops below the first root, whose own offset does not count: an element at (5, 5) in a
  // panel at (100, 50) gives (105, 55).
  for (const Element* a = element->parent; a && a != root; a = a->parent) {
    *x += a->x;
    *y += a->y;
  }
}

void CenterOnScreen(GuiContext* context, Element* element) {
  if (!context || !context->firstRoot || !element) return;
  float px, py;
  GetAbsolutePosition(element->parent, context, &px, &py);
  // x is relative to the parent, so the parent's position is taken off: root width 800, parent at
  // 100 and element width 200 give 400 - 100 - 100 = 200, which is 300 on screen.
  element->x = context->firstRoot->width * 0.5f - px - element->width * 0.5f;
  element->y = context->firstRoot->height * 0.5f - py - element->height * 0.5f;
}

}  // namespace QorGui
