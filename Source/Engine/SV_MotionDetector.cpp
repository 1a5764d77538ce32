/*
 * Turns a stream of 24-bit frames into a motion level, a motion on/off state and motion-blast
 * events for one camera. The sample grabber calls FrameTake on its streaming thread; under the
 * detector lock the frame is compared with the one kept from before, and the level updates the
 * baseline, the blast flag and the changed-frame counter, while the unchanged timer ends motion
 * after a quiet spell. MotionSet only signals TSV_MotionDetectorThread, which hands the motion
 * state and pending blasts to the handlers on the main thread. Settings are read and written under
 * a key prefix, and the email-alert variant keeps a fixed unchanged time.
 */
#include "Source/Engine/SV_MotionDetector.h"

#include "Source/Base/SV_Settings.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <mutex>

namespace {

// The largest squared colour distance of two pixels.
constexpr std::int64_t DistanceSquaredMax = 3 * 255 * 255;

// Called only inside a catch block, as it reports the exception being handled.
void HandlerFailureLog(const char *what)
{
    qWarning("Motion detector %s handler failed: %s", what,
             qUtf8Printable(TThread::ExceptionMessage(std::current_exception())));
}

// Two frames of the same layout: rows `stride` bytes apart, pixels 3 bytes (blue, green, red).
struct TFramePair
{
    const std::uint8_t *current;
    const std::uint8_t *previous;
    std::uint8_t *preview; // painted when not null
    int width;
    int height;
    // The byte distance between rows, which may exceed width * 3 by row padding.
    std::size_t stride;
};

// A pixel is changed when its measure reaches the limit. Pdm 1: the measure is the smallest of the
// three channel differences, the limit the threshold + 1 (0 to 255). Pdm 0: the measure is the
// squared distance, the limit (threshold + 1)^2, the same as a truncated distance above the
// threshold without a square root.
template <int Pdm>
bool PixelChanged(const std::uint8_t *current, const std::uint8_t *previous, int limit)
{
    // Differences are taken in int, so each lies in -255 to 255 and their squares sum to at most
    // 195075.
    const int d0 = int(current[0]) - int(previous[0]);
    const int d1 = int(current[1]) - int(previous[1]);
    const int d2 = int(current[2]) - int(previous[2]);
    // Example for Pdm 1 with limit 10: differences 12, -3 and 40 leave the pixel unchanged,
    // because one channel is below 10.
    if constexpr (Pdm == 1)
        return (std::abs(d0) >= limit) & (std::abs(d1) >= limit) & (std::abs(d2) >= limit);
    else
        return d0 * d0 + d1 * d1 + d2 * d2 >= limit;
}

// Counts and paints, one pixel at a time.
template <int Pdm>
std::uint32_t ChangedPixelsPaint(const TFramePair &frames, int limit, const std::uint8_t colour[3])
{
    std::uint32_t changed = 0;
    for (int y = 0; y < frames.height; ++y) {
        const std::size_t row = std::size_t(y) * frames.stride;
        for (std::size_t x = 0; x < std::size_t(frames.width) * 3; x += 3) {
            if (!PixelChanged<Pdm>(frames.current + row + x, frames.previous + row + x, limit))
                continue;
            ++changed;
            // Writes the preview colour over the changed pixel in the preview copy, which has the
            // frame's layout.
            std::copy(colour, colour + 3, frames.preview + row + x);
        }
    }
    return changed;
}

// The counting loop works on runs of pixels with byte-wise steps the compiler turns into vector
// code: a measure per byte, then the three bytes from each pixel's first byte on are combined and
// kept only at pixels' first bytes.
constexpr int RunPixels = 256;
constexpr int RunBytes = 3 * RunPixels;
// 1 at every third byte, the first byte of each pixel in a run.
constexpr std::array<std::uint8_t, RunBytes> PixelStarts = [] {
    std::array<std::uint8_t, RunBytes> starts{};
    for (int i = 0; i < RunBytes; i += 3)
        starts[std::size_t(i)] = 1;
    return starts;
}();

template <int Pdm>
std::uint32_t ChangedPixelsInRun(const std::uint8_t *current, const std::uint8_t *previous, int bytes, int limit)
{
    std::uint32_t changed = 0;
    if constexpr (Pdm == 1) {
        const std::uint8_t channelLimit = std::uint8_t(limit);
        std::uint8_t reached[RunBytes];
        for (int i = 0; i < bytes; ++i) {
            // Absolute difference of two unsigned bytes without going through int, so it stays in
            // 0 to 255.
            const std::uint8_t difference = current[i] > previous[i] ? current[i] - previous[i] : previous[i] - current[i];
            reached[i] = difference >= channelLimit;
        }
        // Runs hold whole pixels, so the last pixel start is bytes - 3 and is still counted, and
        // bytes i + 1 and i + 2 never leave the run.
        for (int i = 0; i < bytes - 2; ++i)
            changed += std::uint8_t(reached[i] & reached[i + 1] & reached[i + 2] & PixelStarts[std::size_t(i)]);
    } else {
        // A square is at most 65025 and three of them at most 195075, which uint32 holds.
        std::uint32_t squares[RunBytes];
        for (int i = 0; i < bytes; ++i) {
            const int difference = int(current[i]) - int(previous[i]);
            squares[i] = std::uint32_t(difference * difference);
        }
        for (int i = 0; i < bytes - 2; ++i)
            changed += std::uint32_t(squares[i] + squares[i + 1] + squares[i + 2] >= std::uint32_t(limit))
                & PixelStarts[std::size_t(i)];
    }
    return changed;
}

template <int Pdm>
std::uint32_t ChangedPixelsCount(const TFramePair &frames, int limit, const std::uint8_t colour[3])
{
    // The preview needs every changed pixel painted, so it takes the per-pixel loop instead of
    // runs.
    if (frames.preview)
        return ChangedPixelsPaint<Pdm>(frames, limit, colour);
    std::uint32_t changed = 0;
    for (int y = 0; y < frames.height; ++y) {
        const std::size_t row = std::size_t(y) * frames.stride;
        for (int x = 0; x < frames.width; x += RunPixels) {
            // The last run of a row may be shorter: width 600 gives runs of 256, 256 and 88
            // pixels.
            const int pixels = std::min(RunPixels, frames.width - x);
            const std::size_t at = row + 3 * std::size_t(x);
            changed += ChangedPixelsInRun<Pdm>(frames.current + at, frames.previous + at, 3 * pixels, limit);
        }
    }
    return changed;
}

// The last count of changed pixels on this streaming thread, with what it was counted from (frame
// numbers are unique in the process): the detectors of one grabber run one after the other on it.
struct TSharedComparison
{
    std::uint64_t current = 0;
    std::uint64_t previous = 0;
    int pdm = -1;
    int limit = 0;
    std::uint32_t changed = 0;
};
// One per streaming thread, so detectors on different grabbers never see each other's entry and no
// lock is needed.
thread_local TSharedComparison LastComparison;

} // namespace

