// The race's common sound samples, the cars' engine sounds and the
// scenario's own sounds, made from code by the same writer the tests use.
#include "demodata.h"
#include "writers/wav_writer.h"

namespace {

void WriteSounds(const demodata::Tree& tree) {
  for (const auto& f : testsupport::DemoRaceSamples()) demodata::WriteFile(tree.game, f.path, f.bytes);
  for (const auto& f : testsupport::DemoEngineSamples()) demodata::WriteFile(tree.game, f.path, f.bytes);
  for (const auto& f : testsupport::DemoScenarioSamples()) demodata::WriteFile(tree.game, f.path, f.bytes);
}

demodata::Registrar g_Sounds(40, "sounds", WriteSounds);

}  // namespace
