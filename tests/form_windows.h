// The windows that the front end under test made for the six forms, found once it has made them.
// Each front end names its headers and window classes alike; its test's include path picks it.
#pragma once

#include "application.h"
#include "forms.h"
#include "infowindow.h"
#include "mainwindow.h"

#include <vector>

inline MainWindow* Window1;
inline InfoWindow *Window2, *Window3, *Window4, *Window5, *Window6;

inline void FindWindows() {
    Window1 = static_cast<MainWindow*>(Application->Window(*Form1));
    const auto info = [](TInfoForm* form) {
        return static_cast<InfoWindow*>(Application->Window(*form));
    };
    Window2 = info(Form2);
    Window3 = info(Form3);
    Window4 = info(Form4);
    Window5 = info(Form5);
    Window6 = info(Form6);
}

inline std::vector<InfoWindow*> InfoWindows() {
    return {Window2, Window3, Window4, Window5, Window6};
}