// TSV_MotionDetectorThread

TSV_MotionDetectorThread::TSV_MotionDetectorThread(TSV_MotionDetector &detector) : m_detector(detector)
{
    m_event.HandleGet();
}

TSV_MotionDetectorThread::~TSV_MotionDetectorThread()
{
    // Terminate before WaitFor, so Execute leaves its loop at its next wake-up.
    Terminate();
    WaitFor();
}

void TSV_MotionDetectorThread::MotionChangedHandlerSet(TMotionChangedEvent handler)
{
    // Handlers are set under m_lock, which the delivery calls also hold while calling them.
    std::lock_guard lock(m_lock);
    m_onMotionChanged = std::move(handler);
}

void TSV_MotionDetectorThread::MotionBlastHandlerSet(TMotionBlastEvent handler)
{
    std::lock_guard lock(m_lock);
    m_onMotionBlast = std::move(handler);
}

void TSV_MotionDetectorThread::PausedSet(bool paused)
{
    // Only unpausing calls Start; pausing leaves the thread running.
    m_paused.store(paused);
    if (!paused)
        Start();
}

void TSV_MotionDetectorThread::Execute()
{
    while (!Terminated()) {
        // Without a signal the loop still wakes every 500 ms, to notice Terminate and to poll for
        // a pending blast.
        const bool signalled = m_event.WaitFor(500) == wrSignaled;
        if (signalled && Delivering())
            Synchronize([this] { MotionChangedDeliver(); });
        if (Delivering() && m_detector.BlastPendingGet())
            Synchronize([this] { MotionBlastDeliver(); });
    }
}

