#pragma once

#include "xuLib/Common/DateTimeExt.h"

#include <QDateTime>
#include <QString>

#include <functional>

// A camera's weekly recording schedule: one character per hour of the week, Sunday 0:00 first.
// '1' blocks the hour; any other character records. Days run from 1 (Sunday) to 7 (Saturday), hours
// from 0 to 23. Used on the main thread only; it has no lock.
class TSV_TimeTable
{
public:
    static constexpr int HourCount = 168;
    static constexpr QChar Record = u'0';
    static constexpr QChar Off = u'1';

    using TNotifyEvent = std::function<void(TSV_TimeTable *sender)>;
    // The current instant; `IsOffNow` reads its local wall-clock day and hour.
    using TClock = std::function<QDateTime()>;

    TSV_TimeTable();
    virtual ~TSV_TimeTable();

    TSV_TimeTable(const TSV_TimeTable &) = delete;
    TSV_TimeTable &operator=(const TSV_TimeTable &) = delete;

    // Every hour records; fires nothing.
    void Clear();
    // The position of the hour from 1. A day outside 1..7 or an hour outside 0..23 raises ERangeError.
    static int IndexGet(int day, int hour);
    bool IsOff(int day, int hour) const;
    // Fires `Changed` unless an update bracket is open.
    void OffSet(int day, int hour, bool off);
    // The day of the week and hour of the day of a local time.
    bool IsOffAt(TDateTime time) const;
    bool IsOffNow() const;
    // Sets days first..last and, in each, hours first..last (both included; an empty range sets
    // nothing), then fires `Changed` once. An out-of-range day or hour raises ERangeError, changes
    // nothing and fires nothing.
    void RangeSet(int firstDay, int lastDay, int firstHour, int lastHour, bool off);
    // Takes a text of exactly 168 characters that differs from the schedule and fires `Changed`;
    // any other text is ignored.
    void DataSet(const QString &text);
    const QString &Data() const { return m_data; }

    // Brackets nest: only the outermost `EndUpdate` closes the bracket. `EndUpdate` fires nothing.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return m_updateCount > 0; }

    // Fires `OnChange` when a handler is set.
    virtual void Changed();
    void OnChangeSet(TNotifyEvent handler) { m_onChange = std::move(handler); }

    // For tests: replaces the clock of `IsOffNow` (null restores the system clock).
    void ClockSet(TClock clock);

private:
    QString m_data;
    int m_updateCount = 0;
    TNotifyEvent m_onChange;
    TClock m_clock;
};
