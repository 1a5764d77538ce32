/*
 * Works out where a manual "next" step lands and runs the search for the camera's next stored
 * frame as a small state machine. StepGet turns the album's unit and count into a signed
 * millisecond shift. Step records the unit, count and direction, searches the catalogue and sets
 * the state. After msNotFound the caller asks the user and passes the reply to Answer, which
 * either stops or calls Step again with the stored arguments. Each not-found round moves the
 * position to the searched minute, so repeated answers walk on minute by minute instead of
 * searching the same place again.
 */
#include "Source/Forms/Footage/SV_ManualSnapshotStepper.h"

#include "Source/Base/SV_Global.h"
#include "xuLib/Common/SysUtilsExt.h"

#include <QDateTime>

#include <cmath>

namespace {

void UnitCheck(int unit)
{
    // The range check is what keeps the index into the names table inside its four entries.
    if (unit < niiuFrame || unit > niiuDay)
        throw ENotHandledCaseExpression(unit);
}

// Wall-clock arithmetic on whole milliseconds: the footage folders follow the wall clock, and a
// step of one minute must land in the next minute folder however the day fraction rounds.
TDateTime TimeShift(TDateTime time, qint64 milliseconds)
{
    // The Qt::UTC time spec keeps daylight-saving gaps and shifts out of the arithmetic, so every
    // step moves by exactly the same wall-clock amount.
    const QDateTime shifted = QDateTime(DateTimeDate(time), DateTimeTime(time), Qt::UTC).addMSecs(milliseconds);
    return DateTimeEncode(shifted.date(), shifted.time());
}

} // namespace

qint64 TSV_ManualSnapshotStepper::StepGet(int unit, int value, bool forward)
{
    UnitCheck(unit);
    const double days = NextImageIntervalToDays(forward, StepValue(value), TSV_NextImageIntervalUnit(unit));
    // The day fraction becomes whole milliseconds. A minute step of 1/1440 day gives 86400000 /
    // 1440 = 60000. llround drops the fractional error of the double.
    return std::llround(days * 86400000.0);
}

QString TSV_ManualSnapshotStepper::UnitName(int unit)
{
    UnitCheck(unit);
    static const char *const names[] = {"Frame(s)", "Minute(s)", "Hour(s)", "Day(s)"};
    return QString::fromLatin1(names[unit]);
}

TSV_ManualSnapshotStepper::TState TSV_ManualSnapshotStepper::Step(int unit, int value, bool forward)
{
    // StepGet runs first, so an unknown unit raises before any member changes.
    const qint64 step = StepGet(unit, value, forward);
    m_unit = unit;
    // The clamped value is stored so that Answer repeats exactly the step taken here.
    m_value = StepValue(value);
    m_forward = forward;
    m_file.clear();
    TSV_FindFileResult result;
    if (unit == niiuFrame) {
        // A frame step searches from the position itself, counting stored frames, so the target
        // does not move.
        m_target = m_position;
        result = m_catalogue.SnapshotFindFrom(m_camera, forward, m_position, m_file, m_value);
    } else {
        m_target = TimeShift(m_position, step);
        result = m_catalogue.FileFind(m_camera, forward, m_target, 2, m_file);
    }
    switch (result) {
    case ffrFound:
        m_state = msFound;
        break;
    case ffrNotFound:
        // Setting the position to the target makes the next Step after Answer(true) start from the
        // empty minute, not from the old frame.
        m_file.clear();
        m_position = m_target;
        m_state = msNotFound;
        break;
    case ffrEndOfFootage:
        m_state = msEndOfFootage;
        break;
    }
    return m_state;
}

TSV_ManualSnapshotStepper::TState TSV_ManualSnapshotStepper::Answer(bool goOn)
{
    // Answer is only valid as the reply to a msNotFound result.
    if (m_state != msNotFound)
        throw EAssertionFailed(QStringLiteral("TSV_ManualSnapshotStepper.Answer: nothing was asked"));
    if (!goOn) {
        m_state = msStopped;
        return m_state;
    }
    return Step(m_unit, m_value, m_forward);
}