void TSV_MotionDetectorThread::MotionChangedDeliver()
{
    // Checked again on the main thread: the detector may have been switched off or be going away.
    if (!Delivering())
        return;
    // The lock is held through the handler call, so a handler cannot be replaced while it runs.
    std::lock_guard lock(m_lock);
    if (!m_onMotionChanged)
        return;
    try {
        m_onMotionChanged(&m_detector, m_detector.MotionGet());
    } catch (...) {
        HandlerFailureLog("motion");
    }
}

void TSV_MotionDetectorThread::MotionBlastDeliver()
{
    // A reset since the thread looked (the graph stopped) takes the blast back.
    if (!Delivering() || !m_detector.BlastPendingGet())
        return;
    std::lock_guard lock(m_lock);
    if (m_onMotionBlast) {
        try {
            m_onMotionBlast(&m_detector);
        } catch (...) {
            HandlerFailureLog("blast");
        }
    }
    // Cleared after the handler, and also when no handler is set, so each blast is delivered at
    // most once.
    m_detector.BlastPendingSet(false);
}

// TSV_MotionDetector

TSV_MotionDetector::TSV_MotionDetector(TDS_SampleGrabber *grabber, TSV_CameraSettings *settings,
                                       ISV_MotionClock *clock)
    : TSV_MotionDetector(grabber, settings, clock, QString(), TDS_GrabberSlot::MotionDetector)
{
}

TSV_MotionDetector::TSV_MotionDetector(TDS_SampleGrabber *grabber, TSV_CameraSettings *settings,
                                       ISV_MotionClock *clock, const QString &keyPrefix, TDS_GrabberSlot slot)
    : TSV_MotionDetectorBase(clock), m_grabber(grabber), m_slot(slot), m_settings(settings), m_keyPrefix(keyPrefix)
{
    // The thread and the timer exist before Load, which sets the timer's due time.
    m_thread = std::make_unique<TSV_MotionDetectorThread>(*this);
    m_unchangedTimer = Clock().OneShotTimerCreate();
    m_unchangedTimer->OnTickSet([this] { UnchangedTimeout(); });
    TSV_MotionDetector::Load();
    // The two blast settings read by Load are written back to the settings at once.
    ValueWrite(SV_Camera::MD_Threshold_MotionBlast, m_thresholdMotionBlast);
    ValueWrite(SV_Camera::MD_MotionBlast_Method, m_motionBlastMethod);
    // Last: nothing after this may fail, or the slot would outlive a detector never made.
    if (m_grabber)
        m_grabber->BufferHandlerSet(
            m_slot,
            [this](TDS_SampleGrabber *sender, const std::uint8_t *buffer, std::size_t length, double) {
                FrameReceived(sender, buffer, length);
            },
            [this](TDS_SampleGrabber *) { StreamStopped(); });
}

TSV_MotionDetector::~TSV_MotionDetector()
{
    // Returns once no frame or stop call runs in this detector.
    if (m_grabber)
        m_grabber->BufferHandlerSet(m_slot, {});
    // Freeing the timer serves the main-thread calls pending by then: the detector thread is told
    // to stop first, so its delivery among them is dropped, as is the timer's own tick.
    m_thread->Terminate();
    m_unchangedTimer.reset();
    m_thread.reset();
}

void TSV_MotionDetector::DefaultsLoad()
{
    std::lock_guard lock(Lock());
    // Each setter also writes its default to the settings.
    MotionBlastMethodSet(SV_Camera::MD_MotionBlast_MethodDefault);
    PreviewSet(false);
    PreviewColorSet(SV_Camera::MD_Preview_ColorDefault);
    PDMSet(SV_Camera::MD_PDMDefault);
    ThresholdChangedSet(SV_Camera::MD_Threshold_ChangedDefault);
    TimeUnchangedSet(SV_Camera::MD_Time_UnchangedDefault);
    ThresholdFrameSet(SV_Camera::MD_Threshold_FrameDefault);
    ThresholdMotionBlastSet(SV_Camera::MD_Threshold_MotionBlastDefault);
    ThresholdPixelSet(SV_Camera::MD_Threshold_PixelDefault);
}

