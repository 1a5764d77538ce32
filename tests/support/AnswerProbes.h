#pragma once

#include <QtGlobal>

#include <functional>

// Asks a peer (a window of another process) again and again, four times a second, for a while,
// serving this thread's events between the asks: whether it answers all along, as a window whose
// main thread nothing holds does.
struct AnswerProbes
{
    int probes = 0;
    int answered = 0;
    qint64 slowestMs = 0;
};

// probe: one ask, true when answered. Runs for forMs of the steady clock.
AnswerProbes AnswersProbe(const std::function<bool()> &probe, qint64 forMs);
