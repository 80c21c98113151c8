/*
 * The command for CAT to FXI: it passes its arguments on and exits with the status RunCommand
 * returns.
 */
#include "command.h"

int main(int argc, char** argv) {
    return RunCommand(Direction::CatToFxi, argc, argv);
}
