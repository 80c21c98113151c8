// The default beep that marks a successful conversion. The program sets the hook at start-up;
// without one the beep is silent.
#pragma once

using BeepHook = void (*)();

void SetBeepHook(BeepHook hook);
void MessageBeep();

#ifdef _WIN32
// The system's default sound, for the Windows program's hook.
void SystemBeep();
#endif
