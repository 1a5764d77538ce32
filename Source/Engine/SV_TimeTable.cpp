/*
 * Holds the weekly schedule as a 168-character text, maps a day and hour to its position with
 * range checks, and calls the change handler after edits. A single-hour edit notifies unless an
 * update bracket is open; a range or whole-text edit notifies once. IsOffNow reads the day and
 * hour of the clock's current time.
 */
#include "Source/Engine/SV_TimeTable.h"

namespace {

[[noreturn]] void RangeErrorRaise()
{
    throw ERangeError(QStringLiteral("Range check error"));
}

void DayCheck(int day)
{
    if (day < 1 || day > 7)
        RangeErrorRaise();
}

void HourCheck(int hour)
{
    if (hour < 0 || hour > 23)
        RangeErrorRaise();
}

// Ends an update bracket also when the bracketed work throws.
class TUpdateBracket
{
public:
    explicit TUpdateBracket(TSV_TimeTable &table) : m_table(table) { m_table.BeginUpdate(); }
    ~TUpdateBracket() { m_table.EndUpdate(); }

    TUpdateBracket(const TUpdateBracket &) = delete;
    TUpdateBracket &operator=(const TUpdateBracket &) = delete;

private:
    TSV_TimeTable &m_table;
};

} // namespace

// Every hour records at first.
TSV_TimeTable::TSV_TimeTable() : m_data(HourCount, Record), m_clock(&QDateTime::currentDateTime) {}

TSV_TimeTable::~TSV_TimeTable() = default;

void TSV_TimeTable::Clear()
{
    m_data.fill(Record, HourCount);
}

int TSV_TimeTable::IndexGet(int day, int hour)
{
    DayCheck(day);
    HourCheck(hour);
    // Example: day 2, hour 3 gives 24 + 3 + 1 = 28; callers subtract 1 for the text's index 27.
    return (day - 1) * 24 + hour + 1;
}

bool TSV_TimeTable::IsOff(int day, int hour) const
{
    return m_data.at(IndexGet(day, hour) - 1) == Off;
}

void TSV_TimeTable::OffSet(int day, int hour, bool off)
{
    m_data[IndexGet(day, hour) - 1] = off ? Off : Record;
    if (!Updating())
        Changed();
}

bool TSV_TimeTable::IsOffAt(TDateTime time) const
{
    // The weekday is shifted by one onto IndexGet's day numbering.
    return IsOff(WeekdayGet(time) + 1, DateTimeComponent_Get(dtcHour, time));
}

bool TSV_TimeTable::IsOffNow() const
{
    return IsOffAt(DateTimeFromQDateTime(m_clock()));
}

void TSV_TimeTable::RangeSet(int firstDay, int lastDay, int firstHour, int lastHour, bool off)
{
    // Changed runs inside the bracket, so a handler that calls OffSet does not notify again.
    TUpdateBracket bracket(*this);
    // Built aside so that a range error leaves the schedule as it was.
    QString data = m_data;
    for (int day = firstDay; day <= lastDay; ++day)
        for (int hour = firstHour; hour <= lastHour; ++hour)
            data[IndexGet(day, hour) - 1] = off ? Off : Record;
    // Assigned only after every index passed its check.
    m_data = data;
    Changed();
}

void TSV_TimeTable::DataSet(const QString &text)
{
    // An equal text or one of the wrong length changes nothing and notifies nothing.
    if (text == m_data || text.size() != HourCount)
        return;
    m_data = text;
    Changed();
}

void TSV_TimeTable::BeginUpdate()
{
    ++m_updateCount;
}

void TSV_TimeTable::EndUpdate()
{
    // An unmatched EndUpdate leaves the count at 0 rather than going below it.
    if (m_updateCount > 0)
        --m_updateCount;
}

void TSV_TimeTable::Changed()
{
    if (m_onChange)
        m_onChange(this);
}

void TSV_TimeTable::ClockSet(TClock clock)
{
    m_clock = clock ? std::move(clock) : TClock(&QDateTime::currentDateTime);
}
