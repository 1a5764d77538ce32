/*
 * Tests preparing pictures for a fixed-size image list. The picture is centred, cropped or
 * stretched into the list's cell size, and a mask colour and transparency flag are chosen. Adding
 * the prepared picture to the list turns mask-coloured pixels transparent. Filled builds the solid
 * test pictures.
 */
#include "xuLib/GUI/Common/ImgListExt.h"

#include <gtest/gtest.h>

namespace {

QImage Filled(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

TEST(ImgListExt, MaskColourAndTransparencyTable)
{
    const QColor defaultMask(Qt::lightGray);
    QImage bitmap = Filled({8, 8}, Qt::blue);
    bitmap.setPixel(0, 7, qRgb(0, 128, 0));

    struct Case
    {
        const char *what;
        TPictureHolder holder;
        QColor mask;
        bool transparent;
    };
    // A transparent bitmap takes its bottom-left pixel (0, 7) as the mask colour, and a
    // transparent non-bitmap picture takes fuchsia. An empty picture counts as transparent with
    // the default mask. The prepared bitmap is 16x16 in every case.
    const Case cases[] = {
        {"opaque bitmap", {bitmap, false, true}, defaultMask, false},
        {"transparent bitmap: its bottom-left pixel", {bitmap, true, true}, QColor(0, 128, 0), true},
        {"transparent other picture: fuchsia", {bitmap, true, false}, QColor(255, 0, 255), true},
        {"no picture", {QImage(), false, true}, defaultMask, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TImageListBitmap prepared = ImageListBitmapPrepare({16, 16}, c.holder, false, defaultMask);
        EXPECT_EQ(prepared.maskColour, c.mask);
        EXPECT_EQ(prepared.transparent, c.transparent);
        EXPECT_EQ(prepared.bitmap.size(), QSize(16, 16));
    }
}

TEST(ImgListExt, PicturePlacement)
{
    const QColor mask(Qt::white);
    // Unscaled and smaller: centred on the mask colour.
    TImageListBitmap small = ImageListBitmapPrepare({16, 16}, {Filled({8, 4}, Qt::red), false, true}, false, mask);
    EXPECT_EQ(QColor(small.bitmap.pixel(4, 6)), QColor(Qt::red));
    EXPECT_EQ(QColor(small.bitmap.pixel(11, 9)), QColor(Qt::red));
    EXPECT_EQ(QColor(small.bitmap.pixel(3, 6)), mask);
    EXPECT_EQ(QColor(small.bitmap.pixel(4, 10)), mask);

    // Unscaled and larger: from the left and top edge.
    QImage large = Filled({32, 32}, Qt::red);
    large.setPixel(0, 0, qRgb(0, 0, 255));
    TImageListBitmap cut = ImageListBitmapPrepare({16, 16}, {large, false, true}, false, mask);
    EXPECT_EQ(QColor(cut.bitmap.pixel(0, 0)), QColor(Qt::blue));
    EXPECT_FALSE(cut.transparent);

    // Stretched: fitted proportionally, and a picture larger both ways becomes transparent.
    TImageListBitmap wide = ImageListBitmapPrepare({16, 16}, {Filled({64, 32}, Qt::red), false, true}, true, mask);
    EXPECT_EQ(QColor(wide.bitmap.pixel(8, 3)), mask);
    EXPECT_EQ(QColor(wide.bitmap.pixel(8, 8)), QColor(Qt::red));
    EXPECT_TRUE(wide.transparent);
    TImageListBitmap tall = ImageListBitmapPrepare({16, 16}, {Filled({8, 32}, Qt::red), false, true}, true, mask);
    EXPECT_FALSE(tall.transparent);
}

TEST(ImgListExt, AddImageCallsBackAndMasksTransparentImages)
{
    TImageList list({16, 16});
    QImage bitmap = Filled({8, 8}, Qt::red);
    bitmap.setPixel(0, 7, qRgb(0, 255, 0));
    bool called = false;
    // The callback gets the prepared 16x16 image before it is added; indices count from 0 in the
    // order of adding.
    const int first = ImageListAddImage(list, {bitmap, true, true},
                                        false, [&](QImage &prepared) {
                                            called = prepared.size() == QSize(16, 16);
                                        },
                                        Qt::white);
    EXPECT_TRUE(called);
    const int second = ImageListAddImage(list, {bitmap, false, true}, false, {}, Qt::white);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(list.Count(), 2);
    // Transparent: the mask colour (the green bottom-left pixel and the fill) is see-through.
    EXPECT_EQ(qAlpha(list.Image(0).pixel(0, 0)), 0);
    // (4, 11) is where the 8x8 picture's green corner lands once the picture is centred.
    EXPECT_EQ(qAlpha(list.Image(0).pixel(4, 11)), 0);
    EXPECT_EQ(QColor(list.Image(0).pixel(8, 8)), QColor(Qt::red));
    // Opaque: the fill stays.
    EXPECT_EQ(QColor(list.Image(1).pixel(0, 0)), QColor(Qt::white));
}
