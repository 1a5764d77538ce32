/*
 * Lets a pad carry its stream configuration by storing an IDS_StreamConfig pointer as GObject data
 * on it, under one quark. The capability list, input stream and stream pin wrappers look that
 * configuration up each time they need it; the capability list reads it once and keeps the result
 * until Unbind. The Smart Tee builds a bin of a tee and two queues, and a pad probe on the preview
 * queue drops buffers to cap its frame rate.
 */
#include "Components/DirectShow/DS_StreamConfig.h"

#include "Components/DirectShow/DS_FrameRateGate.h"

#include <gst/gst.h>

#include <cstdint>

namespace {

GQuark StreamConfigQuark()
{
    // Made once, so attach and query always use the same key.
    static const GQuark quark = g_quark_from_static_string("kivo-stream-config");
    return quark;
}

void GhostPadAdd(GstElement *bin, GstElement *element, const char *padName, const char *ghostName)
{
    // The pad reference taken here is only needed to build the ghost pad and is released right
    // after.
    GstPad *target = gst_element_get_static_pad(element, padName);
    gst_element_add_pad(bin, gst_ghost_pad_new(ghostName, target));
    gst_object_unref(target);
}

// tee ! queue (capture) and tee ! queue (preview, leaky, one buffer), with the ghost pads "sink",
// "capture" and "preview" in this order.
GstPadProbeReturn PreviewRateProbe(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    // The gate belongs to the probe and is freed by PreviewRateGateFree when the probe goes away.
    // A buffer without a valid PTS reaches the gate as -1.
    auto &gate = *static_cast<TDS_FrameRateGate *>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
        GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        const GstClockTime stamp = GST_BUFFER_PTS(buffer);
        return gate.Pass(GST_CLOCK_TIME_IS_VALID(stamp) ? std::int64_t(stamp) : -1) ? GST_PAD_PROBE_OK
                                                                                    : GST_PAD_PROBE_DROP;
    }
    // Stream start and flush stop reset the gate, so a new or flushed stream is not timed against
    // the stamps before it; every event passes on.
    if (GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
        event && (GST_EVENT_TYPE(event) == GST_EVENT_STREAM_START || GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP))
        gate.Reset();
    return GST_PAD_PROBE_OK;
}

void PreviewRateGateFree(gpointer data)
{
    delete static_cast<TDS_FrameRateGate *>(data);
}

GstElement *SmartTeeBinMake()
{
    // The bin is sunk so this function owns it; if any step throws, the unref in the handler frees
    // it together with the elements already added.
    GstElement *bin = GST_ELEMENT(gst_object_ref_sink(gst_bin_new(nullptr)));
    try {
        GstElement *tee = ElementMake(QStringLiteral("tee"));
        gst_bin_add(GST_BIN(bin), tee);
        // The bin holds the element from here, so the reference ElementMake returned is dropped.
        gst_object_unref(tee);
        GstElement *capture = ElementMake(QStringLiteral("queue"));
        gst_bin_add(GST_BIN(bin), capture);
        gst_object_unref(capture);
        GstElement *preview = ElementMake(QStringLiteral("queue"));
        gst_bin_add(GST_BIN(bin), preview);
        gst_object_unref(preview);

        // Keeps the tee pushing while one of its outputs is unlinked, for example a preview nobody
        // connected.
        g_object_set(tee, "allow-not-linked", TRUE, nullptr);
        // Leaky downstream: the newest buffer replaces the one waiting.
        g_object_set(preview, "leaky", 2, "max-size-buffers", 1u, "max-size-bytes", 0u, "max-size-time",
                     guint64(0), nullptr);
        // A failed link raises through CheckResult, and the catch below frees the half-built bin.
        if (!gst_element_link(tee, capture) || !gst_element_link(tee, preview))
            CheckResult(VFW_E_CANNOT_CONNECT);
        // The preview never takes more frames than a pane paints.
        GstPad *previewInput = gst_element_get_static_pad(preview, "sink");
        // The gate's first argument is the shortest gap between preview frames: GST_SECOND / 15 is
        // 66666666 ns. Downstream events are probed too, so the gate sees stream start and flush
        // stop.
        gst_pad_add_probe(previewInput, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                          PreviewRateProbe,
                          new TDS_FrameRateGate(GST_SECOND / DS_PreviewFramesPerSecondMax, 2 * GST_MSECOND),
                          PreviewRateGateFree);
        gst_object_unref(previewInput);
        // The order matters: PreviewPinGet takes output index 1 as the preview, so "capture" must
        // be added before "preview".
        GhostPadAdd(bin, tee, "sink", "sink");
        GhostPadAdd(bin, capture, "src", "capture");
        GhostPadAdd(bin, preview, "src", "preview");
    } catch (...) {
        gst_object_unref(bin);
        throw;
    }
    return bin;
}

} // namespace

