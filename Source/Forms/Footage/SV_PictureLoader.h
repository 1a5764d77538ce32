#pragma once

// Decodes footage pictures on worker threads and hands each one to the main thread. Footage files
// are outside input: a picture may take seconds to decode even within the decoder's limits, so no
// window decodes one on the main thread; it asks here, paints a placeholder, and paints the picture
// when OnLoaded brings it.
//
// Requests are keyed by file name. A file asked for again while its decode is pending is not
// decoded twice; a request that is no longer wanted (Retain) when a worker reaches it is skipped,
// and its result, if it ran, is dropped. Main thread; owned by the window that shows the pictures.
// The workers touch nothing of the loader: destroying it never waits for a decode, whose result is
// then dropped.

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
    QString fileName;
    QImage picture;
    // The watermark after the picture, for the loads that ask for it.
    TSV_Watermark watermark;
    // Why the file gave no picture (the reader's or decoder's text); empty when it did.
    QString error;
};

class TSV_PictureLoader : public QObject
{
    Q_OBJECT

public:
    // Runs on a worker: reads and decodes the file; may raise (the text becomes the error).
    using TDecode = std::function<TSV_LoadedPicture(const QString &fileName)>;

    explicit TSV_PictureLoader(QObject *parent = nullptr);
    ~TSV_PictureLoader() override;

    // Called on the main thread with each picture asked for and still wanted.
    std::function<void(const TSV_LoadedPicture &)> OnLoaded;

    // Decodes the file on a worker unless its decode is already pending.
    void Load(const QString &fileName, TDecode decode);
    // Forgets the pending decodes of every file but those given.
    void Retain(const QStringList &fileNames);
    bool Pending(const QString &fileName) const { return m_pending.contains(fileName); }
    bool Idle() const { return m_pending.isEmpty(); }

private:
    struct TShared;
    void Deliver(const TSV_LoadedPicture &loaded);

    std::shared_ptr<TShared> m_shared;
    // The files whose decode is asked for and not yet delivered (the workers' copy is m_shared's).
    QSet<QString> m_pending;
};
