#pragma once

#include <QStringList>

// One line per stack frame, from the caller outwards: "$" and the return address in upper-case
// hexadecimal, ": " and the routine as module.public. No linker map file is read on this platform,
// so every routine is "<Unknown>" and only the first line is kept unless the unresolved tail is
// asked for. maxLines 0 means no limit.
QStringList CallStackGet(int framesToSkip = 0, bool keepUnresolvedTail = false, int maxLines = 0,
                         bool lineNumbers = true, bool classNames = true, bool componentNames = true);
