// SPDX-License-Identifier: MIT
#include "Program.h"

// Passes the arguments on; RunProgram's result becomes the exit status.
int main(int argc, char** argv) {
    return tallyvane::RunProgram(argc, argv);
}
