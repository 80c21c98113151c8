/*
 * Holds one process-wide hook; MessageBeep does nothing while it is null.
 */
#include "beep.h"

namespace {
BeepHook beepHook = nullptr;
}

void SetBeepHook(BeepHook hook) {
    beepHook = hook;
}

void MessageBeep() {
    if (beepHook != nullptr) {
        beepHook();
    }
}
