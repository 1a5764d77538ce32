#pragma once

// What every export of libSV_Installation.so runs inside: a guard that keeps failures from reaching
// the installer, and the Qt widget application its pages need. The application is the installer's
// own when it has one; else the library makes its own on the first call that needs it, on the
// calling thread, and keeps it for the process's life (the library is never unloaded). Qt allows
// only that thread: calls from others are refused. Trusts the environment it runs in (display,
// QT_QPA_PLATFORM) only as far as to check that a display can be opened before Qt tries, since Qt
// ends the process when it cannot.

#include <QString>

#include <functional>

// Runs an export's work on the caller's thread; an exception's text goes to stderr as
// "SV_Installation: <export>: <text>". False when the work failed.
bool SetupExportRun(const char *exportName, const std::function<void()> &work) noexcept;

// Raises unless the calling thread is the Qt application's (or no application exists yet).
void SetupThreadCheck();
// The widget application for the pages, made when there is none, with the library's message boxes
// and web pages installed. Raises when the calling thread is not the application's, when the
// installer's application has no widgets, or when no display can be opened.
void SetupApplicationEnsure();

// The folder of the library's own file.
QString SetupLibraryFolderGet();
