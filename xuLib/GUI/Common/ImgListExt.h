#pragma once

// Image lists and adding a picture to one.

#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>

#include <functional>

// Images of one size; a masked image keeps its mask colour's pixels transparent.
class TImageList
{
public:
    explicit TImageList(QSize size) : m_size(size) {}

    QSize Size() const { return m_size; }
    int Count() const { return int(m_images.size()); }
    // Adds the bitmap as it is; returns its index.
    int Add(const QImage &bitmap);
    // Adds the bitmap with every pixel of the mask colour transparent; returns its index.
    int AddMasked(const QImage &bitmap, const QColor &maskColour);
    QImage Image(int index) const { return m_images.at(index); }

private:
    QSize m_size;
    QList<QImage> m_images;
};

// A picture with the holder's transparency flag; a bitmap's transparent colour is its bottom-left pixel.
struct TPictureHolder
{
    QImage picture;
    bool transparent = false;
    bool bitmap = true;
};

// Sees (and may change) the prepared bitmap before it is added.
using TImageListAddImageCallback = std::function<void(QImage &bitmap)>;

// The prepared bitmap of a picture for a list of the given image size, with the mask colour and
// whether it is added transparent.
struct TImageListBitmap
{
    QImage bitmap;
    QColor maskColour;
    bool transparent = false;
};
TImageListBitmap ImageListBitmapPrepare(QSize size, const TPictureHolder &holder, bool stretch,
                                        const QColor &defaultMaskColour);

// Prepares the picture's bitmap, lets the callback see it and adds it (masked when transparent);
// returns the new image's index.
int ImageListAddImage(TImageList &imageList, const TPictureHolder &holder, bool stretch,
                      const TImageListAddImageCallback &callback, const QColor &defaultMaskColour);
