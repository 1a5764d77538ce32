#include "Source/Engine/SV_CameraCaptureFrameSkipper.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Engine/SV_Camera.h"

#include <limits>
#include <mutex>

namespace {

constexpr int Done = std::numeric_limits<int>::max();

// A frame's handler runs before the grabber keeps it as its last frame: the skipper passes at the
// frame after the first one it lets through, when that one is the last frame.
bool Counted(std::int64_t counted, int skip)
{
    return counted >= std::int64_t(skip) + 2;
}

} // namespace

TSV_CameraCaptureFrameSkipper::TSV_CameraCaptureFrameSkipper(TSV_Camera &camera, TDS_SampleGrabber &grabber)
    : TSV_CameraComponent(camera), m_grabber(grabber)
{
}

TSV_CameraCaptureFrameSkipper::~TSV_CameraCaptureFrameSkipper()
{
    Stop();
}

void TSV_CameraCaptureFrameSkipper::Load()
{
    bool number = false;
    const int count = CameraGet().CameraSettingsGet().ValuesGet().Value(SV_Camera::SkipFramesCount).toInt(&number);
    SkipFramesCountSet(number ? count : SV_Camera::SkipFramesCountDefault);
}

void TSV_CameraCaptureFrameSkipper::SkipFramesCountSet(int count)
{
    std::lock_guard lock(*this);
    if (count == m_skipFramesCount.load())
        return;
    m_skipFramesCount.store(count);
    CameraGet().CameraSettingsGet().IntegerWrite(SV_Camera::SkipFramesCount, count);
}

void TSV_CameraCaptureFrameSkipper::Start()
{
    if (m_skipFramesCount.load() <= 0)
        return;
    m_counted.store(0);
    m_grabber.BufferHandlerSet(TDS_GrabberSlot::FrameSkipper, [this](TDS_SampleGrabber *, const std::uint8_t *,
                                                                      std::size_t, double) { FrameReceived(); });
}

void TSV_CameraCaptureFrameSkipper::Stop()
{
    m_grabber.BufferHandlerSet(TDS_GrabberSlot::FrameSkipper, {});
}

bool TSV_CameraCaptureFrameSkipper::Passed() const
{
    const int skip = m_skipFramesCount.load();
    return skip <= 0 || Counted(m_counted.load(), skip);
}

void TSV_CameraCaptureFrameSkipper::FrameReceived()
{
    const int counted = m_counted.load();
    if (counted == Done)
        return;
    if (Counted(std::int64_t(counted) + 1, m_skipFramesCount.load())) {
        m_counted.store(Done);
        // From inside its own handler this does not wait.
        m_grabber.BufferHandlerSet(TDS_GrabberSlot::FrameSkipper, {});
        return;
    }
    m_counted.store(counted + 1);
}
