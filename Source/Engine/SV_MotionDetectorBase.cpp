#include "Source/Engine/SV_MotionDetectorBase.h"

#include "Platform/Threads/Thread.h"
#include "Source/Footage/SV_Catalogue.h"
#include "xuLib/Common/LoggerExt.h"


#include <cmath>
#include <mutex>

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

TSV_MotionDetectorBase::TSV_MotionDetectorBase(ISV_MotionClock *clock)
    : m_clock(clock ? *clock : SystemMotionClock())
{
    m_lines.reserve(LinesPerWrite);
}

TSV_MotionDetectorBase::~TSV_MotionDetectorBase() = default;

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
    std::vector<TLine> lines;
    lines.swap(m_lines);
    m_lines.reserve(LinesPerWrite);
    TSV_Catalogue *catalogue = CatalogueGet();
    QString firstError;
    // One append per run of lines of the same day.
    for (std::size_t first = 0; first < lines.size();) {
        const QDate day = DateTimeDate(lines[first].start);
        QString text;
        std::size_t next = first;
        for (; next < lines.size() && DateTimeDate(lines[next].start) == day; ++next)
            text += lines[next].text + QStringLiteral("\r\n");
        try {
            QString name;
            catalogue->MotionLogFileNameGet(m_cameraNumber, true, lines[first].start, name);
            FileAppend(name, text, 1, 0, true);
        } catch (...) {
            if (firstError.isEmpty())
                firstError = TThread::ExceptionMessage(std::current_exception());
        }
        first = next;
    }
    if (!firstError.isEmpty())
        throw Exception(firstError);
}
