// Start-up: the application object and its six windows, in their order.
#pragma once

// Creates Form1, the main window, then Form2 to Form6, hidden. Needs the application object.
void CreateForms();

// The whole program: initialize, create the windows, show the main window, run until it closes.
int RunProgram(int argc, char** argv);