void TSV_MotionDetector::Load()
{
    using namespace SV_Camera;
    constexpr int IntMax = std::numeric_limits<int>::max();
    std::lock_guard lock(Lock());
    // A value outside its range is replaced by the nearest bound, so the uint8 casts never wrap.
    m_motionBlastMethod = std::uint8_t(ValueReadClamped(MD_MotionBlast_Method, MD_MotionBlast_MethodDefault, 0, 255));
    m_previewColor = ValueRead(MD_Preview_Color, MD_Preview_ColorDefault);
    m_pdm = std::uint8_t(ValueReadClamped(MD_PDM, MD_PDMDefault, 0, 255));
    m_thresholdChanged = ValueReadClamped(MD_Threshold_Changed, MD_Threshold_ChangedDefault, 0, IntMax);
    // The unchanged time is kept only as the timer's due time.
    m_unchangedTimer->DueTimeSet(ValueReadClamped(MD_Time_Unchanged, MD_Time_UnchangedDefault, 0, IntMax));
    m_thresholdFrame = ValueReadClamped(MD_Threshold_Frame, MD_Threshold_FrameDefault, 0, IntMax);
    m_thresholdMotionBlast =
        std::uint8_t(ValueReadClamped(MD_Threshold_MotionBlast, MD_Threshold_MotionBlastDefault, 0, 255));
    m_thresholdPixel = ValueReadClamped(MD_Threshold_Pixel, MD_Threshold_PixelDefault, 0, IntMax);
}

int TSV_MotionDetector::ValueRead(const QString &key, int defaultValue)
{
    if (!m_settings)
        return defaultValue;
    bool ok = false;
    // A missing or non-integer value gives the default.
    const int value = m_settings->ValuesGet().Value(m_keyPrefix + key).toInt(&ok);
    return ok ? value : defaultValue;
}

int TSV_MotionDetector::ValueReadClamped(const QString &key, int defaultValue, int low, int high)
{
    const int value = ValueRead(key, defaultValue);
    if (value >= low && value <= high)
        return value;
    // Example: -5 read for a range of 0 to 255 becomes 0, and 300 becomes 255.
    const int clamped = value < low ? low : high;
    qWarning("Motion detector setting %s of camera \"%s\" is %d, out of the range %d to %d; %d is used",
             qUtf8Printable(m_keyPrefix + key), qUtf8Printable(m_settings->Identifier()), value, low, high,
             clamped);
    return clamped;
}

void TSV_MotionDetector::ValueWrite(const QString &key, qint64 value)
{
    if (m_settings)
        m_settings->IntegerWrite(m_keyPrefix + key, value);
}

template <class T>
void TSV_MotionDetector::SettingSet(T &field, T value, const QString &key)
{
    std::lock_guard lock(Lock());
    field = value;
    ValueWrite(key, value);
}

void TSV_MotionDetector::FrameReceived(TDS_SampleGrabber *sender, const std::uint8_t *buffer, std::size_t length)
{
    BITMAPINFOHEADER header{};
    try {
        header = sender->VideoHeaderGet();
    } catch (const EDS_Error &) {
        // Not raw video: the empty header makes the frame incomparable.
    }
    FrameTake(header, buffer, length, sender);
}

void TSV_MotionDetector::OnFrame(const BITMAPINFOHEADER &header, const std::uint8_t *buffer, std::size_t length)
{
    FrameTake(header, buffer, length, nullptr);
}

