/*
 * Holds the archive dialog's date, period and destination rules and its progress models, none of
 * which touch widgets. A typed date is tried against the edit's format, the locale's short format
 * and year-month-day, each in looser spellings. The size estimate shows its running total only in
 * steps of more than a mebibyte until it finishes. The folder and disc checks return an error
 * text, or an empty string when the destination may be used. The copy and burn models turn byte
 * counts, stage counts and clock times into bar positions, captions and time estimates for a
 * progress window to show.
 */
#include "Source/Forms/Archive/SV_ArchiveRules.h"

#include "Source/Footage/SV_Archiver.h"
#include "xuLib/Common/FileSystemExt.h"
#include "xuLib/Common/ImapiExt.h"

#include <QDir>
#include <QRegularExpression>
#include <QStorageInfo>

namespace {

// The shown size moves on only in steps larger than this.
constexpr qint64 ShownSizeStep = 1048576;
// The step total in the burn caption, as in "Step 2 of 6".
constexpr int StepCount = 6;

// The format with days and months of one digit or two, and its other year length; each with
// whether its year has two digits.
QList<QPair<QString, bool>> DateFormatVariants(const QString &format)
{
    // The lookarounds leave three or four letter runs alone, so only numeric day and month fields
    // loosen; "dd.MM.yyyy" becomes "d.M.yyyy", which still reads "05.03.2026".
    static const QRegularExpression twoDigitDay(QStringLiteral("(?<!d)dd(?!d)"));
    static const QRegularExpression twoDigitMonth(QStringLiteral("(?<!M)MM(?!M)"));
    QString loose = format;
    loose.replace(twoDigitDay, QStringLiteral("d")).replace(twoDigitMonth, QStringLiteral("M"));
    QList<QPair<QString, bool>> variants;
    static const QRegularExpression longYear(QStringLiteral("yyyy"));
    static const QRegularExpression shortYear(QStringLiteral("(?<!y)yy(?!y)"));
    // A four-digit year gives "d.M.yyyy" first and then "d.M.yy", which is flagged as two-digit.
    if (loose.contains(longYear)) {
        variants.append({loose, false});
        variants.append({QString(loose).replace(longYear, QStringLiteral("yy")), true});
    } else if (loose.contains(shortYear)) {
        variants.append({loose, true});
        variants.append({QString(loose).replace(shortYear, QStringLiteral("yyyy")), false});
    } else {
        variants.append({loose, false});
    }
    return variants;
}

} // namespace

std::optional<QDate> ArchiveDateParse(const QString &text, const QString &displayFormat, const QLocale &locale)
{
    // Runs of spaces collapse and the ends are trimmed, so only blank input counts as no date.
    const QString typed = text.simplified();
    if (typed.isEmpty())
        return std::nullopt;
    QList<QPair<QString, bool>> formats = DateFormatVariants(displayFormat);
    formats += DateFormatVariants(locale.dateFormat(QLocale::ShortFormat));
    // Year-month-day is always tried last, whatever the locale.
    formats.append({QStringLiteral("yyyy-M-d"), false});
    for (const auto &[format, shortYear] : formats) {
        // The first valid reading wins; a two-digit year reads as 19xx, so 100 years are added and
        // "5.3.26" gives 2026.
        const QDate date = locale.toDate(typed, format.simplified());
        // A four-digit year field also takes "26"; the two-digit form reads that.
        if (date.isValid() && (shortYear || date.year() >= 1000))
            return shortYear ? date.addYears(100) : date;
    }
    return std::nullopt;
}

QString ArchiveDateRefusedText(const QString &text, const QString &displayFormat, const QLocale &locale,
                               const QDate &today)
{
    // The hint shows today's date in the edit's own format.
    return QStringLiteral("\"%1\" is not a date. Type the date as %2.")
        .arg(text.simplified(), locale.toString(today, displayFormat));
}

TDateTime ArchivePeriodEndGet(const std::optional<QDate> &date, const QTime &time)
{
    // -1 stands for an open period end; a missing or invalid time counts as midnight.
    if (!date || !date->isValid())
        return -1;
    return DateTimeEncode(*date, time.isValid() ? time : QTime(0, 0));
}

// ---------------------------------------------------------------------------------------------

