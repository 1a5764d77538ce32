#pragma once

// Decodes pictures from outside (footage files, the remote-access service's banner) on worker
// threads and hands each one to the main thread. Such a picture may take seconds to decode even
// within the decoder's limits, so no window decodes one on the main thread; it asks here, paints a
// placeholder, and paints the picture when OnLoaded brings it.
//
// Requests are keyed (a file's name). A key asked for again while its decode is pending is not
// decoded twice; a request that is no longer wanted (Retain) when a worker reaches it is skipped,
// and its result, if it ran, is dropped. Main thread; owned by the window that shows the pictures.
// The workers touch nothing of the loader: destroying it never waits for a decode, whose result is
// then dropped. The workers, shared by every loader, end with the program's shut-down work
// (SV_PictureLoaderRegister), before the exit handlers run: that waits 2 s at most for the decodes
// under way, and leaves one that the disk holds to finish on its own without ending its thread.

#include "Source/Footage/SV_Snapshot.h"

#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct TSV_LoadedPicture
{
    // The key the picture was asked for with.
    QString key;
    QImage picture;
    // The watermark after the picture, for the loads that ask for it.
    TSV_Watermark watermark;
    // Why no picture came (the reader's or decoder's text); empty when it did.
    QString error;
};

// Registers the end of the loaders' workers with the program's shut-down work (main thread).
void SV_PictureLoaderRegister();

class TSV_PictureLoader : public QObject
{
    Q_OBJECT

public:
    // Runs on a worker: reads and decodes the picture of the key; may raise (the text becomes the
    // error).
    using TDecode = std::function<TSV_LoadedPicture(const QString &key)>;

    explicit TSV_PictureLoader(QObject *parent = nullptr);
    ~TSV_PictureLoader() override;

    // Called on the main thread with each picture asked for and still wanted.
    std::function<void(const TSV_LoadedPicture &)> OnLoaded;

    // Decodes the key's picture on a worker unless its decode is already pending.
    void Load(const QString &key, TDecode decode);
    // Forgets the pending decodes of every key but those given.
    void Retain(const QStringList &keys);
    bool Pending(const QString &key) const { return m_pending.contains(key); }
    bool Idle() const { return m_pending.isEmpty(); }

private:
    struct TShared;
    void Deliver(const QString &key);

    std::shared_ptr<TShared> m_shared;
    // The keys whose decode is asked for and not yet delivered (the workers' copy is m_shared's).
    QSet<QString> m_pending;
};
