#pragma once

// The updater's start-up up to its window: one updater at a time (a second one brings the first
// to the front and ends), the application title and the update check. Main thread, with the
// application object made; the program's main shows the update window when this says so.

#include "Tools/PictoLinkUpdate/UpdateCheck.h"

#include <QString>
#include <QStringList>

// The application's title; also the title of the "Cannot connect to server" box.
inline const QString UpdaterApplicationTitle = QStringLiteral("Kivo Rizi Update");

// True when another updater runs: its window has been told to show itself (waiting a moment
// while that updater is still coming up). The first call takes the updater's start-up lock.
bool UpdaterInstanceShow();

// parameters: the command line without the program. True when the update page is to be shown,
// with its URL; false when the updater ends. A failed connection ends it too, after the box
// "Cannot connect to server" when the check was forced.
bool UpdaterStart(const QStringList &parameters, QString &pageURL, const TUpdaterClock &clock = DateTimeNow);
