#pragma once

// What the updater takes from its update page: the programs to close and whether the page is the
// browser's own page for a failed navigation. Any thread. The page comes over plain http and is
// trusted for nothing; the program list is only ever used to look windows up by class.

#include "xuLib/Common/StringExt.h"

#include <QString>

// The page's element ids.
inline const QString UpdatePageSetupURLId = QStringLiteral("setupurl");
inline const QString UpdatePageAppListId = QStringLiteral("applist");
inline const QString UpdatePageAppHashId = QStringLiteral("apphash");

// The programs closed when the page names none: the main program.
TAOS UpdateProgramsDefault();
// "class=name|class=name...": split at every "|", each item at its first "="; an item without "="
// is a class with an empty name. Gives pairs of class and name.
TAOS AppListParse(const QString &value);
// Whether "Action canceled" stands in the text as a whole word (bounded by characters other than
// letters, digits and "_").
bool ActionCanceledShown(const QString &text);
