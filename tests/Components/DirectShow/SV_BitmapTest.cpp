/*
 * Tests of TSV_Bitmap, which holds a BITMAPINFOHEADER and a pixel buffer and gives a QImage of
 * them through HandleGet. FrameHeader builds uncompressed headers whose image size follows 4-byte
 * row padding. The cases cover a missing header or missing pixels, and rows read with the first
 * stored row on top. They also cover when the image is rebuilt, the limits on copying, refused
 * formats, resizing the buffer, and a frame pulled from the appsink of a running graph.
 */
#include "Components/DirectShow/SV_Bitmap.h"

#include "Components/DirectShow/DS_FilterGraph.h"
#include "tests/Components/DirectShow/DS_TestSupport.h"

#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

BITMAPINFOHEADER FrameHeader(int width, int height, std::uint16_t bitCount = 24,
                             std::uint32_t compression = BI_RGB)
{
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = bitCount;
    header.biCompression = compression;
    // Rows are rounded up to whole 32-bit words: width 3 at 24 bits is 72 bits, (72 + 31) / 32 = 3
    // words = 12 bytes, and times height 2 that gives 24.
    header.biSizeImage = std::uint32_t((width * bitCount + 31) / 32 * 4 * height);
    return header;
}

} // namespace

TEST(SV_Bitmap, NothingToShowWithoutHeaderOrPixels)
{
    const BITMAPINFOHEADER header = FrameHeader(4, 2);
    const std::vector<std::uint8_t> pixels(header.biSizeImage, 0x80);

    TSV_Bitmap empty;
    EXPECT_EQ(empty.HandleGet(), nullptr);
    // A bitmap with a buffer but no header has nothing to show.
    TSV_Bitmap headerless(pixels.size());
    EXPECT_EQ(headerless.HandleGet(), nullptr);

    TSV_Bitmap bitmap;
    bitmap.Assign(&header, pixels.data(), pixels.size());
    EXPECT_NE(bitmap.HandleGet(), nullptr);
    // Null pixels with size zero empty the buffer, and the image goes with them.
    bitmap.Assign(&header, nullptr, 0);
    EXPECT_EQ(bitmap.SizeGet(), 0u);
    EXPECT_EQ(bitmap.HandleGet(), nullptr);
    bitmap.Assign(nullptr, pixels.data(), pixels.size());
    EXPECT_EQ(bitmap.HeaderGet(), nullptr);
    EXPECT_EQ(bitmap.HandleGet(), nullptr);
}

TEST(SV_Bitmap, ImageShowsPaddedTopDownRows)
{
    // 3 pixels of 3 bytes: rows of 9 bytes padded to 12.
    const BITMAPINFOHEADER header = FrameHeader(3, 2);
    ASSERT_EQ(header.biSizeImage, 24u);
    std::vector<std::uint8_t> pixels(24, 0);
    pixels[0] = 0xFF;                       // first row, first pixel: blue
    // The second row starts at byte 12 and its third pixel at 12 + 6. That pixel's red byte, the
    // last of blue, green, red, is at 12 + 6 + 2.
    pixels[12 + 6 + 2] = 0xFF;              // second row, third pixel: red
    TSV_Bitmap bitmap;
    bitmap.Assign(&header, pixels.data(), pixels.size());
    const QImage *image = bitmap.HandleGet();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), QSize(3, 2));
    // The first stored row is image row 0 even though biHeight is positive.
    EXPECT_EQ(image->pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(image->pixel(2, 1), qRgb(255, 0, 0));
    EXPECT_EQ(image->pixel(1, 0), qRgb(0, 0, 0));
}

TEST(SV_Bitmap, ImageKeepsTheOldFrameUntilMadeAgain)
{
    const BITMAPINFOHEADER header = FrameHeader(2, 2);
    std::vector<std::uint8_t> pixels(header.biSizeImage, 0x00);
    TSV_Bitmap bitmap;
    bitmap.Assign(&header, pixels.data(), pixels.size());
    const QImage *first = bitmap.HandleGet();
    ASSERT_NE(first, nullptr);
    const QImage old = *first;
    std::fill(pixels.begin(), pixels.end(), 0xFF);
    bitmap.Assign(&header, pixels.data(), pixels.size());
    // Assign leaves the image already handed out untouched; only the next HandleGet shows the new
    // pixels.
    EXPECT_EQ(first->pixel(0, 0), qRgb(0, 0, 0));
    const QImage *second = bitmap.HandleGet();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(old.pixel(0, 0), qRgb(0, 0, 0));
    bitmap.HandleFree();
}

