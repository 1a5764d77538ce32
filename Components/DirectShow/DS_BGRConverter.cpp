/*
 * Converts mapped raw video frames of several YUV and BGR layouts into packed 24-bit BGR with
 * libyuv, and wraps that conversion in a GStreamer video filter element. BGRFrameConvert checks
 * the output frame, then picks a path by input format: packed 4:2:2 goes strip by strip through
 * planar scratch memory, planar and semi-planar formats go straight through libyuv's matrix
 * converters, 32-bit BGR loses its fourth byte, and BGR is copied row by row. The element strips
 * format and colour fields when transforming caps, puts a pool from FramePoolNew sharing the
 * instance's counter into the allocation query, and converts each frame on the streaming thread
 * with its own strip buffer.
 */
#include "Components/DirectShow/DS_BGRConverter.h"

#include "Components/DirectShow/DS_Base.h"
#include "Components/DirectShow/DS_FramePool.h"

#include <gst/gst.h>
#include <gst/video/gstvideofilter.h>
#include <gst/video/video.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/planar_functions.h>

#include <algorithm>
#include <cstring>

namespace {

// The formats of the sink template; each one has its own case in BGRFrameConvert's switch, so
// anything negotiated here can be converted.
#define DS_BGR_INPUT_FORMATS "{ YUY2, UYVY, I420, YV12, NV12, NV21, BGRx, BGRA, BGR }"

// Rows converted at a time through the strip of packed-to-planar steps.
constexpr int StripRows = 16;

// Picks libyuv constants from the caps' colorimetry: a BT.709 matrix gives the 709 sets, and every
// other matrix, unknown included, falls back to BT.601. Full range picks F709 or JPEG, any other
// range H709 or I601; limited-range BT.709 caps, for example, give kYuvH709Constants.
const libyuv::YuvConstants *MatrixOf(const GstVideoInfo &info)
{
    const bool full = info.colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255;
    if (info.colorimetry.matrix == GST_VIDEO_COLOR_MATRIX_BT709)
        return full ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants;
    return full ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
}

const std::uint8_t *Plane(const GstVideoFrame &frame, int plane)
{
    return static_cast<const std::uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, plane));
}

int Stride(const GstVideoFrame &frame, int plane)
{
    return GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane);
}

// 4:2:2 packed rows, a strip at a time through planar 4:2:2 (the matrix path of libyuv).
bool PackedConvert(const GstVideoFrame &input, std::uint8_t *bgr, int bgrStride, int width, int height,
                   bool uyvy, std::vector<std::uint8_t> &strip)
{
    // Rounds up so that an odd width keeps the chroma of its last pixel: a width of 641 gives 321.
    const int chromaWidth = (width + 1) / 2;
    const std::size_t lumaBytes = std::size_t(width) * StripRows;
    const std::size_t chromaBytes = std::size_t(chromaWidth) * StripRows;
    // Scratch for one strip of Y plus U and V. At a width of 640 that is 10240 + 2 × 5120 = 20480
    // bytes; it only grows, so later frames of the same size reuse it.
    if (strip.size() < lumaBytes + 2 * chromaBytes)
        strip.resize(lumaBytes + 2 * chromaBytes);
    std::uint8_t *y = strip.data();
    std::uint8_t *u = y + lumaBytes;
    std::uint8_t *v = u + chromaBytes;
    const libyuv::YuvConstants *matrix = MatrixOf(input.info);
    for (int top = 0; top < height; top += StripRows) {
        // The last strip may be shorter: a height of 490 gives 30 strips of 16 rows, then one of
        // 10 rows.
        const int rows = std::min(StripRows, height - top);
        // Strips are offset by the input's stride, not by width × 2, so padded rows are read
        // correctly.
        const std::uint8_t *source = Plane(input, 0) + std::size_t(top) * std::size_t(Stride(input, 0));
        const int split = uyvy ? libyuv::UYVYToI422(source, Stride(input, 0), y, width, u, chromaWidth, v,
                                                    chromaWidth, width, rows)
                               : libyuv::YUY2ToI422(source, Stride(input, 0), y, width, u, chromaWidth, v,
                                                    chromaWidth, width, rows);
        // libyuv's RGB24 is stored as B, G, R in memory, which matches GStreamer's BGR. A nonzero
        // return from either call ends the frame with false, and rows already written stay in the
        // output.
        if (split != 0
            || libyuv::I422ToRGB24Matrix(y, width, u, chromaWidth, v, chromaWidth,
                                         bgr + std::size_t(top) * std::size_t(bgrStride), bgrStride, matrix, width,
                                         rows)
                   != 0)
            return false;
    }
    return true;
}

} // namespace

