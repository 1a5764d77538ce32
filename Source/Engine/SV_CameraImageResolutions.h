#pragma once

// A USB camera's resolutions: the sorted sizes of its stream formats, the frame durations it offers
// at each, and the bandwidth list of every pair. Filled once when the camera is made and read on
// the main thread; owned by the camera. Durations come from the device: those of 0 or less are
// left out.

#include "Source/Engine/SV_CameraBandwidthList.h"
#include "Source/Engine/SV_CameraComponent.h"
#include "Source/Engine/SV_CameraResolution.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TSV_CameraStreamFormats;

// One resolution as offered to the user.
struct TSV_ResolutionItem
{
    QString text;
    TSV_Resolution resolution;
};

class TSV_CameraImageResolutions : public TSV_CameraComponent
{
public:
    // The frame durations the device offers at a size for the format of a capability index; the
    // list is left as it was when it offers none.
    using TFrameRateListGetter =
        std::function<void(int width, int height, int index, std::vector<REFERENCE_TIME> &list)>;

    explicit TSV_CameraImageResolutions(TSV_Camera &camera);
    ~TSV_CameraImageResolutions() override;

    // Reads the durations of every format from the camera.
    void Fill(TSV_CameraStreamFormats &formats);
    // One resolution per format, with the durations the getter gives (a format it gives none for,
    // or whose device cannot be asked, takes its capability's minimum and maximum interval) and a
    // bandwidth entry for each at the format's image size. Warns "Failed to get Resolutions for
    // camera <name>" with the capabilities listed when there is none, and "Failed to get
    // BandwidthList for camera <name>" when no pair has a bandwidth.
    void Fill(TSV_CameraStreamFormats &formats, const TFrameRateListGetter &frameRates);

    int CountGet() const { return int(m_resolutions.size()); }
    // Ascending by width, then height.
    TSV_Resolution ItemGet(int index) const { return m_resolutions.at(size_t(index)); }
    // The durations of the format at that index of the stream formats.
    const std::vector<REFERENCE_TIME> &FrameRateListGet(int formatIndex) const
    {
        return m_frameRates.at(size_t(formatIndex));
    }
    TSV_CameraBandwidthList &BandwidthListGet() { return *m_bandwidthList; }

    // The index in the sorted resolutions; -1 when absent, or with must the exception
    // "TSV_CameraImageResolutions.ResolutionIndexGet: Resolution not found".
    int ResolutionIndexGet(TSV_Resolution resolution, bool must) const;
    bool IsSupported(TSV_Resolution resolution) const { return ResolutionIndexGet(resolution, false) != -1; }
    // Replaces the list's content with the resolutions 320 or more wide, in order, as "w x h" with
    // " (default)" after 320 x 240.
    void ResolutionsList(std::vector<TSV_ResolutionItem> &list) const;

private:
    std::unique_ptr<TSV_CameraBandwidthList> m_bandwidthList;
    std::vector<std::vector<REFERENCE_TIME>> m_frameRates;
    std::vector<TSV_Resolution> m_resolutions;
};
