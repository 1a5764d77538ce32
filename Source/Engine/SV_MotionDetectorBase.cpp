#include "Source/Engine/SV_MotionDetectorBase.h"

#include "Platform/Threads/Thread.h"
#include "Source/Footage/SV_Catalogue.h"
#include "xuLib/Common/LoggerExt.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace {

constexpr double MsPerDay = 86400000.0;
// Lines kept before they are written.
constexpr std::size_t LinesPerWrite = 10;

// A number as general text of at most 15 significant digits: fixed notation from 0.00001 up to
// 15 integer digits, else a mantissa and "E" with the exponent's sign only when negative.
QString FloatToStr(double value)
{
    // The 'e' form rounds to 15 digits first, so its exponent is the rounded number's.
    const QString scientific = QString::number(value, 'e', 14);
    const qsizetype e = scientific.indexOf(u'e');
    const int exponent = scientific.mid(e + 1).toInt();
    const auto trimmed = [](QString text) {
        if (text.contains(u'.')) {
            while (text.endsWith(u'0'))
                text.chop(1);
            if (text.endsWith(u'.'))
                text.chop(1);
        }
        return text;
    };
    if (value == 0)
        return QStringLiteral("0");
    if (exponent < -5 || exponent >= 15)
        return trimmed(scientific.left(e)) + u'E' + QString::number(exponent);
    return trimmed(QString::number(value, 'f', 14 - exponent));
}

// "time of day,level": the time of day is the fraction of the bucket's start date-time.
QString LineFormat(TDateTime start, int level)
{
    double whole = 0;
    const double fraction = std::modf(start, &whole);
    return FloatToStr(std::fabs(fraction)) + u',' + QString::number(level);
}

} // namespace

// The lines handed to the writer. The writer trades its vector for the waiting one and gives it
// back as the spare, so that their capacity is kept and a hand-over allocates nothing once grown.
struct TSV_MotionDetectorBase::TLog
{
    struct TLine
    {
        TDateTime start;
        QString text;
        QString root;
        int camera;
    };

    std::mutex lock;
    std::condition_variable idle;
    std::vector<TLine> waiting;
    std::vector<TLine> spare;
    // Lines the writer has taken and not yet written.
    std::size_t writing = 0;
    // A writer's call is posted and has not gone idle.
    bool posted = false;
    // Lines not kept while LinesWaitingMax were waiting, and the camera they were for.
    qint64 dropped = 0;
    int camera = 0;
    // The detector went without waiting for the writer: it takes no more lines and tells nothing.
    bool abandoned = false;
    // While writing fails: the error logged when it began (or changed), and the lines it lost.
    QString failure;
    qint64 failed = 0;

    // The writer's call: writes what waits until nothing does.
    void Write();
    // The writer's account of one append of `count` lines; a failure is logged when it begins or
    // its error changes, the lines lost by it when an append works again.
    void Written(int cameraNumber, qsizetype count, const QString &error);
};

void TSV_MotionDetectorBase::TLog::Written(int cameraNumber, qsizetype count, const QString &error)
{
    qint64 lost = 0;
    {
        const std::lock_guard hold(lock);
        // Counted by the detector as it went.
        if (abandoned)
            return;
        if (!error.isEmpty()) {
            failed += count;
            if (error == failure)
                return;
            failure = error;
        } else {
            if (failure.isEmpty())
                return;
            failure.clear();
            lost = std::exchange(failed, 0);
        }
    }
    if (!error.isEmpty())
        qWarning("Motion level log of camera %d not written: %s", cameraNumber, qUtf8Printable(error));
    else
        qWarning("The motion level log of camera %d is written again; %s meanwhile", cameraNumber,
                 qUtf8Printable(lost == 1 ? QStringLiteral("1 line was not written")
                                          : QStringLiteral("%1 lines were not written").arg(lost)));
}

void TSV_MotionDetectorBase::TLog::Write()
{
    std::vector<TLine> lines;
    for (;;) {
        qint64 droppedNow = 0;
        int droppedCamera = 0;
        {
            const std::lock_guard hold(lock);
            lines.clear();
            if (abandoned)
                return;
            if (waiting.empty()) {
                spare.swap(lines);
                writing = 0;
                posted = false;
                droppedNow = std::exchange(dropped, 0);
                droppedCamera = camera;
                idle.notify_all();
            } else {
                lines.swap(waiting);
                if (waiting.capacity() == 0)
                    waiting.swap(spare);
                writing = lines.size();
            }
        }
        if (lines.empty()) {
            if (droppedNow > 0)
                qWarning("%lld motion level lines of camera %d not written: the disk did not answer", droppedNow,
                         droppedCamera);
            return;
        }
        // One append per run of lines of the same day, root and camera.
        for (std::size_t first = 0; first < lines.size();) {
            const TLine &head = lines[first];
            const QDate day = DateTimeDate(head.start);
            QString text;
            std::size_t next = first;
            for (; next < lines.size() && DateTimeDate(lines[next].start) == day && lines[next].root == head.root &&
                   lines[next].camera == head.camera;
                 ++next)
                text += lines[next].text + QStringLiteral("\r\n");
            QString error;
            try {
                FileAppend(TSV_Catalogue::MotionLogFileNameBuild(head.root, head.camera, true, head.start), text, 1, 0,
                           true);
            } catch (...) {
                error = TThread::ExceptionMessage(std::current_exception());
            }
            Written(head.camera, qsizetype(next - first), error);
            first = next;
        }
    }
}

