#include "Source/Controls/SV_PictureLoader.h"

#include "Platform/Runtime/Exception.h"
#include "Platform/Runtime/Lifelong.h"
#include "xuLib/Common/InitializationsExt.h"

#include <QHash>
#include <QMetaObject>
#include <QThreadPool>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// How long the program's end waits for the decodes that run (bounded by the decoder's limits).
constexpr int WorkersEndMs = 2000;

// The workers of every loader: two, so that one slow picture leaves another to decode. Made on the
// first load; freed by the program's shut-down work (WorkersEnd), so that none of their threads
// ends while the exit handlers run.
QThreadPool *g_workers = nullptr;

QThreadPool &Workers()
{
    if (!g_workers) {
        g_workers = new QThreadPool;
        g_workers->setMaxThreadCount(2);
    }
    return *g_workers;
}

// A decode whose read the disk holds is not waited for: its pool is kept for the process, and its
// threads, once their decodes are done, wait for work that never comes rather than end during the
// exit.
void WorkersEnd()
{
    QThreadPool *const pool = std::exchange(g_workers, nullptr);
    if (!pool)
        return;
    if (pool->waitForDone(WorkersEndMs)) {
        delete pool;
        return;
    }
    static TLifelong<std::vector<std::unique_ptr<QThreadPool>>> givenUp;
    pool->setExpiryTimeout(-1);
    givenUp->emplace_back(pool);
}

} // namespace

void SV_PictureLoaderRegister()
{
    FinalizeItemRegister(WorkersEnd, QStringLiteral("SV_PictureLoader"));
}

// What a worker shares with its loader: the receiver, cleared when the loader goes, the keys still
// wanted, and the pictures decoded and not yet delivered. A picture is kept here, not in the posted
// call, so that one no longer wanted is freed at once rather than when the main thread gets to it.
struct TSV_PictureLoader::TShared
{
    std::mutex lock;
    TSV_PictureLoader *receiver = nullptr;
    QSet<QString> wanted;
    QHash<QString, TSV_LoadedPicture> decoded;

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
        // A picture no longer wanted is dropped here, on the worker (after the lock is released).
        TSV_PictureLoader *receiver = shared->receiver;
        if (!receiver || !shared->wanted.contains(key))
            return;
        shared->decoded.insert(key, std::move(loaded));
        // Posted under the lock, so that the receiver cannot go in between; a receiver destroyed
        // later takes the posted call with it.
        QMetaObject::invokeMethod(receiver, [receiver, key] { receiver->Deliver(key); }, Qt::QueuedConnection);
    });
}

void TSV_PictureLoader::Retain(const QStringList &keys)
{
    const QSet<QString> kept(keys.cbegin(), keys.cend());
    m_pending.intersect(kept);
    const std::lock_guard<std::mutex> hold(m_shared->lock);
    m_shared->wanted.intersect(kept);
    m_shared->decoded.removeIf([&kept](const auto &picture) { return !kept.contains(picture.key()); });
}

void TSV_PictureLoader::Deliver(const QString &key)
{
    TSV_LoadedPicture loaded;
    {
        const std::lock_guard<std::mutex> hold(m_shared->lock);
        const auto found = m_shared->decoded.find(key);
        if (found == m_shared->decoded.end())
            return;
        loaded = std::move(found.value());
        m_shared->decoded.erase(found);
        m_shared->wanted.remove(key);
    }
    if (!m_pending.remove(key))
        return;
    if (OnLoaded)
        OnLoaded(loaded);
}
