#include "xuLib/Common/CallStack.h"

#include <execinfo.h>

#include <vector>

namespace {

QString frameLine(void *address)
{
    const QString hex = QStringLiteral("%1").arg(quintptr(address), int(sizeof(void *) * 2), 16, QLatin1Char('0'));
    return QLatin1Char('$') + hex.toUpper() + QStringLiteral(": <Unknown>");
}

} // namespace

// The detail flags ask for line numbers, class and component names, which come only from a map
// file; without one no frame has them.
__attribute__((noinline)) QStringList CallStackGet(int framesToSkip, bool keepUnresolvedTail, int maxLines, bool,
                                                   bool, bool)
{
    void *const callerReturn = __builtin_return_address(0);
    std::vector<void *> frames(64);
    int depth = 0;
    for (;;) {
        depth = backtrace(frames.data(), int(frames.size()));
        if (depth < int(frames.size()) || frames.size() >= 4096)
            break;
        frames.resize(frames.size() * 2);
    }
    // The first line names the caller: start at this routine's own return address, whatever frames
    // (this routine's, an interposed backtrace's) come before it.
    int first = 1;
    for (int i = 0; i < depth; ++i) {
        if (frames[i] == callerReturn) {
            first = i;
            break;
        }
    }
    QStringList lines;
    for (int i = first + qMax(0, framesToSkip); i < depth; ++i) {
        if (maxLines > 0 && lines.size() >= maxLines)
            break;
        lines.append(frameLine(frames[i]));
    }
    // Every frame is unresolved: only the first line stays unless the tail is asked for.
    if (!keepUnresolvedTail && lines.size() > 1)
        lines.erase(lines.begin() + 1, lines.end());
    return lines;
}
