#pragma once

// Every (resolution, frame rate) pair a USB camera offers, with the bandwidth it needs, and the
// choice of the pair that fits a USB root hub's remaining bandwidth. Filled when the camera is made
// and asked when it connects, on the main thread; owned by the camera's resolutions.

#include "Components/DirectShow/DS_Time.h"
#include "Source/Engine/SV_CameraComponent.h"
#include "Source/Engine/SV_CameraResolution.h"

#include <cstdint>
#include <vector>

struct TSV_BandwidthEntry
{
    TSV_Resolution resolution = 0;
    REFERENCE_TIME frameDuration = 0; // 100-ns units
    std::int64_t bandwidth = 0;       // bytes per second
};

// What a search compares the entries with: the camera's current resolution, its capture interval
// (100-ns units) and whether the user is changing its resolution.
struct TSV_BandwidthQuery
{
    TSV_Resolution resolution = 0;
    REFERENCE_TIME captureInterval = 0;
    bool resolutionChanging = false;
};

class TSV_CameraBandwidthList : public TSV_CameraComponent
{
public:
    using TSV_CameraComponent::TSV_CameraComponent;

    // The frame rate (10,000,000 / duration, rounded) times the image size; the duration must be
    // above 0.
    static std::int64_t BandwidthOf(REFERENCE_TIME frameDuration, std::int64_t imageSize);

    // Appends a pair; the duration must be above 0.
    void Add(TSV_Resolution resolution, REFERENCE_TIME frameDuration, std::int64_t imageSize);
    // Ascending by bandwidth; pairs of equal bandwidth keep their order.
    void Sort();
    void Clear() { m_entries.clear(); }
    int CountGet() const { return int(m_entries.size()); }
    const TSV_BandwidthEntry &ItemGet(int index) const { return m_entries.at(size_t(index)); }

    // From the highest bandwidth down, the first pair within the limit whose frame duration is at
    // least the capture interval (when checkInterval) and whose resolution is the current one (when
    // sameResolution); null when none qualifies.
    const TSV_BandwidthEntry *Find(const TSV_BandwidthQuery &query, bool sameResolution, bool checkInterval,
                                   std::int64_t limit) const;
    // Find with (same resolution, check interval), then (same resolution = changing, check interval
    // = not changing), then (same resolution = not changing, check interval = changing), then
    // neither: while the user changes the resolution it is kept at the fastest rate that fits,
    // otherwise the rate is kept within the capture interval.
    const TSV_BandwidthEntry *FindBest(const TSV_BandwidthQuery &query, std::int64_t limit) const;
    // The same, asked with the camera's current state.
    const TSV_BandwidthEntry *FindBest(std::int64_t limit) const;

private:
    std::vector<TSV_BandwidthEntry> m_entries;
};
