#pragma once

// The rules behind the archive dialog and its progress windows, kept apart from the widgets: the
// size estimate, the checks of the OK button, the copy window's percent and what the burn window
// shows after each event of the disc master. Main thread only; owned by the windows. The checks
// trust the drive's answers and the file system's free space.

#include "xuLib/Common/DateTimeExt.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

#include <functional>
#include <optional>

class TImapiFileMaster;

// Messages of the OK button.
inline const QString ArchiveNoFootageText = QStringLiteral("No footage recorded for selected period.");
inline const QString ArchiveNoDiscText = QStringLiteral("No disc in the device. Insert media to continue archiving.");
inline const QString ArchiveNotWritableText =
    QStringLiteral("Media in device is not writable. Replace media to continue archiving");
inline const QString ArchiveNotRewritableText = QStringLiteral(
    "Media in device is not rewritable and cannot be erased. Either uncheck erase option or replace media.");
inline const QString ArchiveNoSpaceText = QStringLiteral("Not enough disk space to archive footage for selected period.");
inline const QString ArchiveNoFolderText = QStringLiteral("Archive Folder must be specified.");
inline const QString ArchiveCanceledText = QStringLiteral("Operation canceled.");

// One end of the period: the date plus the picker's time of day; no date leaves that end open (-1).
TDateTime ArchivePeriodEndGet(const std::optional<QDate> &date, const QTime &time);

// A date typed into a period's date edit, in the form the edit displays or the locale's short
// form, each with days and months of one or two digits and years of two (2000 to 2099) or four,
// or as yyyy-MM-dd; blanks around and between the parts do not count. None for anything else,
// blank text included.
std::optional<QDate> ArchiveDateParse(const QString &text, const QString &displayFormat, const QLocale &locale);
// The message for a typed text that is no date: it names the form to use, with today as example.
QString ArchiveDateRefusedText(const QString &text, const QString &displayFormat, const QLocale &locale,
                               const QDate &today);

// The running estimate: sizes add up as the walk finds files; the shown size follows in steps of
// more than a megabyte and takes the total at the end.
class TSV_ArchiveEstimate
{
public:
    void Restart();
    // Adds a file; true when the shown size changed.
    bool Add(qint64 size);
    void Finish();

    qint64 Shown() const { return m_shown; }
    qint64 Total() const { return m_running; }
    bool Finished() const { return m_finished; }

private:
    qint64 m_shown = 0;
    qint64 m_running = 0;
    bool m_finished = false;
};

// The OK checks; each gives the message to show, or empty when the destination will do.
QString ArchiveSizeCheck(qint64 size);
// The active recorder's medium: present, writable, rewritable when it is to be erased, and large
// enough.
QString ArchiveDiscCheck(TImapiFileMaster &master, bool erase, qint64 size);
// The folder: given, made when missing, and with room for the size on its file system (when the
// file system tells its size).
QString ArchiveFolderCheck(const QString &folder, qint64 size);

// The copy window's numbers: a bar counting kilobytes and its percent.
class TSV_CopyProgressModel
{
public:
    void TotalSet(qint64 bytes);
    void Add(qint64 bytes);

    int BarMaximum() const { return int(m_total / 1024); }
    int BarPosition() const;
    int Percent() const;
    // "Archiving footage (40% completed) ..."
    QString Caption() const { return CaptionAt(Percent()); }
    static QString CaptionAt(int percent);
    // "12.3 MB"
    QString SizeText() const;
    qint64 Copied() const { return m_copied; }

private:
    qint64 m_total = 0;
    qint64 m_copied = 0;
};

// What the burn window shows.
struct TSV_BurnView
{
    QString Title;
    QString Caption;
    QString ButtonCaption = QStringLiteral("&Cancel");
    bool TimeVisible = false;
    QString TimeText;
    bool BarVisible = true;
    bool Marquee = false;
    int BarMaximum = 100;
    int BarPosition = 0;
    int EstimatedSeconds = 0;
    bool TimerOn = false;
    int TimerInterval = 0;
    bool Completed = false;
    bool Flash = false;
};

// The burn window's view after each event of the disc master. The clock gives monotonic
// milliseconds for a stage's estimate.
class TSV_BurnProgressModel
{
public:
    using TClock = std::function<qint64()>;

    explicit TSV_BurnProgressModel(TClock clock);

    // The disc master's state (1..7) that the caption names.
    void StateSet(int state) { m_state = state; }

    void Erase();
    void StagingProgress(qint64 expected, qint64 staged);
    void AddProgress(int done, int total);
    void PreparingBurn(int seconds);
    void BlockProgress(int done, int total);
    void ClosingDisc(int seconds);
    void BurnComplete(bool success);
    // One tick of a timed stage.
    void Tick();

    const TSV_BurnView &View() const { return m_view; }

private:
    void StageProgress(int position, int maximum);
    void TimedStage(int seconds, int tick);
    void CaptionUpdate();
    void TimeUpdate();

    TClock m_clock;
    TSV_BurnView m_view;
    int m_state = 0;
    qint64 m_stageStart = 0;
};
