// SPDX-License-Identifier: MIT
#ifndef TALLYVANE_WINDOW_ENTRY_H
#define TALLYVANE_WINDOW_ENTRY_H

/*
 * The one door between the program and its window module. Only C types pass
 * through it: the program and the module may each carry their own C++
 * runtime and their own copy of the log store, so no C++ object, exception or
 * allocation may cross. The program loads the module with dlopen and looks up
 * TALLYVANE_WINDOW_ENTRY; a change to the call gets a new name (V2, ...), so
 * a program never calls a module of another version by mistake.
 */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TALLYVANE_WINDOW_MODULE "libtallyvane-ui.so"
#define TALLYVANE_WINDOW_ENTRY "TallyvaneWindowV1"

/*
 * Runs the window until it closes and returns the exit status.
 *
 * argc, argv: the program's own arguments, as main got them. They stay the
 * program's; the module only reads them.
 *
 * startUpError, startUpErrorSize: null and 0 for a window run ("/Q"), whose
 * start-up (creating and reading the log) the module runs itself while it
 * creates the window. Otherwise the message of a silent run's start-up that
 * failed in the program, as bytes in the log's code page (it may hold NUL
 * bytes); the module shows it in the error box, then the window captioned
 * "MF".
 *
 * readCompleted: with a message, nonzero when the silent run had read the log
 * and only its write failed. The module then reads the log again, so the
 * window holds what was read and a close writes it; otherwise the window's
 * controls keep their initial texts and its closes write nothing.
 */
int TallyvaneWindowV1(int argc, char** argv, const char* startUpError,
                      size_t startUpErrorSize, int readCompleted);

typedef int (*TallyvaneWindowFunction)(int argc, char** argv, const char* startUpError,
                                       size_t startUpErrorSize, int readCompleted);

#ifdef __cplusplus
}
#endif

#endif
