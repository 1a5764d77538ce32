#pragma once

#include "Source/Media/JpegImage.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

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

// A progressive grey width x height picture of `scans` scans: the encoder's own ten, then its last
// scan (a refinement of the luma's detail) repeated, as a hostile file does to make every decode walk
// the whole picture again for each scan. The decoder warns about the repeats and decodes it.
inline QByteArray ManyScans(int width, int height, int scans)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    // One grey: each repeated scan is a few bytes, as in a small hostile file.
    std::vector<JSAMPLE> row(std::size_t(width) * 3, JSAMPLE(90));
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    const int written = info.num_scans;
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const QByteArray encoded(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);

    // The last scan: from its header to the end-of-image marker.
    qsizetype lastScan = -1;
    for (qsizetype at = MarkerAt(encoded, 0xDA); at >= 0;) {
        lastScan = at;
        const qsizetype next = MarkerAt(encoded.mid(at), 0xDA);
        at = next > 0 ? at + next : -1;
    }
    const QByteArray endOfImage("\xFF\xD9", 2);
    const QByteArray scan = encoded.mid(lastScan, encoded.size() - 2 - lastScan);
    QByteArray bytes = encoded.left(encoded.size() - 2);
    for (int i = written; i < scans; ++i)
        bytes += scan;
    return bytes + endOfImage;
}

} // namespace JpegFixtures
