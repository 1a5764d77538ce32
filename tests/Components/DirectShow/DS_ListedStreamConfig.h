#pragma once

#include "Components/DirectShow/DS_StreamConfig.h"
#include "tests/Components/DirectShow/DS_TestSupport.h"

#include <utility>
#include <vector>

// A pad's stream configuration that answers from a list and records the formats it is given.
class ListedStreamConfig : public IDS_StreamConfig
{
public:
    void NumberOfCapabilitiesGet(int &count, int &size) override
    {
        count = int(capabilities.size());
        size = recordSize;
    }
    void StreamCapsGet(int index, TDS_MediaType &mediaType, VIDEO_STREAM_CONFIG_CAPS &caps) override
    {
        mediaType = capabilities.at(size_t(index)).first;
        caps = capabilities.at(size_t(index)).second;
    }
    TDS_MediaType FormatGet() override { return format; }
    void FormatSet(const TDS_MediaType &mediaType) override
    {
        format = mediaType;
        ++formatsSet;
    }

    std::vector<std::pair<TDS_MediaType, VIDEO_STREAM_CONFIG_CAPS>> capabilities;
    int recordSize = int(sizeof(VIDEO_STREAM_CONFIG_CAPS));
    TDS_MediaType format;
    int formatsSet = 0;
};

// A free pad carrying a configuration for as long as the fixture lives.
class ConfiguredPad
{
public:
    explicit ConfiguredPad(IDS_StreamConfig *config)
    {
        GstTestInit();
        pad = GST_PAD(gst_object_ref_sink(gst_pad_new("capture", GST_PAD_SRC)));
        StreamConfigAttach(pad, config);
    }
    ~ConfiguredPad()
    {
        StreamConfigAttach(pad, nullptr);
        gst_object_unref(pad);
    }
    ConfiguredPad(const ConfiguredPad &) = delete;
    ConfiguredPad &operator=(const ConfiguredPad &) = delete;

    GstPad *pad;
};