TEST(SV_Bitmap, CopiesNoMoreThanHeaderAndBufferHold)
{
    // A header claiming a large frame over a short buffer: only the buffer's bytes are shown.
    const BITMAPINFOHEADER header = FrameHeader(640, 480);
    // 30 bytes are 10 pixels of 3 bytes, so only x 0 to 9 of the first row are white and the rest
    // of the frame stays zero.
    const std::vector<std::uint8_t> pixels(30, 0xFF);
    TSV_Bitmap bitmap;
    bitmap.Assign(&header, pixels.data(), pixels.size());
    const QImage *image = bitmap.HandleGet();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixel(9, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image->pixel(10, 0), qRgb(0, 0, 0));
    EXPECT_EQ(image->pixel(639, 479), qRgb(0, 0, 0));

    const struct
    {
        BITMAPINFOHEADER header;
        const char *why;
    } refused[] = {
        {FrameHeader(4, 4, 8), "palette"},
        {FrameHeader(4, 4, 24, 0x47504A4D), "compressed"},
        {FrameHeader(0, 4), "no width"},
        {FrameHeader(100000, 4), "too wide"},
    };
    // Each refused header leaves HandleGet null, even though the same bitmap showed an image just
    // before.
    for (const auto &c : refused) {
        bitmap.Assign(&c.header, pixels.data(), pixels.size());
        EXPECT_EQ(bitmap.HandleGet(), nullptr) << c.why;
    }
}

TEST(SV_Bitmap, SizeSetKeepsTheContents)
{
    // SizeSet keeps the bytes that fit the new size: growing from 4 to 8 keeps byte 3, and
    // shrinking to 2 keeps byte 1.
    TSV_Bitmap bitmap(4);
    std::fill(bitmap.PixelsGet(), bitmap.PixelsGet() + 4, 7);
    bitmap.SizeSet(8);
    EXPECT_EQ(bitmap.SizeGet(), 8u);
    EXPECT_EQ(bitmap.PixelsGet()[3], 7);
    bitmap.SizeSet(2);
    EXPECT_EQ(bitmap.SizeGet(), 2u);
    EXPECT_EQ(bitmap.PixelsGet()[1], 7);
}

TEST(SV_Bitmap, HoldsAFrameFromTheGraph)
{
    GstTestInit();
    TDS_FilterGraph graph;
    TDS_Filter source;
    source.CreateByClsid(QStringLiteral("videotestsrc"));
    gst_util_set_object_arg(G_OBJECT(source.ElementGet()), "pattern", "red");
    TDS_OutputFilter sink(QStringLiteral("appsink"));
    graph.Filters().Add(&source, false);
    graph.Filters().Add(&sink, false);
    // Width 322 gives rows of 966 bytes padded to 968, so the frame size checked below includes
    // row padding.
    const TDS_MediaType bgr = TDS_MediaType::VideoCreate(MEDIASUBTYPE_RGB24, 322, 240, 0);
    graph.ConnectDirect(source.OutputPin(), sink.InputPin(), &bgr);
    ASSERT_TRUE(graph.Run()) << qPrintable(graph.ErrorText());

    // Waits up to 10 seconds for a sample; null means none came.
    GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink.ElementGet()), 10 * GST_SECOND);
    ASSERT_NE(sample, nullptr);
    const auto info = TDS_MediaType::FromCaps(gst_sample_get_caps(sample)).VideoInfoGet();
    ASSERT_TRUE(info);
    GstMapInfo map;
    ASSERT_TRUE(gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ));
    EXPECT_EQ(map.size, info->bmiHeader.biSizeImage);
    TSV_Bitmap bitmap;
    // The buffer is unmapped and the sample freed right after, yet the image read after Stop is
    // red, so Assign keeps its own copy of the pixels.
    bitmap.Assign(&info->bmiHeader, map.data, map.size);
    gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
    gst_sample_unref(sample);
    EXPECT_TRUE(graph.Stop());

    const QImage *image = bitmap.HandleGet();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), QSize(322, 240));
    EXPECT_EQ(image->pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(image->pixel(321, 239), qRgb(255, 0, 0));
}