void TSV_ArchiveEstimate::Restart()
{
    m_shown = 0;
    m_running = 0;
    m_finished = false;
}

bool TSV_ArchiveEstimate::Add(qint64 size)
{
    m_running += size;
    // Only a gain of more than 1048576 bytes over the shown size moves it, so two adds of 614400
    // bytes report a change on the second add.
    if (m_running - m_shown <= ShownSizeStep)
        return false;
    m_shown = m_running;
    return true;
}

void TSV_ArchiveEstimate::Finish()
{
    // The final total is shown exactly, even when the last gain was below the step.
    m_shown = m_running;
    m_finished = true;
}

// ---------------------------------------------------------------------------------------------

QString ArchiveSizeCheck(qint64 size)
{
    // A period with no footage is refused before any destination check.
    return size == 0 ? ArchiveNoFootageText : QString();
}

QString ArchiveDiscCheck(TImapiFileMaster &master, bool erase, qint64 size)
{
    TImapiDiscRecorder *recorder = master.ActiveRecorderGet();
    // Without an active recorder the media checks are skipped, but capacity is still compared.
    if (recorder) {
        if (recorder->MediaTypeGet() == 0)
            return ArchiveNoDiscText;
        const int flags = recorder->MediaFlagsGet();
        // The disc must be writable or rewritable; erasing also needs a rewritable disc.
        if (!(flags & (MEDIA_RW | MEDIA_WRITABLE)))
            return ArchiveNotWritableText;
        if (erase && !(flags & MEDIA_RW))
            return ArchiveNotRewritableText;
    }
    if (master.CapacityGet() < size)
        return ArchiveNoSpaceText;
    return QString();
}

QString ArchiveFolderCheck(const QString &folder, qint64 size)
{
    if (folder.trimmed().isEmpty())
        return ArchiveNoFolderText;
    // A missing folder is created with its parents before space is checked.
    if (!QDir(folder).exists() && !ForceDirectories(folder))
        return QStringLiteral("Unable to create directory '%1'").arg(folder);
    // A file system that tells no size (many FUSE mounts) cannot be judged here: a copy that finds
    // it full says so.
    const QStorageInfo storage(folder);
    // A folder whose storage cannot be read is also reported as short of space.
    if (!storage.isValid() || (storage.bytesTotal() > 0 && storage.bytesAvailable() < size))
        return ArchiveNoSpaceText;
    return QString();
}

// ---------------------------------------------------------------------------------------------

void TSV_CopyProgressModel::TotalSet(qint64 bytes)
{
    // A negative total counts as zero.
    m_total = qMax<qint64>(0, bytes);
}

void TSV_CopyProgressModel::Add(qint64 bytes)
{
    m_copied += bytes;
}

int TSV_CopyProgressModel::BarPosition() const
{
    // The bar counts kibibytes and stops at its maximum.
    return int(qMin<qint64>(m_copied / 1024, BarMaximum()));
}

int TSV_CopyProgressModel::Percent() const
{
    // Adding 1 to the maximum keeps the division valid when the maximum is zero, where the result
    // is 0.
    return int(qint64(BarPosition()) * 100 / (qint64(BarMaximum()) + 1));
}

QString TSV_CopyProgressModel::CaptionAt(int percent)
{
    return QString::asprintf("Archiving footage (%d%% completed) ...", percent);
}

QString TSV_CopyProgressModel::SizeText() const
{
    // Mebibytes with one decimal, e.g. 5767168 bytes gives "5.5 MB".
    return QString::asprintf("%.1f MB", double(m_total) / 1048576.0);
}

// ---------------------------------------------------------------------------------------------

TSV_BurnProgressModel::TSV_BurnProgressModel(TClock clock) : m_clock(std::move(clock))
{
    // The caption exists before the first stage is reported.
    CaptionUpdate();
}

void TSV_BurnProgressModel::Erase()
{
    m_view.Title = QStringLiteral("Erasing all files on the CD-RW disc...");
    // Erasing reports no progress, so the bar runs as a marquee.
    m_view.Marquee = true;
    m_view.BarVisible = true;
    CaptionUpdate();
}

void TSV_BurnProgressModel::StagingProgress(qint64 expected, qint64 staged)
{
    m_view.Marquee = false;
    m_view.TimeVisible = true;
    m_view.BarVisible = true;
    // Byte counts go to kibibytes so the bar values fit an int.
    StageProgress(int(staged / 1024), int(expected / 1024));
    m_view.Title = QStringLiteral("Copying files to the CD...");
}