TSV_MotionDetectorBase::TSV_MotionDetectorBase(ISV_MotionClock *clock)
    : m_clock(clock ? *clock : SystemMotionClock()), m_log(std::make_shared<TLog>())
{
    m_lines.reserve(LinesPerWrite);
    m_log->waiting.reserve(LinesPerWrite);
    m_log->spare.reserve(LinesPerWrite);
}

TSV_MotionDetectorBase::~TSV_MotionDetectorBase()
{
    std::unique_lock hold(m_log->lock);
    const bool idle = m_log->idle.wait_for(hold, std::chrono::milliseconds(TBoundedWorker::EndGraceMs),
                                           [this] { return !m_log->posted; });
    const qint64 unanswered = idle ? 0 : qint64(m_log->waiting.size() + m_log->writing) + m_log->dropped;
    const qint64 failed = std::exchange(m_log->failed, 0);
    const QString failure = m_log->failure;
    const int camera = m_log->camera;
    m_log->abandoned = !idle;
    hold.unlock();
    // A failure that has not ended is told with its count now.
    if (failed > 0)
        qWarning("%lld motion level lines of camera %d not written: %s", failed, camera, qUtf8Printable(failure));
    if (idle)
        return;
    qWarning("%lld motion level lines of camera %d not written: the disk does not answer", unanswered, camera);
    m_writer.Abandon();
}

int TSV_MotionDetectorBase::CameraNumberGet()
{
    return Locked(m_cameraNumber);
}

void TSV_MotionDetectorBase::CameraNumberSet(int number)
{
    std::lock_guard lock(m_lock);
    m_cameraNumber = number;
}

void TSV_MotionDetectorBase::CatalogueSet(TSV_Catalogue *catalogue)
{
    std::lock_guard lock(m_lock);
    m_catalogue = catalogue;
}

TSV_Catalogue *TSV_MotionDetectorBase::CatalogueGet()
{
    std::lock_guard lock(m_lock);
    if (!m_catalogue)
        throw Exception(QStringLiteral("Motion Detector Catalog is not assigned"));
    return m_catalogue;
}

bool TSV_MotionDetectorBase::EnabledGet()
{
    return Locked(m_enabled);
}

void TSV_MotionDetectorBase::EnabledSet(bool on)
{
    std::lock_guard lock(m_lock);
    if (on == m_enabled)
        return;
    Reset();
    DoEnable(on);
    m_enabled = on;
    if (!on) {
        BucketClose();
        FlushMotionLog();
    }
}

std::uint8_t TSV_MotionDetectorBase::LevelGet()
{
    return Locked(m_level);
}

void TSV_MotionDetectorBase::LevelSet(std::uint8_t level)
{
    std::lock_guard lock(m_lock);
    m_level = level;
    AddLevel(level, m_clock.Now());
}

void TSV_MotionDetectorBase::Reset()
{
    std::lock_guard lock(m_lock);
    m_level = 0;
}

void TSV_MotionDetectorBase::AddLevel(std::uint8_t level, TDateTime time)
{
    std::lock_guard lock(m_lock);
    if (m_bucketStart == 0) {
        m_bucketStart = time;
        m_bucketCount = 0;
        m_bucketSum = 0;
    }
    ++m_bucketCount;
    m_bucketSum += level;
    // Whole milliseconds, so that a level one second after the start closes the second.
    const qint64 elapsed = std::llround((time - m_bucketStart) * MsPerDay);
    if (elapsed >= 0 && elapsed < 1000)
        return;
    BucketClose();
    m_bucketStart = time;
    if (m_lines.size() < LinesPerWrite)
        return;
    try {
        FlushMotionLog();
    } catch (...) {
        qWarning("Motion level log of camera %d not written: %s", m_cameraNumber,
                 qUtf8Printable(TThread::ExceptionMessage(std::current_exception())));
    }
}

void TSV_MotionDetectorBase::BucketClose()
{
    if (m_bucketCount > 0)
        m_lines.push_back({m_bucketStart, LineFormat(m_bucketStart, m_bucketSum / m_bucketCount)});
    m_bucketStart = 0;
    m_bucketCount = 0;
    m_bucketSum = 0;
}

void TSV_MotionDetectorBase::FlushMotionLog()
{
    std::lock_guard lock(m_lock);
    if (m_lines.empty())
        return;
    TSV_Catalogue *catalogue = nullptr;
    try {
        catalogue = CatalogueGet();
    } catch (...) {
        m_lines.clear();
        throw;
    }
    const QString root = catalogue->Root();
    bool post = false;
    {
        const std::lock_guard hold(m_log->lock);
        for (TLine &line : m_lines) {
            if (m_log->waiting.size() < LinesWaitingMax)
                m_log->waiting.push_back({line.start, std::move(line.text), root, m_cameraNumber});
            else
                ++m_log->dropped;
        }
        m_log->camera = m_cameraNumber;
        post = !std::exchange(m_log->posted, true);
    }
    m_lines.clear();
    if (post)
        m_writer.Post(QStringLiteral("motion level log of camera %1").arg(m_cameraNumber),
                      [log = m_log] { log->Write(); });
}

bool TSV_MotionDetectorBase::MotionLogPending()
{
    const std::lock_guard hold(m_log->lock);
    return m_log->posted;
}
