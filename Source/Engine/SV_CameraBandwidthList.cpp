#include "Source/Engine/SV_CameraBandwidthList.h"

#include "Source/Engine/SV_Camera.h"

#include <algorithm>

std::int64_t TSV_CameraBandwidthList::BandwidthOf(REFERENCE_TIME frameDuration, std::int64_t imageSize)
{
    return DS_DivRound(DS_UnitsPerSecond, frameDuration) * imageSize;
}

void TSV_CameraBandwidthList::Add(TSV_Resolution resolution, REFERENCE_TIME frameDuration, std::int64_t imageSize)
{
    m_entries.push_back({resolution, frameDuration, BandwidthOf(frameDuration, imageSize)});
}

void TSV_CameraBandwidthList::Sort()
{
    std::stable_sort(m_entries.begin(), m_entries.end(), [](const TSV_BandwidthEntry &a, const TSV_BandwidthEntry &b) {
        return a.bandwidth < b.bandwidth;
    });
}

const TSV_BandwidthEntry *TSV_CameraBandwidthList::Find(const TSV_BandwidthQuery &query, bool sameResolution,
                                                        bool checkInterval, std::int64_t limit) const
{
    for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry) {
        if (entry->bandwidth <= limit && (!checkInterval || entry->frameDuration >= query.captureInterval)
            && (!sameResolution || entry->resolution == query.resolution))
            return &*entry;
    }
    return nullptr;
}

const TSV_BandwidthEntry *TSV_CameraBandwidthList::FindBest(const TSV_BandwidthQuery &query, std::int64_t limit) const
{
    const bool changing = query.resolutionChanging;
    const bool orders[][2] = {{true, true}, {changing, !changing}, {!changing, changing}, {false, false}};
    for (const auto &order : orders)
        if (const TSV_BandwidthEntry *entry = Find(query, order[0], order[1], limit))
            return entry;
    return nullptr;
}

const TSV_BandwidthEntry *TSV_CameraBandwidthList::FindBest(std::int64_t limit) const
{
    return FindBest(CameraGet().BandwidthQueryGet(), limit);
}