void StreamConfigAttach(GstPad *pad, IDS_StreamConfig *config)
{
    // A null config clears the attachment; the pad never owns the pointer.
    g_object_set_qdata(G_OBJECT(pad), StreamConfigQuark(), config);
}

IDS_StreamConfig &StreamConfigQuery(GstObject *pad)
{
    auto *config = static_cast<IDS_StreamConfig *>(g_object_get_qdata(G_OBJECT(pad), StreamConfigQuark()));
    // A pad with nothing attached raises here instead of returning null.
    if (!config)
        InterfaceNotSupportedRaise();
    return *config;
}

TDS_StreamCapability::TDS_StreamCapability(int index, const TDS_MediaType &mediaType,
                                           const VIDEO_STREAM_CONFIG_CAPS &caps)
    : m_index(index), m_mediaType(mediaType), m_caps(caps)
{
}

QString TDS_StreamCapability::DescriptionGet() const
{
    const VIDEO_STREAM_CONFIG_CAPS &c = m_caps;
    // Both frame intervals are cast to long long to match %lld; every field ends with CR LF, and
    // one more CR LF closes the block.
    return QString::asprintf(
        "MediaType: %s\r\nVideoStandard: %d\r\nInputSize: (%d, %d)\r\nMinCroppingSize: (%d, %d)\r\n"
        "MaxCroppingSize: (%d, %d)\r\nCropGranularityX: %d\r\nCropGranularityY: %d\r\nCropAlignX: %d\r\n"
        "CropAlignY: %d\r\nMinOutputSize: (%d, %d)\r\nMaxOutputSize: (%d, %d)\r\nOutputGranularityX: %d\r\n"
        "OutputGranularityY: %d\r\nStretchTapsX: %d\r\nStretchTapsY: %d\r\nShrinkTapsX: %d\r\n"
        "ShrinkTapsY: %d\r\nMinFrameInterval: %lld\r\nMaxFrameInterval: %lld\r\nMinBitsPerSecond: %d\r\n"
        "MaxBitsPerSecond: %d\r\n\r\n",
        qUtf8Printable(m_mediaType.DescriptionGet()), int(c.VideoStandard & 0x7F), c.InputSize.cx,
        c.InputSize.cy, c.MinCroppingSize.cx, c.MinCroppingSize.cy, c.MaxCroppingSize.cx, c.MaxCroppingSize.cy,
        c.CropGranularityX, c.CropGranularityY, c.CropAlignX, c.CropAlignY, c.MinOutputSize.cx,
        c.MinOutputSize.cy, c.MaxOutputSize.cx, c.MaxOutputSize.cy, c.OutputGranularityX, c.OutputGranularityY,
        c.StretchTapsX, c.StretchTapsY, c.ShrinkTapsX, c.ShrinkTapsY, static_cast<long long>(c.MinFrameInterval),
        static_cast<long long>(c.MaxFrameInterval), c.MinBitsPerSecond, c.MaxBitsPerSecond);
}

int TDS_StreamCapabilities::CountGet()
{
    return int(List().size());
}

TDS_StreamCapability *TDS_StreamCapabilities::ItemGet(int index)
{
    const auto &items = List();
    if (index < 0 || index >= int(items.size()))
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return items[size_t(index)].get();
}

void TDS_StreamCapabilities::Select(const QUuid *majorType, const QUuid *subType, const QUuid *formatType,
                                    std::vector<TDS_StreamCapability *> *target)
{
    if (!target)
        return;
    for (const auto &item : List()) {
        const TDS_MediaType &type = item->MediaType();
        // A null GUID pointer matches anything, so three nulls select every capability.
        if ((!majorType || type.MajorTypeGet() == *majorType) && (!subType || type.SubTypeGet() == *subType)
            && (!formatType || type.FormatTypeGet() == *formatType))
            target->push_back(item.get());
    }
}