void TSV_MotionDetector::FrameTake(const BITMAPINFOHEADER &header, const std::uint8_t *buffer, std::size_t length,
                                   const TDS_SampleGrabber *source)
{
    // A null or empty buffer leaves both the state and the kept frame untouched.
    if (!buffer || length == 0)
        return;
    std::lock_guard lock(Lock());
    if (!Enabled())
        return;
    // The grabber's reference is used only when it is this exact buffer, so the kept frame can be
    // held without copying its pixels.
    TDS_FrameRef frame = source ? source->DispatchFrameRef() : TDS_FrameRef();
    if (frame && (frame.Data() != buffer || frame.Size() != length))
        frame.Reset();
    // With no earlier frame, as after enabling, the frame is only kept for the next comparison.
    if (m_previous.HeaderGet()) {
        // The preview is a copy of this frame on which ComputeMotionLevel paints the changed
        // pixels.
        if (m_previewOn)
            m_preview.Assign(&header, buffer, length);
        // Method 0 compares with the previous frame's level; method 1 with a running average that
        // already includes the new level. Example: baseline 10, level 40 and threshold 20 give a
        // blast with method 0 (30 > 20), but with method 1 the baseline becomes 25 and 15 is no
        // blast.
        if (m_motionBlastMethod == 0)
            m_baseline = LevelGet();
        LevelSet(ComputeMotionLevel(header, buffer, length, frame ? frame.Number() : 0));
        const std::uint8_t level = LevelGet();
        if (m_motionBlastMethod == 1)
            m_baseline = m_baseline != 0 ? std::uint8_t((m_baseline + level) / 2) : level;
        m_frameChanged = level > m_thresholdFrame;
        // Once set, the blast stays pending until it is delivered or reset.
        if (!m_blastPending)
            m_blastPending = int(level) - int(m_baseline) > int(m_thresholdMotionBlast);
        if (m_frameChanged) {
            // A changed frame cancels a running countdown to the end of motion.
            if (m_unchangedTimer->ActiveGet())
                m_unchangedTimer->ActiveSet(false);
            if (!m_motion) {
                ++m_changedCount;
                // Motion begins only after m_thresholdChanged changed frames in a row, since an
                // unchanged frame resets the count.
                if (m_changedCount >= m_thresholdChanged)
                    MotionSet(true);
            }
        } else {
            m_changedCount = 0;
            if (m_motion) {
                // Arming an armed timer does nothing, so the countdown runs from the first
                // unchanged frame; with a zero due time motion ends at once.
                if (m_unchangedTimer->DueTimeGet() > 0)
                    m_unchangedTimer->ActiveSet(true);
                else
                    MotionSet(false);
            }
        }
    }
    if (frame) {
        // Only the header is kept in m_previous, with no pixels; the pixels stay in the grabber's
        // frame held by m_previousRef.
        m_previous.HeaderSet(&header);
        m_previous.SizeSet(0);
        m_previousRef = std::move(frame);
    } else {
        m_previousRef.Reset();
        m_previous.Assign(&header, buffer, length);
    }
}

const std::uint8_t *TSV_MotionDetector::PreviousPixels() const
{
    return m_previousRef ? m_previousRef.Data() : m_previous.PixelsGet();
}

std::size_t TSV_MotionDetector::PreviousSize() const
{
    return m_previousRef ? m_previousRef.Size() : m_previous.SizeGet();
}

void TSV_MotionDetector::StreamStopped()
{
    std::lock_guard lock(Lock());
    Reset();
    // The pixels of a held frame are copied into m_previous, so the detector no longer holds the
    // grabber's frame once the stream has stopped.
    if (!m_previousRef)
        return;
    const TSV_Bitmap::Header *header = m_previous.HeaderGet();
    m_previous.Assign(header ? &header->bmiHeader : nullptr, m_previousRef.Data(), m_previousRef.Size());
    m_previousRef.Reset();
}

