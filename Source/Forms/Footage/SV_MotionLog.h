#pragma once

// The per-day motion-level log read back for the motion graph. Each line of root/YYYYMMDD/N.mdl is
// "fraction of the day,level" (one line per second of detector activity, CR LF). The text is outside
// input (archives and other machines bring their own logs, written under any locale): a line is
// split at its last comma, the fraction may use "." or "," as decimal point, a number that does not
// convert raises, and a file above MotionLogSizeMax is refused before it is read. Pure functions;
// any thread.

#include "xuLib/Common/DateTimeExt.h"

#include <QByteArray>
#include <QString>

#include <vector>

// One bar of the graph: the time (the day plus the logged fraction) and the level.
struct TSV_MotionLevel
{
    TDateTime time;
    int level;
};
using TSV_MotionLevels = std::vector<TSV_MotionLevel>;

// Largest log read; one camera's busiest day is about 2 MB.
constexpr qint64 MotionLogSizeMax = 16 * 1024 * 1024;

// The levels of the log text for the day, in ascending time order (a stable sort keeps lines of
// the same time in file order). Lines without a comma are skipped. A fraction or level that does
// not convert raises EConvertError naming the field and the line.
TSV_MotionLevels MotionLogParse(const QByteArray &text, TDateTime day);

// The tries and their pause (ms) of the graph's read while the detector appends to a log.
constexpr int MotionLogReadAttempts = 5;
constexpr int MotionLogReadPause = 100;

// The bytes of the log file, read with the given tries and pause (ms) while another program holds
// it. A file larger than MotionLogSizeMax raises before a byte is read; a read failure raises.
// It waits for the disk: the browser reads on its footage reader's worker.
QByteArray MotionLogRead(const QString &fileName, int attempts, int pause);
