/*
 * Carries out the purge panel state's event steps. Each one sets the label text, the bar's range
 * and position, and which page shows. The panel then reads the result through the header's
 * getters.
 */
#include "Source/Forms/Main/SV_PurgePanelState.h"

#include <QtGlobal>

const QString TSV_PurgePanelState::NothingFoundText = QStringLiteral("No out-of-date frames found.");
const QString TSV_PurgePanelState::FailedText =
    QStringLiteral("Automatic purging failed to delete some frames.\r\nThey will be deleted next time.");
const QString TSV_PurgePanelState::DiskNotAnsweringText = QStringLiteral("Footage disk does not answer");
const QString TSV_PurgePanelState::DiskNotAnsweringHint =
    QStringLiteral("The footage disk does not answer. Waiting for it...");

void TSV_PurgePanelState::IntervalShow(bool automatic, const QString &intervalText)
{
    m_intervalText = automatic ? QStringLiteral(" Auto Purge: ") + intervalText : QString();
}

void TSV_PurgePanelState::Scanning()
{
    m_progressVisible = false;
    PanelsSet(false);
    m_purgingText = QStringLiteral("Scanning catalogue for out-of-date frames...");
}

QString TSV_PurgePanelState::ScanDone(int deleteCount, bool manual)
{
    // A positive count keeps the progress page and only relabels it, with the bar still hidden
    // since Scanning.
    if (deleteCount > 0) {
        m_purgingText = QStringLiteral("Ready To Purge");
        return QString();
    }
    // No folders means the interval page comes back. Only a manual run gets a message to show.
    PanelsSet(true);
    return manual ? NothingFoundText : QString();
}

void TSV_PurgePanelState::Started(int deleteCount)
{
    m_purgingText = QStringLiteral("Purging");
    m_progressPosition = 0;
    // The bar runs from 0 to deleteCount - 1: 5 folders give a maximum of 4. Zero or a negative
    // count gives 0, so the range never inverts.
    m_progressMaximum = qMax(deleteCount - 1, 0);
    m_progressVisible = true;
    PanelsSet(false);
}

void TSV_PurgePanelState::Progress()
{
    // Clamped to the maximum, so more reports than folders leave the bar full: with a maximum of
    // 4, a sixth call still gives 4.
    m_progressPosition = qMin(m_progressPosition + 1, m_progressMaximum);
}

void TSV_PurgePanelState::Done()
{
    // Clears the disk wait so that the next run's label and bar are not masked by the disk
    // message.
    m_diskNotAnswering = false;
    PanelsSet(true);
}
