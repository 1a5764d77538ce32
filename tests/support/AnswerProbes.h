#pragma once

#include <QString>

#include <functional>

// Asks a peer (a window of another process) again and again, four times a second, for a while,
// serving this thread's events between the asks: whether it answers all along, as a window whose
// main thread nothing holds does.
struct AnswerProbes
{
    int probes = 0;
    int answered = 0;
    qint64 slowestMs = 0;
    // What firstUnanswered gave at the first ask that went unanswered.
    QString unansweredNote;
};

// probe: one ask, true when answered. Runs for forMs of the steady clock. firstUnanswered, when
// given, is called once, right after the first ask that went unanswered (a watchdog's look at the
// peer while it does not answer).
AnswerProbes AnswersProbe(const std::function<bool()> &probe, qint64 forMs,
                          const std::function<QString()> &firstUnanswered = {});
