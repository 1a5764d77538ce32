#pragma once

// KivoUpdate's start-up, step by step from the first line of the program to its event loop. The
// program's main is one call of UpdaterMain; a test runs UpdaterProgramStart on its own application
// with no seam replaced. Main thread only.

#include <QStringList>

#include <memory>

class TfrmApplicationUpdate;

// The whole program: makes the application, runs UpdaterProgramStart on the command line, the
// event loop until the update window closes, and UpdaterProgramFinish. Returns the exit code.
int UpdaterMain(int argc, char **argv);

// Installs the program's own prompter and web pages and runs UpdaterStart on parameters (the
// command line without the program). When the update page is to be shown, applies the skin and
// makes and shows the update window; else none. Raises Exception.
std::unique_ptr<TfrmApplicationUpdate> UpdaterProgramStart(const QStringList &parameters);

// The updater runs no initialisation items: it frees the resources module itself.
void UpdaterProgramFinish();
