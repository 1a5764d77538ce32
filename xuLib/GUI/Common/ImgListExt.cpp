/*
 * Stores list images as ARGB32 and builds the bitmap a picture becomes before it joins a list.
 * ImageListAddImage has ImageListBitmapPrepare draw the picture on a mask-coloured background of
 * the list's size. It then lets the callback change that bitmap and adds it through AddMasked or
 * Add, chosen by the prepared transparent flag. AddMasked makes every pixel of the mask colour
 * fully transparent.
 */
#include "xuLib/GUI/Common/ImgListExt.h"

#include "xuLib/GUI/Common/GraphicsExt.h"

#include <QPainter>

int TImageList::Add(const QImage &bitmap)
{
    // The conversion gives every stored image an alpha channel and one pixel layout.
    m_images.append(bitmap.convertToFormat(QImage::Format_ARGB32));
    return Count() - 1;
}

int TImageList::AddMasked(const QImage &bitmap, const QColor &maskColour)
{
    QImage image = bitmap.convertToFormat(QImage::Format_ARGB32);
    const QRgb mask = maskColour.rgb();
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] | 0xFF000000u) == mask)
                line[x] = qRgba(0, 0, 0, 0);
    }
    m_images.append(image);
    return Count() - 1;
}

TImageListBitmap ImageListBitmapPrepare(QSize size, const TPictureHolder &holder, bool stretch,
                                        const QColor &defaultMaskColour)
{
    const QImage &picture = holder.picture;
    const bool hasPicture = !picture.isNull();
    TImageListBitmap result;
    // With no picture the bitmap is all mask colour and added transparent, so it stays empty.
    result.transparent = hasPicture ? holder.transparent : true;
    // The mask colour is the default one for an opaque picture or none at all, the bottom-left
    // pixel for a transparent bitmap, and magenta (255, 0, 255) for any other transparent picture.
    if (!hasPicture || !holder.transparent)
        result.maskColour = defaultMaskColour;
    else if (holder.bitmap)
        result.maskColour = QColor(picture.pixel(0, picture.height() - 1));
    else
        result.maskColour = QColor(255, 0, 255);

    // RGB32 has no alpha, so transparency can come only from the mask colour in AddMasked.
    result.bitmap = QImage(size, QImage::Format_RGB32);
    result.bitmap.fill(result.maskColour);
    if (!hasPicture)
        return result;

    QPainter painter(&result.bitmap);
    if (stretch) {
        const QRect bounds(QPoint(0, 0), size);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Drawn within the rectangle RectFitProportional gives for the picture inside the list's
        // size, smoothed when scaled.
        painter.drawImage(RectFitProportional(picture.rect(), bounds), picture);
        // A picture wider and taller than the list is added transparent even when the holder is
        // not, and the mask colour stays as set above.
        if (picture.width() > size.width() && picture.height() > size.height())
            result.transparent = true;
    } else {
        // A smaller picture is centred, so 10 pixels in 16 start at 3; a larger one starts at 0
        // and is clipped on the right and bottom.
        const int x = picture.width() < size.width() ? (size.width() - picture.width()) / 2 : 0;
        const int y = picture.height() < size.height() ? (size.height() - picture.height()) / 2 : 0;
        painter.drawImage(x, y, picture);
    }
    return result;
}

int ImageListAddImage(TImageList &imageList, const TPictureHolder &holder, bool stretch,
                      const TImageListAddImageCallback &callback, const QColor &defaultMaskColour)
{
    TImageListBitmap prepared = ImageListBitmapPrepare(imageList.Size(), holder, stretch, defaultMaskColour);
    // The callback runs after drawing and before adding, so its changes are what the list stores.
    if (callback)
        callback(prepared.bitmap);
    return prepared.transparent ? imageList.AddMasked(prepared.bitmap, prepared.maskColour)
                                : imageList.Add(prepared.bitmap);
}
