/*
 * Fixes the direction as FXI to CAT; RunCommand's result becomes the exit status.
 */
#include "command.h"

int main(int argc, char** argv) {
    return RunCommand(Direction::FxiToCat, argc, argv);
}
