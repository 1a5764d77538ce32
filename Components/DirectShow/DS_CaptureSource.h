#pragma once

// Capture devices as filters. A stream source runs its device in a source bin (device ! format !
// decoder ! BGR converter) behind its capture pin, whose stream configuration offers the device's
// formats; a video source finds that pin by category and reports the device's frame rates. Made
// by the device enumeration from a moniker and owned by it (a camera derives from TDS_Camera);
// used on the main thread. Also the device identity that matches a device with the USB device
// tree.

#include "Components/DirectShow/DS_Device.h"
#include "Components/DirectShow/DS_SourceBin.h"
#include "Components/DirectShow/DS_StreamConfig.h"

#include <QString>

#include <memory>
#include <vector>

// A capture device filter with its capture output as a stream pin.
class TDS_StreamSource : public TDS_Device
{
public:
    explicit TDS_StreamSource(const TMoniker &moniker);

    // The capture output, bound on first use to what CapturePinGet gives; null when it gives none.
    TDS_StreamPin *CapturePin();
    // Mean bytes per buffer at the device's output since its stream started.
    std::int64_t AverageFrameSizeGet();
    // The bin the device runs in; raises EDS_Error "Interface not supported" when the filter's
    // element was not made as one.
    TDS_SourceBin &SourceBinGet();

protected:
    // The first output pad.
    virtual GstPad *CapturePinGet();
    TDS_Pin *OutputPinGet() override;
    void Unbind() override;
    GstObject *InterfaceCreate() override;

private:
    std::unique_ptr<TDS_SourceBin> m_sourceBin;
    TDS_StreamPin m_capturePin;
};

// A video capture device filter.
class TDS_VideoSource : public TDS_StreamSource
{
public:
    using TDS_StreamSource::TDS_StreamSource;

    // The device's frame duration in 100-ns units: the mean gap of its last timestamps, else the
    // duration of the rate it negotiated; FrameDurationClamp of that, and 10,000,000 on any failure.
    REFERENCE_TIME FrameDurationGet();
    // The frame durations the device offers at the size for the format of the capability at that
    // index, in its order; the list is left as it was when the device offers none.
    void FrameRateListGet(int width, int height, int index, std::vector<REFERENCE_TIME> &list);

protected:
    // The first output of the capture category; raises EDS_Error "Capture Pin not found".
    GstPad *CapturePinGet() override;
};

// The camera device filter.
class TDS_Camera : public TDS_VideoSource
{
public:
    using TDS_VideoSource::TDS_VideoSource;
};

// The frame duration reported for a device: held within 333,333 (30 frames a second) and
// 10,000,000 (one a second); no rate (0 or less) gives 10,000,000.
REFERENCE_TIME FrameDurationClamp(REFERENCE_TIME duration);

// The device instance identifier of a device's display name. On Linux the display name already is
// it (the sysfs path of the device's USB interface), so it is returned unchanged.
QString DeviceInstanceIdGet(const QString &displayName);
