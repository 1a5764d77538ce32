#pragma once

// KivoPlayer's start-up, step by step from the first line of the program to its event loop. The
// program's main is one call of PlayerMain; a test runs PlayerStart on its own application with no
// seam replaced. Main thread only.

#include <QString>

#include <memory>

class TApplicationExt;
class TfrmSVP_Main;

// The whole program: blocks the termination signals before any thread starts and takes them on a
// thread of their own (TSV_CloseSignals), refuses to start without a display, makes the
// application, runs PlayerStart with the first command-line parameter, the event loop and
// PlayerFinish, and keeps the signals taken to the process's end, so a signal's bound holds through
// the exit. Returns the exit code.
int PlayerMain(int argc, char **argv);

// Registers the units' start-up and shut-down work, installs the program's own prompter, runs the
// start-up work, applies the player's skin, shows the splash and makes and shows the player's
// window on rootParameter (the command line's first parameter; empty: the stored root), whose
// close (and only that) ends the program's loop. Raises Exception.
std::unique_ptr<TfrmSVP_Main> PlayerStart(TApplicationExt &application, const QString &rootParameter);

// Runs the units' shut-down work; the window is freed before.
void PlayerFinish();
