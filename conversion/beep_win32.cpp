/*
 * Plays the default sound; the MB_OK argument selects Windows' own MessageBeep overload.
 */
#include "beep.h"

#include <windows.h>

void SystemBeep() {
    ::MessageBeep(MB_OK);
}
