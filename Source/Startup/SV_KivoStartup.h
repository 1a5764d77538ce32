#pragma once

// Kivo's start-up, step by step from the first line of the program to its event loop. The
// program's main is one call of KivoMain; a test runs KivoStart on its own application with no
// seam replaced, so what it sees is what a user starting the program gets. Main thread only.

#include <memory>

class TApplicationExt;
class TfrmSV_Main;

// The whole program: blocks the termination signals before any thread starts and takes them on a
// thread of their own (TSV_CloseSignals), refuses to start without a display, sends Qt's warnings
// to the program log, makes the application, runs KivoStart, the event loop and KivoFinish, and
// keeps the signals taken to the process's end, so a signal's bound holds through the exit.
// Returns the exit code.
int KivoMain(int argc, char **argv);

// Bounds the malloc arenas, registers the units' start-up and shut-down work, installs the
// program's own prompter, camera controls pages and web pages, and runs the start-up work. Then,
// unless another instance was asked to show itself instead, applies the skin, shows the splash and
// makes the main window, shown unless its start was cancelled or it was closed (a signal, the close
// request) while the start waited for the check of the footage folders: such a window closes without
// showing. The program's loop ends when that window's close goes through, and only then. An
// instance that is closing is waited for in a small window (which may cancel the start); one that
// neither answers nor closes ends the start with an Exception that names it. Returns the shown
// window, or none when there is nothing to run. Raises Exception.
std::unique_ptr<TfrmSV_Main> KivoStart(TApplicationExt &application);

// Runs the units' shut-down work; the main window is freed before.
void KivoFinish();