std::uint8_t TSV_MotionDetector::ComputeMotionLevel(const BITMAPINFOHEADER &header, const std::uint8_t *buffer,
                                                    std::size_t length, std::uint64_t number)
{
    // Zero counts are left for frames that cannot be compared, and the level is then 0.
    m_changedPixels = 0;
    m_pixelTotal = 0;
    const TSV_Bitmap::Header *previous = m_previous.HeaderGet();
    // Both frames must be 24-bit with the same size and byte length; a width of 0 or less or a
    // zero height gives 0.
    if (header.biBitCount != 24 || previous->bmiHeader.biBitCount != 24
        || header.biWidth != previous->bmiHeader.biWidth || header.biHeight != previous->bmiHeader.biHeight
        || length != PreviousSize() || header.biWidth <= 0 || header.biHeight == 0)
        return 0;
    const int width = header.biWidth;
    const std::int64_t height = std::abs(std::int64_t(header.biHeight));
    // Rows are padded to a multiple of 4 bytes: width 5 gives 15 pixel bytes and a stride of 16.
    const std::size_t stride = ((std::size_t(width) * 24 + 31) / 32) * 4;
    if (height > std::numeric_limits<int>::max() || std::uint64_t(stride) * std::uint64_t(height) > length)
        return 0;
    const TFramePair frames{buffer, PreviousPixels(), m_previewOn ? m_preview.PixelsGet() : nullptr, width,
                            int(height), stride};
    // Bits 16 to 23 of the colour go to the first (blue) byte, and bits 0 to 7 to the third (red).
    const std::uint8_t colour[3] = {std::uint8_t(m_previewColor >> 16), std::uint8_t(m_previewColor >> 8),
                                    std::uint8_t(m_previewColor)};
    // A negative threshold counts every pixel.
    const std::int64_t above = std::max<std::int64_t>(std::int64_t(m_thresholdPixel) + 1, 0);
    const std::uint64_t previousNumber = m_previousRef ? m_previousRef.Number() : 0;
    // A count is shared only between frames with known numbers, and never while painting, since a
    // shared count would leave the preview unpainted.
    const bool shareable = number != 0 && previousNumber != 0 && !frames.preview;
    // The limit is capped at 1 << 20 to fit an int; any limit that large is unreachable for both
    // measures, so the cap does not change the count.
    const TSharedComparison key{number, previousNumber, m_pdm, int(std::min<std::int64_t>(above, 1 << 20)), 0};
    TSharedComparison &last = LastComparison;
    if (shareable && last.current == key.current && last.previous == key.previous
        && last.pdm == key.pdm && last.limit == key.limit) {
        m_changedPixels = last.changed;
    } else {
        // A limit no pixel can reach, or a pdm other than 0 or 1, leaves the count 0. Example with
        // threshold 30: Pdm 1 compares each channel difference with 31, Pdm 0 the squared distance
        // with 961.
        if (m_pdm == 1 && above <= 255)
            m_changedPixels = ChangedPixelsCount<1>(frames, int(above), colour);
        else if (m_pdm == 0 && above * above <= DistanceSquaredMax)
            m_changedPixels = ChangedPixelsCount<0>(frames, int(above * above), colour);
        if (shareable) {
            last = key;
            last.changed = m_changedPixels;
        }
    }
    // Width is positive and height non-zero, so the total is never 0. Example: 3072 changed pixels
    // of 640 by 480 give level 1.
    m_pixelTotal = std::uint32_t(std::uint64_t(width) * std::uint64_t(height));
    return std::uint8_t(std::uint64_t(m_changedPixels) * 100 / m_pixelTotal);
}

void TSV_MotionDetector::MotionSet(bool on)
{
    m_motion = on;
    // While calibrating, the motion state still changes, but no handler is told.
    if (!m_calibrating)
        m_thread->MotionChangedSignal();
}

void TSV_MotionDetector::UnchangedTimeout()
{
    std::lock_guard lock(Lock());
    // A tick left over from an earlier arming, or one that comes after the timer was disarmed, is
    // ignored.
    if (!m_unchangedTimer->Expired())
        return;
    m_unchangedTimer->ActiveSet(false);
    if (m_motion)
        MotionSet(false);
}

void TSV_MotionDetector::Reset()
{
    std::lock_guard lock(Lock());
    TSV_MotionDetectorBase::Reset();
    m_motion = false;
    m_frameChanged = false;
    m_blastPending = false;
    m_changedCount = 0;
    // Disarming makes a tick already on its way find Expired false.
    m_unchangedTimer->ActiveSet(false);
}

void TSV_MotionDetector::DoEnable(bool on)
{
    std::lock_guard lock(Lock());
    // The kept frames are dropped too, so a re-enabled detector never compares across the gap.
    Reset();
    m_preview.Assign(nullptr, nullptr, 0);
    m_previous.Assign(nullptr, nullptr, 0);
    m_previousRef.Reset();
    m_changedCount = 0;
    m_thread->PausedSet(!on);
}

// Settings

void TSV_MotionDetector::MotionBlastMethodSet(std::uint8_t value)
{
    SettingSet(m_motionBlastMethod, value, SV_Camera::MD_MotionBlast_Method);
}

void TSV_MotionDetector::PDMSet(std::uint8_t value)
{
    SettingSet(m_pdm, value, SV_Camera::MD_PDM);
}

void TSV_MotionDetector::PreviewColorSet(std::int32_t value)
{
    SettingSet(m_previewColor, value, SV_Camera::MD_Preview_Color);
}

void TSV_MotionDetector::ThresholdChangedSet(std::int32_t value)
{
    SettingSet(m_thresholdChanged, value, SV_Camera::MD_Threshold_Changed);
}

void TSV_MotionDetector::ThresholdFrameSet(std::int32_t value)
{
    SettingSet(m_thresholdFrame, value, SV_Camera::MD_Threshold_Frame);
}

void TSV_MotionDetector::ThresholdMotionBlastSet(std::uint8_t value)
{
    SettingSet(m_thresholdMotionBlast, value, SV_Camera::MD_Threshold_MotionBlast);
}

