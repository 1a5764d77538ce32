/*
 * Keeps decoded thumbnails in a QCache keyed by file name, with each picture's byte size as its
 * cost, so the cache's byte bound drops the least recently used pictures first. Get tries Find,
 * and on a miss reads with Read and keeps the result with Put. The browser can instead call Read
 * on a worker and Put the result on the main thread. Find accepts a kept picture only when it was
 * made for a size at least as large in both dimensions, and Retain drops every file not in the
 * list it is given.
 */
#include "Source/Forms/Footage/SV_ThumbnailCache.h"

#include "Source/Controls/SV_JpegPicture.h"
#include "Source/Footage/SV_Snapshot.h"
#include "Source/Footage/SV_SnapshotFile.h"
#include "xuLib/Common/StringStreamEx.h"

#include <QSet>

#include <memory>

// The byte bound becomes the QCache's maximum cost, so with sizeInBytes as each entry's cost,
// totalCost (Bytes) is the bytes kept.
TSV_ThumbnailCache::TSV_ThumbnailCache(qint64 bytesMax) : m_cache(qsizetype(bytesMax)) {}

QImage TSV_ThumbnailCache::Get(const QString &fileName, QSize size)
{
    if (const QImage kept = Find(fileName, size); !kept.isNull())
        return kept;
    const QImage picture = Read(fileName, size);
    Put(fileName, size, picture);
    return picture;
}

QImage TSV_ThumbnailCache::Find(const QString &fileName, QSize size) const
{
    // Both sides must fit. Example: kept for 320x240 and asked for 160x120, the kept picture is
    // returned; asked for 640x480, or for 400x200, the result is null and Get reads the file
    // again.
    if (const TEntry *kept = m_cache.object(fileName);
        kept && kept->size.width() >= size.width() && kept->size.height() >= size.height())
        return kept->picture;
    return QImage();
}

void TSV_ThumbnailCache::Put(const QString &fileName, QSize size, const QImage &picture)
{
    // Released into insert: from then on the cache owns and deletes the entry, also when a later
    // Put for the same file replaces it.
    auto entry = std::make_unique<TEntry>();
    entry->picture = picture;
    entry->size = size;
    // One picture above the bound is shown but not kept.
    m_cache.insert(fileName, entry.release(), qsizetype(picture.sizeInBytes()));
}

QImage TSV_ThumbnailCache::Read(const QString &fileName, QSize size)
{
    // The watermark after the picture is no part of it.
    TSV_JpegWatermarked jpeg;
    // The file's bytes are wrapped in a stream so the watermarked JPEG loads from memory, and the
    // decoder then scales down to the requested size.
    TStringStreamEx stream(SnapshotFileRead(fileName));
    jpeg.LoadFromStream(stream);
    return JpegThumbnailDecode(jpeg, size);
}

void TSV_ThumbnailCache::Retain(const QStringList &fileNames)
{
    // A set gives constant-time membership tests. keys() is a list taken before the loop starts,
    // so removing entries inside the loop does not disturb the iteration.
    const QSet<QString> kept(fileNames.cbegin(), fileNames.cend());
    for (const QString &fileName : m_cache.keys())
        if (!kept.contains(fileName))
            m_cache.remove(fileName);
}
