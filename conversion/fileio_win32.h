// The moments of the Windows file layer at which another program could act between two of its
// calls. Tests act there through a hook; without one nothing happens.
#pragma once

enum class PlacementStep {
    Replacing,   // both files closed, just before ReplaceFileW puts the converted file in place
    WrittenBack, // the converted text written back into the input and synced, not yet checked
};

using PlacementHook = void (*)(PlacementStep step);

void SetPlacementHook(PlacementHook hook);
