#pragma once

// A user's command that needs the footage disk's answer before it goes on (a folder checked or
// made): the question goes to a worker (TSV_DiskAsk) while the event loop keeps serving, so the
// windows paint, their timers tick and the main window's menus answer. The owner window takes no
// input meanwhile and, once the question has taken ShowDelayMs, shows a note that the disk is being
// asked. An answer within the bound lets the command go on with it; none raises
// ESV_DiskNotAnswering, whose text names the folder and says the disk does not answer (the
// command's guard shows it once; the question is given up); so does a disk already known not to
// answer, at once and with no wait. The owner's window closed, hidden by its own code (a dialog
// rejected) or destroyed meanwhile raises EAbort: the command applies nothing, and a work not yet
// started never runs. The event loop ended meanwhile (the program closes) raises EAbort too.
//
// Main thread only. The owner (none: the active modal dialog or window) is borrowed and must live
// through the wait; the work owns what it touches, as TSV_DiskAsk says.

#include "Platform/Runtime/Exception.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;

KIVO_DECLARE_EXCEPTION(ESV_DiskNotAnswering, Exception);

namespace SV_DiskWait {
constexpr int ShowDelayMs = 300;
// The note's name (tests find it by it).
inline constexpr char NoteName[] = "lblDiskWaiting";

QString WaitingText(const QString &folder);
QString NotAnsweringText(const QString &folder);
} // namespace SV_DiskWait

// Runs work on a worker and serves the event loop until it ends (see above).
void DiskAnswerWait(QWidget *owner, const QString &folder, std::function<void()> work);

// The question's answer, asked as DiskAnswerWait does.
template <class T>
T DiskAnswerGet(QWidget *owner, const QString &folder, std::function<T()> question)
{
    auto answer = std::make_shared<T>();
    DiskAnswerWait(owner, folder, [answer, question = std::move(question)] { *answer = question(); });
    return *answer;
}
