// The windows that the front end under test made for the seven forms, found once it has made them.
// Each front end names its headers and window classes as forms/formapplication.h lists them; its
// test's include path picks the one under test.
#pragma once

#include "application.h"
#include "forms.h"
#include "infowindow.h"
#include "mainwindow.h"
#include "programwindow.h"

#include <vector>

inline MainWindow* Window1;
inline InfoWindow *Window2, *Window3, *Window4, *Window5, *Window6;
inline ProgramWindow* Window7;

inline void FindWindows() {
    Window1 = Application->Window(*Form1);
    Window2 = Application->Window(*Form2);
    Window3 = Application->Window(*Form3);
    Window4 = Application->Window(*Form4);
    Window5 = Application->Window(*Form5);
    Window6 = Application->Window(*Form6);
    Window7 = Application->Window(*Form7);
}

inline std::vector<InfoWindow*> InfoWindows() {
    return {Window2, Window3, Window4, Window5, Window6};
}
