// The six windows of the program and the order in which start-up creates them: Form1, the main
// window, first, then Form2 to Form6, hidden.
#pragma once

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"

// For each front end's application object, whose CreateForm(Form*&) makes one window.
template <typename Application> void CreateForms(Application& application) {
    application.CreateForm(Form1);
    application.CreateForm(Form2);
    application.CreateForm(Form3);
    application.CreateForm(Form4);
    application.CreateForm(Form5);
    application.CreateForm(Form6);
}
