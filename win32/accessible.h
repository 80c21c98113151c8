// What screen readers are told of a control, where its text does not say it well: the name of a
// button whose caption draws an arrow, or of a text box, which has no caption.
#pragma once

#include <string>
#include <windows.h>

// From now on the control's accessible object, the system's own for its kind, gives name as its
// name; all else it tells as before.
void SetAccessibleName(HWND control, const std::string& name);
