// Start-up of the Windows program: the application object and its six windows, in their order.
#pragma once

// The whole program: initialize, create the windows, offer the file named on the command line
// (one that does not exist is reported in the error box), show the main window and run until it
// closes. A failure on the way is shown in the error box and ends the program with EXIT_FAILURE.
int RunProgram();
