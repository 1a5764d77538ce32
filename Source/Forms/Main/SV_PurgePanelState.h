#pragma once

// What the main window's purge panel (status panel 1) shows, without widgets: either the progress
// panel (a label and a progress bar) or the interval panel (the automatic purging's interval), and
// how the purger's events change it: the scan, its result, the deletion step by step, the end and
// a failure, and a run that waits for a footage disk that does not answer (what it says then, and
// that it may be stopped). Main thread only; the purge panel (SV_PurgePanel) owns it and shows it
// after each call.

#include <QString>

class TSV_PurgePanelState
{
public:
    static const QString NothingFoundText;
    static const QString FailedText;
    // What the label says while the disk does not answer (it fits the panel beside the stop
    // button), and its hint.
    static const QString DiskNotAnsweringText;
    static const QString DiskNotAnsweringHint;

    // The interval panel shows, else the progress panel.
    bool IntervalShown() const { return m_intervalShown; }
    const QString &IntervalText() const { return m_intervalText; }
    // The progress panel's label and bar (from 0); while the disk does not answer, the label says so
    // and the bar gives way to the stop button.
    const QString &PurgingText() const { return m_diskNotAnswering ? DiskNotAnsweringText : m_purgingText; }
    QString PurgingHint() const { return m_diskNotAnswering ? DiskNotAnsweringHint : QString(); }
    bool ProgressVisible() const { return m_progressVisible && !m_diskNotAnswering; }
    bool StopShown() const { return m_diskNotAnswering && !m_intervalShown; }
    int ProgressMaximum() const { return m_progressMaximum; }
    int ProgressPosition() const { return m_progressPosition; }

    void PanelsSet(bool intervalShown) { m_intervalShown = intervalShown; }
    // " Auto Purge: " and the interval text while automatic purging is on, else nothing.
    void IntervalShow(bool automatic, const QString &intervalText);

    // The scan begins.
    void Scanning();
    // The scan found deleteCount folders to delete; the text to show, if any ("No out-of-date frames
    // found." when a manual run found none).
    QString ScanDone(int deleteCount, bool manual);
    // Deleting deleteCount folders begins.
    void Started(int deleteCount);
    // One folder deleted.
    void Progress();
    // The end of a run, also of a failed or stopped one (after FailedText is shown).
    void Done();
    // The run waits for the footage disk, which has not answered within the bound (true), or it
    // answered.
    void DiskNotAnsweringSet(bool notAnswering) { m_diskNotAnswering = notAnswering; }

private:
    bool m_intervalShown = true;
    QString m_intervalText;
    QString m_purgingText = QStringLiteral("Purging");
    bool m_progressVisible = true;
    int m_progressMaximum = 0;
    int m_progressPosition = 0;
    bool m_diskNotAnswering = false;
};
