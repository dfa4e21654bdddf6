#pragma once

// The colours of the checkpoint gates for the current view (the gate the
// watched car drives to next stands out). The checkpoints follow with the
// race rules; until then there is no gate to colour.
void UpdateCheckpointGateColours();
