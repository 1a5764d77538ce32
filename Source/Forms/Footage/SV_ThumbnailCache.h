#pragma once

// The thumbnails of the footage browser's camera grid, kept by file. A thumbnail is read through
// SnapshotFileRead (size-capped, never blocking) and decoded scaled down within the decoder; only
// the small picture is kept, and the pictures kept are bounded in bytes, the least recently used
// going first. Footage files are outside input. Main thread; owned by the browser frame.

#include <QCache>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

class TSV_ThumbnailCache
{
public:
    static constexpr qint64 BytesMaxDefault = 16 * 1024 * 1024;

    explicit TSV_ThumbnailCache(qint64 bytesMax = BytesMaxDefault);

    // The file's thumbnail, fitting within the size with the picture's aspect; read and decoded on
    // first use, and again when the one kept was made for a smaller size. Raises when the file
    // cannot be read or holds no picture.
    QImage Get(const QString &fileName, QSize size);
    // Forgets every file but those given.
    void Retain(const QStringList &fileNames);
    // The bytes of the pictures kept.
    qint64 Bytes() const { return m_cache.totalCost(); }

private:
    struct TEntry
    {
        QImage picture;
        QSize size;
    };
    QCache<QString, TEntry> m_cache;
};
