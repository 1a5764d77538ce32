#include "tests/support/AnswerProbes.h"

#include "tests/support/EventServing.h"

#include <QElapsedTimer>

#include <algorithm>

AnswerProbes AnswersProbe(const std::function<bool()> &probe, qint64 forMs)
{
    AnswerProbes probes;
    QElapsedTimer all;
    all.start();
    while (all.elapsed() < forMs) {
        QElapsedTimer one;
        one.start();
        ++probes.probes;
        probes.answered += probe() ? 1 : 0;
        probes.slowestMs = std::max(probes.slowestMs, one.elapsed());
        EventServing::ServeUntil([&] { return one.elapsed() >= 250; }, 1000);
    }
    return probes;
}
