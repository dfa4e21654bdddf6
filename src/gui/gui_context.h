#pragma once

#include <cstdint>

#include "frame/data/idataset.h"
#include "gui/element.h"

// The GUI context bundles the library's services (resources, renderer,
// controller, data set), holds the roots of the element tree and the lists of
// playing sounds and videos, and the per-frame steps work on it. The main
// loop calls, in this order: ReleaseFinishedSounds, ReleaseFinishedVideos,
// UpdateAnimators and UpdateElements over the first root, the controller's
// Update; after the 3D frame RenderRoots. Main thread only.

namespace QorGui {

class IResourceManager;
class IRenderer;
class Controller_PC;
class Rsc_Sound;
class Rsc_Video;

// A frame step's place in a sibling chain or an animator list while it calls
// out to element and animator code. Removing an element or deleting an
// animator moves every walk that stands on it on, so handlers may remove
// anything at any time. (Internal to the library.)
struct TreeWalk {
  void* current = nullptr;       // null once the element or animator is gone
  void* next = nullptr;          // the one to continue with
  bool nextWhenRemoved = false;  // `next` is taken when `current` goes
  TreeWalk* outer = nullptr;
};

class GuiContext {
 public:
  GuiContext();
  // Removes every root with its subtree, drops the playing lists' references,
  // clears the services' back pointers and the controller's focus slots. The
  // services and the data set are not deleted (their owner does that).
  ~GuiContext();
  GuiContext(const GuiContext&) = delete;
  GuiContext& operator=(const GuiContext&) = delete;

  // Attaching a service clears the back pointer of the one it replaces, then
  // stores it and sets its back pointer.
  void SetResourceManager(IResourceManager* manager);
  void SetRenderer(IRenderer* renderer);
  void SetController(Controller_PC* controller);

  IResourceManager* resourceManager = nullptr;
  IRenderer* renderer = nullptr;
  Controller_PC* controller = nullptr;
  IDataSet* dataSet = nullptr;
  Element* firstRoot = nullptr;
  Rsc_Sound* firstPlayingSound = nullptr;
  Rsc_Sound* lastPlayingSound = nullptr;
  Rsc_Video* firstPlayingVideo = nullptr;
  Rsc_Video* lastPlayingVideo = nullptr;
  float volume = 1.0f;  // of the menu sounds
  const char* menuSounds[4] = {"Sounds\\MenuClick.wav", "Sounds\\MenuStep.wav", "Sounds\\MenuCancel.wav",
                               "Sounds\\MenuScroll.wav"};

  // The walks of the frame steps under way (innermost first).
  TreeWalk* elementWalks = nullptr;
  TreeWalk* animatorWalks = nullptr;
};

// Draws the whole tree: nothing without a renderer or a first root, or when
// the first root is invisible; otherwise the visible roots in chain order
// between ResetSamplerStates + SetProjection(0, 0) and Flush.
void RenderRoots(GuiContext* context);
// The animators of every element of the chain from `first` and of their
// subtrees: a waiting animator is skipped, the others age by `seconds` and
// are deleted once their duration has run out, else updated.
void UpdateAnimators(GuiContext* context, Element* first, float seconds);
// OnUpdate of every element of the chain from `first`, each before its
// children; an element that answers false is removed.
void UpdateElements(GuiContext* context, Element* first, float seconds);
// Updates the playing sounds (videos) and lets go of those that stopped.
void ReleaseFinishedSounds(GuiContext* context);
void ReleaseFinishedVideos(GuiContext* context);
// Plays a sound file once through the resource manager at `volume`.
void PlayUISound(GuiContext* context, const char* file, float volume);
// The element's position in the first root's coordinates ((0, 0) for null).
void GetAbsolutePosition(const Element* element, const GuiContext* context, float* x, float* y);
// Centres the element in the first root's area.
void CenterOnScreen(GuiContext* context, Element* element);

// Keeps a walk registered for its scope (internal to the library).
class ScopedTreeWalk {
 public:
  ScopedTreeWalk(TreeWalk** list, TreeWalk* walk) : list_(list), walk_(walk) {
    walk->outer = *list;
    *list = walk;
  }
  ~ScopedTreeWalk() { *list_ = walk_->outer; }
  ScopedTreeWalk(const ScopedTreeWalk&) = delete;
  ScopedTreeWalk& operator=(const ScopedTreeWalk&) = delete;

 private:
  TreeWalk** list_;
  TreeWalk* walk_;
};

}  // namespace QorGui