QString TDS_StreamCapabilities::DescriptionGet()
{
    QString description;
    for (const auto &item : List())
        description += item->DescriptionGet();
    return description;
}

void TDS_StreamCapabilities::Unbind()
{
    // Drops the cache, so the next use reads the configuration again.
    m_items.clear();
    m_listed = false;
    TDS_BindObject::Unbind();
}

const std::vector<std::unique_ptr<TDS_StreamCapability>> &TDS_StreamCapabilities::List()
{
    // The cache stays in use even when it is empty.
    if (m_listed)
        return m_items;
    IDS_StreamConfig &config = StreamConfigQuery(InterfaceGet());
    int count = 0;
    int size = 0;
    config.NumberOfCapabilitiesGet(count, size);
    std::vector<std::unique_ptr<TDS_StreamCapability>> items;
    // A record larger than ours cannot be read into it.
    if (size <= int(sizeof(VIDEO_STREAM_CONFIG_CAPS))) {
        for (int index = 0; index < count; ++index) {
            TDS_MediaType type;
            // Zeroed, so any field the configuration leaves unset reads as 0.
            VIDEO_STREAM_CONFIG_CAPS caps{};
            config.StreamCapsGet(index, type, caps);
            items.push_back(std::make_unique<TDS_StreamCapability>(index, type, caps));
        }
    }
    // Stored only after every record is read, so if StreamCapsGet throws, m_listed stays false and
    // the next call tries again.
    m_items = std::move(items);
    m_listed = true;
    return m_items;
}

TDS_MediaType &TDS_InputStream::FormatGet()
{
    // Every call reads the format again; the copy is kept in the member so a reference to it can
    // be returned.
    m_format = StreamConfigQuery(InterfaceGet()).FormatGet();
    return m_format;
}

void TDS_InputStream::FormatSet(const TDS_MediaType *mediaType)
{
    if (mediaType)
        StreamConfigQuery(InterfaceGet()).FormatSet(*mediaType);
}

TDS_StreamCapabilities &TDS_InputStream::CapabilitiesGet()
{
    // Bound on first use to the same pad this stream is bound to.
    if (!m_capabilities.IsBound())
        m_capabilities.InterfaceSet(InterfaceGet());
    return m_capabilities;
}

void TDS_InputStream::Unbind()
{
    // Clears the held format and unbinds the capabilities before the base class unbinds.
    m_format.Clear();
    m_capabilities.InterfaceSet(nullptr);
    TDS_BindObject::Unbind();
}

TDS_InputStream &TDS_StreamPin::StreamConfigGet()
{
    if (!m_stream.IsBound())
        m_stream.InterfaceSet(GST_OBJECT(PadGet()));
    return m_stream;
}

void TDS_StreamPin::Unbind()
{
    m_stream.InterfaceSet(nullptr);
    TDS_Pin::Unbind();
}

TDS_SmartTee::TDS_SmartTee() : TDS_TransformFilter(QString())
{
    // The filter is bound to the bin first, then this reference is dropped.
    GstElement *bin = SmartTeeBinMake();
    InterfaceSet(GST_OBJECT(bin));
    gst_object_unref(bin);
    NameSet(QStringLiteral("Smart Tee"));
}

TDS_StreamPin *TDS_SmartTee::PreviewPinGet()
{
    if (!m_previewPin.IsBound()) {
        TDS_PinList &outputs = Pins().Outputs();
        // Nothing is bound or cached in this case, so a later call looks at the outputs again.
        if (outputs.Count() < 2)
            return nullptr;
        // The second output is the preview, because of the order the ghost pads were added in.
        m_previewPin.InterfaceSet(GST_OBJECT(outputs.Items(1)->PadGet()));
    }
    return &m_previewPin;
}

void TDS_SmartTee::Unbind()
{
    // The preview pin is unbound before the filter it belongs to.
    m_previewPin.InterfaceSet(nullptr);
    TDS_TransformFilter::Unbind();
}
