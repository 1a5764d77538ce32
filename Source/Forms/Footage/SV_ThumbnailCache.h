#pragma once

// The thumbnails of the footage browser's camera grid, kept by file. A thumbnail is read through
// SnapshotFileRead (size-capped, never blocking) and decoded scaled down within the decoder; only
// the small picture is kept, and the pictures kept are bounded in bytes, the least recently used
// going first. Footage files are outside input: the browser reads them with Read on a worker
// (TSV_PictureLoader) and keeps the result with Put. Main thread (Read: any thread); owned by the
// browser frame.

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
    // The thumbnail kept for the file when it was made for at least that size; else a null picture.
    QImage Find(const QString &fileName, QSize size) const;
    // Keeps the thumbnail made for the size.
    void Put(const QString &fileName, QSize size, const QImage &picture);
    // Reads and decodes the file's thumbnail (any thread); raises as Get does.
    static QImage Read(const QString &fileName, QSize size);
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