void TSV_BurnProgressModel::AddProgress(int done, int total)
{
    StageProgress(done, total);
    m_view.Title = QStringLiteral("Adding data to the CD image...");
}

void TSV_BurnProgressModel::PreparingBurn(int seconds)
{
    // A timed stage counts down from the given seconds with a one-second tick; closing the disc
    // below uses five seconds.
    TimedStage(seconds, 1000);
    m_view.Title = QStringLiteral("Preparing the files to writing to the CD...");
}

void TSV_BurnProgressModel::BlockProgress(int done, int total)
{
    StageProgress(done, total);
    m_view.Title = QStringLiteral("Writing the data files to the CD...");
}

void TSV_BurnProgressModel::ClosingDisc(int seconds)
{
    TimedStage(seconds, 5000);
    m_view.Title = QStringLiteral("Performing final steps to make CD ready to use...");
}

void TSV_BurnProgressModel::BurnComplete(bool success)
{
    m_view.TimerOn = false;
    m_view.BarVisible = false;
    m_view.Marquee = false;
    m_view.TimeVisible = false;
    m_view.Title = success ? QStringLiteral("CD was written successfully") : QStringLiteral("Error during writing process");
    m_view.ButtonCaption = QStringLiteral("&Close");
    m_view.Caption = QStringLiteral("Archiving footage completed");
    m_view.Completed = true;
    m_view.Flash = true;
}

void TSV_BurnProgressModel::Tick()
{
    if (!m_view.TimerOn)
        return;
    // Each tick moves the bar and the countdown by the tick in whole seconds, so a 5000 ms tick
    // takes 5 off both.
    const int step = m_view.TimerInterval / 1000;
    m_view.BarPosition = qMin(m_view.BarPosition + step, m_view.BarMaximum);
    CaptionUpdate();
    m_view.EstimatedSeconds = qMax(0, m_view.EstimatedSeconds - step);
    TimeUpdate();
    if (m_view.EstimatedSeconds == 0)
        m_view.TimerOn = false;
}

void TSV_BurnProgressModel::StageProgress(int position, int maximum)
{
    // A position of zero or less starts the stage clock; later calls scale the elapsed time, e.g.
    // 30 s at 250 of 1000 leaves 30 × 3 = 90 s.
    if (position <= 0) {
        m_stageStart = m_clock();
        m_view.EstimatedSeconds = 0;
    } else {
        const double elapsed = double(m_clock() - m_stageStart) / 1000.0;
        m_view.EstimatedSeconds = int(qMax(0.0, elapsed * (double(maximum) / double(position) - 1.0)));
    }
    m_view.BarMaximum = qMax(0, maximum);
    m_view.BarPosition = qBound(0, position, m_view.BarMaximum);
    TimeUpdate();
    CaptionUpdate();
}

void TSV_BurnProgressModel::TimedStage(int seconds, int tick)
{
    // The bar's maximum is the seconds, and the timer runs only when there are seconds left.
    m_view.EstimatedSeconds = qMax(0, seconds);
    m_view.BarMaximum = m_view.EstimatedSeconds;
    m_view.BarPosition = 0;
    m_view.TimerInterval = tick;
    m_view.TimerOn = m_view.EstimatedSeconds > 0;
    TimeUpdate();
    CaptionUpdate();
}

void TSV_BurnProgressModel::CaptionUpdate()
{
    QString percent;
    // State 1 shows no percent; otherwise the caption reads like "Archiving footage (Step 3 of 6 -
    // 40% completed)...".
    if (m_state != 1) {
        // A zero maximum shows 0%.
        const int done = m_view.BarMaximum > 0 ? int(qint64(m_view.BarPosition) * 100 / m_view.BarMaximum) : 0;
        percent = QString::asprintf(" - %d%% completed", done);
    }
    m_view.Caption = QString::asprintf("Archiving footage (Step %d of %d%s)...", m_state, StepCount, qUtf8Printable(percent));
}

void TSV_BurnProgressModel::TimeUpdate()
{
    m_view.TimeText = ArchiveTimeTextGet(m_view.EstimatedSeconds);
}