bool BGRFrameConvert(const GstVideoFrame &input, GstVideoFrame &output, std::vector<std::uint8_t> &strip)
{
    const int width = GST_VIDEO_FRAME_WIDTH(&input);
    const int height = GST_VIDEO_FRAME_HEIGHT(&input);
    // The output must already be mapped as BGR of the input's size. Empty or negative sizes are
    // refused here, before any libyuv call.
    if (GST_VIDEO_FRAME_FORMAT(&output) != GST_VIDEO_FORMAT_BGR || GST_VIDEO_FRAME_WIDTH(&output) != width
        || GST_VIDEO_FRAME_HEIGHT(&output) != height || width <= 0 || height <= 0)
        return false;
    auto *bgr = static_cast<std::uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&output, 0));
    const int bgrStride = Stride(output, 0);
    switch (GST_VIDEO_FRAME_FORMAT(&input)) {
    case GST_VIDEO_FORMAT_YUY2:
        return PackedConvert(input, bgr, bgrStride, width, height, false, strip);
    case GST_VIDEO_FORMAT_UYVY:
        return PackedConvert(input, bgr, bgrStride, width, height, true, strip);
    case GST_VIDEO_FORMAT_I420:
    case GST_VIDEO_FORMAT_YV12: {
        // YV12 is I420 with the chroma planes swapped; GstVideoInfo names them U and V alike.
        const int u = GST_VIDEO_FORMAT_INFO_PLANE(input.info.finfo, 1);
        const int v = GST_VIDEO_FORMAT_INFO_PLANE(input.info.finfo, 2);
        // The two chroma planes are half width and half height; the plane indices found above make
        // one call serve both I420 and YV12.
        return libyuv::I420ToRGB24Matrix(Plane(input, 0), Stride(input, 0), Plane(input, u), Stride(input, u),
                                         Plane(input, v), Stride(input, v), bgr, bgrStride, MatrixOf(input.info),
                                         width, height)
            == 0;
    }
    case GST_VIDEO_FORMAT_NV12:
        return libyuv::NV12ToRGB24Matrix(Plane(input, 0), Stride(input, 0), Plane(input, 1), Stride(input, 1), bgr,
                                         bgrStride, MatrixOf(input.info), width, height)
            == 0;
    // NV21 has the same layout as NV12 but interleaves V before U, so only the libyuv entry point
    // differs.
    case GST_VIDEO_FORMAT_NV21:
        return libyuv::NV21ToRGB24Matrix(Plane(input, 0), Stride(input, 0), Plane(input, 1), Stride(input, 1), bgr,
                                         bgrStride, MatrixOf(input.info), width, height)
            == 0;
    case GST_VIDEO_FORMAT_BGRx:
    case GST_VIDEO_FORMAT_BGRA:
        // libyuv's ARGB is B, G, R, A in memory; the call drops the fourth byte, whether it is
        // padding (BGRx) or alpha (BGRA).
        return libyuv::ARGBToRGB24(Plane(input, 0), Stride(input, 0), bgr, bgrStride, width, height) == 0;
    case GST_VIDEO_FORMAT_BGR:
        // Copies width × 3 bytes per row rather than whole strides, because the two frames'
        // strides may differ and any padding is left alone.
        for (int row = 0; row < height; ++row)
            std::memcpy(bgr + std::size_t(row) * std::size_t(bgrStride),
                        Plane(input, 0) + std::size_t(row) * std::size_t(Stride(input, 0)), std::size_t(width) * 3);
        return true;
    default:
        // Any other format fails; TransformFrame turns that into an element error.
        return false;
    }
}