void TSV_MotionDetector::ThresholdPixelSet(std::int32_t value)
{
    SettingSet(m_thresholdPixel, value, SV_Camera::MD_Threshold_Pixel);
}

void TSV_MotionDetector::TimeUnchangedSet(std::int32_t milliseconds)
{
    std::lock_guard lock(Lock());
    // An unchanged value neither re-arms a running timer nor writes the settings.
    if (milliseconds == m_unchangedTimer->DueTimeGet())
        return;
    m_unchangedTimer->DueTimeSet(milliseconds);
    ValueWrite(SV_Camera::MD_Time_Unchanged, milliseconds);
}

void TSV_MotionDetector::PreviewSet(bool value)
{
    std::lock_guard lock(Lock());
    m_previewOn = value;
}

std::int32_t TSV_MotionDetector::TimeUnchangedGet()
{
    std::lock_guard lock(Lock());
    return std::int32_t(m_unchangedTimer->DueTimeGet());
}

void TSV_MotionDetector::BlastPendingSet(bool value)
{
    std::lock_guard lock(Lock());
    m_blastPending = value;
}

void TSV_MotionDetector::PreviewFrameGet(TSV_Bitmap &frame)
{
    std::lock_guard lock(Lock());
    const TSV_Bitmap::Header *header = m_preview.HeaderGet();
    frame.Assign(header ? &header->bmiHeader : nullptr, m_preview.PixelsGet(), m_preview.SizeGet());
}

// Calibration

void TSV_MotionDetector::CalibrationStart()
{
    std::lock_guard lock(Lock());
    // A second start is ignored, so the saved state stays the one from before calibration.
    if (m_calibrationRunning)
        return;
    m_savedEnabled = Enabled();
    m_savedCalibrating = m_calibrating;
    Reset();
    CalibratingSet(true);
    // Calibration runs enabled, with motion changes kept from the handlers by m_calibrating.
    EnabledSet(true);
    m_calibrationRunning = true;
}

void TSV_MotionDetector::CalibrationStop()
{
    std::lock_guard lock(Lock());
    if (!m_calibrationRunning)
        return;
    m_calibrationRunning = false;
    Reset();
    CalibratingSet(m_savedCalibrating);
    // The enabled and calibrating states from before the start are restored.
    EnabledSet(m_savedEnabled);
}

void TSV_MotionDetector::CalibratingSet(bool value)
{
    std::lock_guard lock(Lock());
    if (value == m_calibrating)
        return;
    // The handler is called only on a real change, while the lock is held.
    m_calibrating = value;
    if (m_onCalibratingChanged)
        m_onCalibratingChanged(this);
}

void TSV_MotionDetector::CalibratingChangedHandlerSet(TCalibratingChangedEvent handler)
{
    std::lock_guard lock(Lock());
    m_onCalibratingChanged = std::move(handler);
}

void TSV_MotionDetector::MotionChangedHandlerSet(TSV_MotionDetectorThread::TMotionChangedEvent handler)
{
    m_thread->MotionChangedHandlerSet(std::move(handler));
}

void TSV_MotionDetector::MotionBlastHandlerSet(TSV_MotionDetectorThread::TMotionBlastEvent handler)
{
    m_thread->MotionBlastHandlerSet(std::move(handler));
}

// TSV_MotionDetector_EA

TSV_MotionDetector_EA::TSV_MotionDetector_EA(TDS_SampleGrabber *grabber, TSV_CameraSettings *settings,
                                             ISV_MotionClock *clock)
    : TSV_MotionDetector(grabber, settings, clock, SV_Camera::EA_Prefix, TDS_GrabberSlot::EmailAlertDetector)
{
    // The base constructor's Load read the unchanged time from the settings; it is replaced by the
    // fixed one, which is also written back when it differs.
    TimeUnchangedSet(SV_Camera::EA_MD_Time_UnchangedFixed);
}

void TSV_MotionDetector_EA::DefaultsLoad()
{
    TSV_MotionDetector::DefaultsLoad();
    // The fixed time is applied again after the base version loads its own default.
    TimeUnchangedSet(SV_Camera::EA_MD_Time_UnchangedFixed);
}

void TSV_MotionDetector_EA::Load()
{
    TSV_MotionDetector::Load();
    // The same holds after a reload from the settings.
    TimeUnchangedSet(SV_Camera::EA_MD_Time_UnchangedFixed);
}
