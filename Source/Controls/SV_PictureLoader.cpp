#include "Source/Controls/SV_PictureLoader.h"

#include "Platform/Runtime/Exception.h"

#include <QMetaObject>
#include <QThreadPool>

#include <mutex>

namespace {

// The workers of every loader: two, so that one slow picture leaves another to decode. At the
// program's end their destruction waits for a decode that runs (bounded by the decoder's limits).
struct TWorkers : QThreadPool
{
    TWorkers() { setMaxThreadCount(2); }
};

QThreadPool &Workers()
{
    static TWorkers pool;
    return pool;
}

} // namespace

// What a worker shares with its loader: the receiver, cleared when the loader goes, and the keys
// still wanted.
struct TSV_PictureLoader::TShared
{
    std::mutex lock;
    TSV_PictureLoader *receiver = nullptr;
    QSet<QString> wanted;

    bool Wanted(const QString &key)
    {
        const std::lock_guard<std::mutex> hold(lock);
        return receiver && wanted.contains(key);
    }
};

TSV_PictureLoader::TSV_PictureLoader(QObject *parent) : QObject(parent), m_shared(std::make_shared<TShared>())
{
    m_shared->receiver = this;
}

TSV_PictureLoader::~TSV_PictureLoader()
{
    const std::lock_guard<std::mutex> hold(m_shared->lock);
    m_shared->receiver = nullptr;
}

void TSV_PictureLoader::Load(const QString &key, TDecode decode)
{
    if (m_pending.contains(key))
        return;
    m_pending.insert(key);
    {
        const std::lock_guard<std::mutex> hold(m_shared->lock);
        m_shared->wanted.insert(key);
    }
    Workers().start([shared = m_shared, key, decode = std::move(decode)] {
        if (!shared->Wanted(key))
            return;
        TSV_LoadedPicture loaded;
        try {
            loaded = decode(key);
        } catch (const Exception &e) {
            loaded.error = e.message();
        } catch (const std::exception &e) {
            loaded.error = QString::fromLocal8Bit(e.what());
        }
        loaded.key = key;
        if (loaded.picture.isNull() && loaded.error.isEmpty())
            loaded.error = QStringLiteral("No picture was decoded");
        const std::lock_guard<std::mutex> hold(shared->lock);
        // Posted under the lock, so that the receiver cannot go in between; a receiver destroyed
        // later takes the posted call with it.
        if (TSV_PictureLoader *receiver = shared->receiver)
            QMetaObject::invokeMethod(
                receiver, [receiver, loaded] { receiver->Deliver(loaded); }, Qt::QueuedConnection);
    });
}

void TSV_PictureLoader::Retain(const QStringList &keys)
{
    const QSet<QString> kept(keys.cbegin(), keys.cend());
    m_pending.intersect(kept);
    const std::lock_guard<std::mutex> hold(m_shared->lock);
    m_shared->wanted.intersect(kept);
}

void TSV_PictureLoader::Deliver(const TSV_LoadedPicture &loaded)
{
    if (!m_pending.remove(loaded.key))
        return;
    {
        const std::lock_guard<std::mutex> hold(m_shared->lock);
        m_shared->wanted.remove(loaded.key);
    }
    if (OnLoaded)
        OnLoaded(loaded);
}