// The element: a video filter whose instance keeps the strip for its streaming thread.
struct DSBGRConverter
{
    // Must stay the first member so that the GObject, GstBaseTransform and GstVideoFilter pointers
    // the callbacks receive can be cast to this struct.
    GstVideoFilter parent;
    // Held by pointer because GObject allocates the instance without running C++ constructors;
    // InstanceInit creates it and Finalize deletes it.
    std::vector<std::uint8_t> *strip;
    // The counter that DecideAllocation hands to each pool it makes; BGRConverterFramesMade reads
    // it.
    std::shared_ptr<TDS_FrameCounter> *framesMade;
};

struct DSBGRConverterClass
{
    GstVideoFilterClass parent;
};

namespace {

// Set in ClassInit; DecideAllocation and Finalize chain up through it.
GstVideoFilterClass *ParentClass = nullptr;

// Copies each caps structure, skipping one already covered by the result. Structures in system
// memory, or with no features, lose format, colorimetry and chroma-site, so any format can pair
// with the same size and rate; structures with other features stay whole.
GstCaps *FormatFreeCaps(GstCaps *caps)
{
    GstCaps *result = gst_caps_new_empty();
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        GstStructure *structure = gst_caps_get_structure(caps, i);
        GstCapsFeatures *features = gst_caps_get_features(caps, i);
        if (i > 0 && gst_caps_is_subset_structure_full(result, structure, features))
            continue;
        structure = gst_structure_copy(structure);
        if (!features || gst_caps_features_is_equal(features, GST_CAPS_FEATURES_MEMORY_SYSTEM_MEMORY))
            gst_structure_remove_fields(structure, "format", "colorimetry", "chroma-site", nullptr);
        gst_caps_append_structure_full(result, structure, features ? gst_caps_features_copy(features) : nullptr);
    }
    return result;
}

