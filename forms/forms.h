// The seven windows of the program: Form1, the main window, the information windows Form2 to
// Form6, and Form7, which shows a program.
#pragma once

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"
#include "Unit7.h"
