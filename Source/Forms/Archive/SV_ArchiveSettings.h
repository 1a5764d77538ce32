#pragma once

// The archive dialog's choices as the settings section "Archive" keeps them. Main thread; owned by
// the caller. Stored dates are read as numbers only: any other text leaves the date empty.

#include "Platform/Registry/Registry.h"
#include "xuLib/Common/DateTimeExt.h"

#include <QString>

#include <optional>

inline const QString SV_ArchiveSection = QStringLiteral("Archive");

// A date-time as stored: the number with "." as the decimal point.
QString ArchiveDateTimeText(TDateTime value);
// A stored date-time, read without the locale; a comma as the decimal point is read too. Empty
// for a text that is no number.
std::optional<TDateTime> ArchiveDateTimeParse(const QString &text);

struct TSV_ArchiveSettings
{
    static constexpr int DestTypeFolder = 0;
    static constexpr int DestTypeDisc = 1;

    QString DestFolder;
    bool WithPlayer = true;
    int DestType = DestTypeFolder;
    // Start and end of the period; empty: that end is open.
    std::optional<TDateTime> DateFrom;
    std::optional<TDateTime> DateTo;

    // Reads every value; DestType falls back to destTypeDefault.
    void Load(TRegistryIniFile &store, int destTypeDefault);
    // Writes DestFolder, DestType and WithPlayer, deletes DateFrom, DateTo and DatePeriod, and
    // writes each date that is set.
    void Save(TRegistryIniFile &store) const;
};
