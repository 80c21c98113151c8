// The file-open dialog of a TOpenDialog design in Win32: the system's common open dialog, with
// the design's filter, default extension and options.
#pragma once

#include "opendialog.h"

#include <windows.h>

// Runs the dialog, owned by owner, on the file and filter chosen last; true, with the design's
// files and FilterIndex set, when the user confirmed existing files.
bool RunFileDialog(HWND owner, TOpenDialog& design);
