// Feeds arbitrary bytes to the collision file reader: whatever chain of
// shapes it builds must be complete (it is bound to a model's nodes and
// freed), and a bad record only ends the chain.
#include <cstdint>

#include "fuzz_support.h"
#include "physics/collision_file.h"
#include "physics/shapes.h"
#include "render/models/model_registry.h"
#include "render/models/mox_loader.h"
#include "render/models/mox_model.h"
#include "writers/mox_writer.h"

namespace {
int g_ModelSlot = -1;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::EnterTree();
  fuzz_support::StartNullRenderer();
  // A model with a node path "Root.Door" for the named groups to bind to.
  testsupport::MoxFile model = testsupport::MakeBoxMox(1, 1, 1);
  model.nodes.push_back(testsupport::MakeNode("Door", -1, 0));
  model.nodes[0].firstChild = 1;
  model.nodes[1].parent = 0;
  fuzz_support::WriteTreeFile("m.mox", testsupport::BuildMox(model));
  g_ModelSlot = LoadMox("m.mox", "Tex", false, nullptr, nullptr);
  if (g_ModelSlot < 0) __builtin_trap();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_support::WriteTreeFile("c.cpo", data, size)) return 0;
  CollBase* chain = LoadCollisionCpo("c.cpo");
  if (chain) BindCollisionGroupsToModel(chain, ModelTable[g_ModelSlot]);
  delete chain;
  return 0;
}
