/*
 * Asks the probe once per turn, counting answers and the slowest ask, then serves events until 250
 * ms have passed since that ask began, which gives about four asks a second.
 */
#include "tests/support/AnswerProbes.h"

#include "tests/support/EventServing.h"

#include <QElapsedTimer>

#include <algorithm>

AnswerProbes AnswersProbe(const std::function<bool()> &probe, qint64 forMs,
                          const std::function<QString()> &firstUnanswered)
{
    AnswerProbes probes;
    QElapsedTimer all;
    all.start();
    while (all.elapsed() < forMs) {
        QElapsedTimer one;
        one.start();
        ++probes.probes;
        // answered + 1 == probes holds only when this ask is the first unanswered one.
        if (probe())
            ++probes.answered;
        else if (firstUnanswered && probes.answered + 1 == probes.probes)
            probes.unansweredNote = firstUnanswered();
        probes.slowestMs = std::max(probes.slowestMs, one.elapsed());
        EventServing::ServeUntil([&] { return one.elapsed() >= 250; }, 1000);
    }
    return probes;
}
