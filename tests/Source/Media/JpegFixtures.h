#pragma once

#include "Source/Media/JpegImage.h"

#include <QByteArray>

#include <cstdint>

// Camera pictures for the decoder's and the network camera's tests: a real one, and the damaged
// kinds a camera or a line sends.
namespace JpegFixtures {

enum class TDamage {
    None,
    // Cut inside the scan data and closed with an end marker: decodes with a warning.
    CutInScan,
    // Cut before the frame header and closed with an end marker: no picture in it.
    CutBeforeFrame,
    // The headers up to the frame header, then noise and an end marker.
    Noise,
};

// A width x height picture with detail all over (so its scan data is long), different for each index.
inline QByteArray Picture(int width, int height, int index = 0)
{
    TBGRFrame frame;
    frame.SizeSet(width, height);
    for (int y = 0; y < frame.Height(); ++y) {
        for (int x = 0; x < frame.Stride(); ++x)
            frame.Row(y)[x] = std::uint8_t((x * 7 + y * 3 + index * 40 + (x * y) % 13) % 256);
    }
    TJPEGImage jpeg;
    jpeg.Assign(frame.View());
    return jpeg.Data();
}

// Where the first marker of that kind starts, or -1.
inline qsizetype MarkerAt(const QByteArray &jpeg, quint8 marker)
{
    for (qsizetype at = 2; at + 1 < jpeg.size(); ++at) {
        if (quint8(jpeg.at(at)) == 0xFF && quint8(jpeg.at(at + 1)) == marker)
            return at;
    }
    return -1;
}

inline QByteArray Damaged(const QByteArray &jpeg, TDamage damage)
{
    const QByteArray endOfImage("\xFF\xD9", 2);
    switch (damage) {
    case TDamage::None:
        return jpeg;
    case TDamage::CutInScan: {
        const qsizetype scan = MarkerAt(jpeg, 0xDA);
        return jpeg.left(scan + (jpeg.size() - scan) / 2) + endOfImage;
    }
    case TDamage::CutBeforeFrame:
        return jpeg.left(MarkerAt(jpeg, 0xC0)) + endOfImage;
    case TDamage::Noise: {
        const qsizetype frame = MarkerAt(jpeg, 0xC0);
        const qsizetype frameEnd = frame + 2 + ((quint8(jpeg.at(frame + 2)) << 8) | quint8(jpeg.at(frame + 3)));
        QByteArray bytes = jpeg.left(frameEnd);
        quint32 seed = 12345;
        for (int i = 0; i < 5000; ++i) {
            seed = seed * 1103515245u + 12345u;
            bytes.append(char(seed >> 16));
        }
        return bytes + endOfImage;
    }
    }
    return jpeg;
}

} // namespace JpegFixtures