// Maps caps across the element. Sink caps of YUY2 640×480 at 30/1, for example, become BGR 640×480
// at 30/1 on the source side, and the reverse direction yields the nine input formats. An optional
// filter is applied last, keeping its order.
GstCaps *TransformCaps(GstBaseTransform *transform, GstPadDirection direction, GstCaps *caps, GstCaps *filter)
{
    GstCaps *any = FormatFreeCaps(caps);
    GstPad *other = direction == GST_PAD_SINK ? GST_BASE_TRANSFORM_SRC_PAD(transform)
                                              : GST_BASE_TRANSFORM_SINK_PAD(transform);
    GstCaps *templ = gst_pad_get_pad_template_caps(other);
    GstCaps *result = gst_caps_intersect_full(any, templ, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(templ);
    gst_caps_unref(any);
    if (filter) {
        GstCaps *filtered = gst_caps_intersect_full(filter, result, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(result);
        result = filtered;
    }
    return result;
}

// Fails the query when it carries no parseable caps. Our pool, sized for one BGR frame with at
// least 2 buffers and no maximum (0), replaces the first proposed pool or is added; the parent
// class then configures it.
gboolean DecideAllocation(GstBaseTransform *transform, GstQuery *query)
{
    GstCaps *caps = nullptr;
    gst_query_parse_allocation(query, &caps, nullptr);
    GstVideoInfo info;
    if (!caps || !gst_video_info_from_caps(&info, caps))
        return FALSE;
    // A pool of our own without an upper bound: buffers held downstream never stall the stream.
    GstBufferPool *pool = FramePoolNew(*reinterpret_cast<DSBGRConverter *>(transform)->framesMade);
    const guint size = guint(GST_VIDEO_INFO_SIZE(&info));
    if (gst_query_get_n_allocation_pools(query) > 0)
        gst_query_set_nth_allocation_pool(query, 0, pool, size, 2, 0);
    else
        gst_query_add_allocation_pool(query, pool, size, 2, 0);
    // The query holds its own reference to the pool.
    gst_object_unref(pool);
    return GST_BASE_TRANSFORM_CLASS(ParentClass)->decide_allocation(transform, query);
}

// GstVideoFilter hands over both frames already mapped; a failed conversion posts a stream-format
// error and returns GST_FLOW_ERROR, which stops the stream.
GstFlowReturn TransformFrame(GstVideoFilter *filter, GstVideoFrame *input, GstVideoFrame *output)
{
    auto *self = reinterpret_cast<DSBGRConverter *>(filter);
    if (!BGRFrameConvert(*input, *output, *self->strip)) {
        GST_ELEMENT_ERROR(filter, STREAM, FORMAT, (nullptr), ("the frame could not be converted to BGR"));
        return GST_FLOW_ERROR;
    }
    return GST_FLOW_OK;
}

void Finalize(GObject *object)
{
    // Frees the heap members that InstanceInit made, before the parent releases the instance.
    delete reinterpret_cast<DSBGRConverter *>(object)->strip;
    delete reinterpret_cast<DSBGRConverter *>(object)->framesMade;
    G_OBJECT_CLASS(ParentClass)->finalize(object);
}

void ClassInit(gpointer klass, gpointer)
{
    // The templates keep their own references to the caps, so they are released here. With
    // passthrough_on_same_caps off, BGR-to-BGR still goes through TransformFrame into a buffer
    // from our pool.
    ParentClass = static_cast<GstVideoFilterClass *>(g_type_class_peek_parent(klass));
    G_OBJECT_CLASS(klass)->finalize = Finalize;
    auto *elementClass = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(elementClass, "BGR converter", "Filter/Converter/Video",
                                          "Converts camera formats to 24-bit BGR", "Kivo");
    GstCaps *sink = gst_caps_from_string("video/x-raw, format = (string) " DS_BGR_INPUT_FORMATS
                                         ", width = (int) [ 1, max ], height = (int) [ 1, max ], "
                                         "framerate = (fraction) [ 0, max ]");
    GstCaps *source = gst_caps_from_string("video/x-raw, format = (string) BGR, width = (int) [ 1, max ], "
                                           "height = (int) [ 1, max ], framerate = (fraction) [ 0, max ]");
    gst_element_class_add_pad_template(elementClass, gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, sink));
    gst_element_class_add_pad_template(elementClass, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, source));
    gst_caps_unref(sink);
    gst_caps_unref(source);
    auto *transformClass = GST_BASE_TRANSFORM_CLASS(klass);
    transformClass->transform_caps = TransformCaps;
    transformClass->decide_allocation = DecideAllocation;
    transformClass->passthrough_on_same_caps = FALSE;
    GST_VIDEO_FILTER_CLASS(klass)->transform_frame = TransformFrame;
}

void InstanceInit(GTypeInstance *instance, gpointer)
{
    // Each instance gets its own strip and counter, so elements on separate streaming threads
    // share no scratch memory.
    reinterpret_cast<DSBGRConverter *>(instance)->strip = new std::vector<std::uint8_t>();
    reinterpret_cast<DSBGRConverter *>(instance)->framesMade =
        new std::shared_ptr<TDS_FrameCounter>(std::make_shared<TDS_FrameCounter>());
}

GType ConverterType()
{
    // A function-local static, so the GType is registered once even when first called from several
    // threads.
    static const GType type = g_type_register_static_simple(
        GST_TYPE_VIDEO_FILTER, "KivoBGRConverter", sizeof(DSBGRConverterClass), ClassInit, sizeof(DSBGRConverter),
        InstanceInit, GTypeFlags(0));
    return type;
}

} // namespace

GstElement *BGRConverterMake()
{
    // Registered once, so that the element has a factory like every other one.
    static const bool registered = gst_element_register(nullptr, "kivobgrconvert", GST_RANK_NONE, ConverterType());
    // A failed registration and a failed factory call both end in EDS_Error.
    GstElement *element = registered ? gst_element_factory_make("kivobgrconvert", nullptr) : nullptr;
    if (!element)
        throw EDS_Error(QStringLiteral("The BGR converter could not be made."));
    return element;
}

TDS_FramesMade BGRConverterFramesMade(GstElement *converter)
{
    // The type check returns an empty value for null or any other kind of element instead of
    // reading foreign memory.
    if (!converter || !G_TYPE_CHECK_INSTANCE_TYPE(converter, ConverterType()))
        return {};
    return (*reinterpret_cast<DSBGRConverter *>(converter)->framesMade)->Get();
}
