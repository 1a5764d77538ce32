/*
 * Tests TSV_PictureLoader, which runs a decode function for each keyed picture off the main thread
 * and reports each result through OnLoaded. TGate holds decodes until the test opens it. While
 * they are held, the tests drop pictures with Retain or destroy the loader. They then check that
 * only wanted pictures are reported, each once, that a failure arrives as error text, and that a
 * dropped picture is freed without the main thread handling events.
 */
#include "Source/Controls/SV_PictureLoader.h"

#include "Platform/Runtime/Exception.h"
#include "tests/support/EventWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>

namespace {

// Decodes that wait until the test lets them finish, and say when they started.
class TGate
{
public:
    // Sets the flag under the lock and wakes every waiting decode; a decode that reaches Pass
    // afterwards returns at once.
    void Open()
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    // True once at least count decodes have entered Pass, whether or not they are still waiting.
    bool Started(int count)
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        return m_started >= count;
    }
    // Counts the caller as started, then blocks until Open; the predicate keeps the wait going
    // through spurious wake-ups.
    void Pass()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        ++m_started;
        m_changed.wait(hold, [this] { return m_open; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_started = 0;
};

// A decode of a picture of one colour that passes the gate first; the decode keeps the gate.
TSV_PictureLoader::TDecode Gated(const std::shared_ptr<TGate> &gate, QRgb colour)
{
    return [gate, colour](const QString &) {
        gate->Pass();
        TSV_LoadedPicture loaded;
        // A 4 x 4 picture in one colour, so the delivered picture shows which queued decode
        // produced it.
        loaded.picture = QImage(4, 4, QImage::Format_RGB32);
        loaded.picture.fill(colour);
        return loaded;
    };
}

} // namespace

TEST(TSV_PictureLoader, HandsOnEachWantedPictureOnceAndDropsTheOnesNoLongerWanted)
{
    auto gate = std::make_shared<TGate>();
    TSV_PictureLoader loader;
    QList<TSV_LoadedPicture> loaded;
    loader.OnLoaded = [&](const TSV_LoadedPicture &picture) { loaded.append(picture); };

    loader.Load(QStringLiteral("a"), Gated(gate, qRgb(255, 0, 0)));
    loader.Load(QStringLiteral("b"), Gated(gate, qRgb(0, 255, 0)));
    // Asked again while pending: not decoded twice.
    loader.Load(QStringLiteral("a"), Gated(gate, qRgb(0, 0, 255)));
    // A decode that throws is still reported once, with a null picture and the exception's message
    // as its error.
    loader.Load(QStringLiteral("broken"), [](const QString &) -> TSV_LoadedPicture {
        throw Exception(QStringLiteral("JPEG decoder: the picture is broken"));
    });
    // Two decodes blocked in the gate at the same time show that decodes run away from the main
    // thread and side by side.
    ASSERT_TRUE(EventWait::Until([&] { return gate->Started(2); }));
    // Dropping b takes effect while its decode is still blocked: Pending is already false, and b's
    // result is never reported.
    loader.Retain({QStringLiteral("a"), QStringLiteral("broken")});
    EXPECT_FALSE(loader.Pending(QStringLiteral("b")));
    gate->Open();
    ASSERT_TRUE(EventWait::Until([&] { return loader.Idle(); }));

    // Two reports: a from its first decode, in red rather than the later blue, and the broken
    // picture; b is absent.
    ASSERT_EQ(loaded.size(), 2);
    for (const TSV_LoadedPicture &picture : loaded) {
        if (picture.key == QStringLiteral("a")) {
            EXPECT_EQ(picture.picture.pixel(0, 0), qRgb(255, 0, 0));
            EXPECT_TRUE(picture.error.isEmpty());
        } else {
            EXPECT_EQ(picture.key, QStringLiteral("broken"));
            EXPECT_TRUE(picture.picture.isNull());
            EXPECT_EQ(picture.error, QStringLiteral("JPEG decoder: the picture is broken"));
        }
    }
}

TEST(TSV_PictureLoader, ALoaderDestroyedWhileItsPictureDecodesNeitherWaitsNorHearsOfIt)
{
    auto gate = std::make_shared<TGate>();
    bool heard = false;
    {
        TSV_PictureLoader loader;
        loader.OnLoaded = [&heard](const TSV_LoadedPicture &) { heard = true; };
        loader.Load(QStringLiteral("a"), Gated(gate, qRgb(255, 0, 0)));
        // The loader is destroyed while its decode is blocked; the gate opens only later, so a
        // destructor that waited for the decode would never return.
        ASSERT_TRUE(EventWait::Until([&] { return gate->Started(1); }));
    }
    // The decode ends after its loader; a loader made after it hears only of its own pictures.
    TSV_PictureLoader next;
    QStringList keys;
    next.OnLoaded = [&keys](const TSV_LoadedPicture &picture) { keys.append(picture.key); };
    // The orphaned decode may now finish, but its result must reach neither the old handler nor
    // next, which should hear only of b.
    gate->Open();
    next.Load(QStringLiteral("b"), Gated(gate, qRgb(0, 255, 0)));
    ASSERT_TRUE(EventWait::Until([&] { return next.Idle(); }));
    EXPECT_EQ(keys, QStringList{QStringLiteral("b")});
    EXPECT_FALSE(heard);
}

TEST(TSV_PictureLoader, APictureNoLongerWantedIsFreedWithoutWaitingForTheMainThread)
{
    // Dropped while it decodes, and after its decode has returned; the main thread takes no events
    // in between, as when it is busy with the next picture.
    for (const bool whileDecoding : {true, false}) {
        SCOPED_TRACE(whileDecoding ? "while decoding" : "after decoding");
        auto gate = std::make_shared<TGate>();
        if (!whileDecoding)
            gate->Open();
        // The promises let the worker say that the decode returned and that the pixels' owner was
        // destroyed; shared ownership keeps them alive for whichever side ends last.
        auto returned = std::make_shared<std::promise<void>>();
        auto freed = std::make_shared<std::promise<void>>();
        std::future<void> decodeReturned = returned->get_future();
        std::future<void> pictureFreed = freed->get_future();
        TSV_PictureLoader loader;
        bool heard = false;
        loader.OnLoaded = [&heard](const TSV_LoadedPicture &) { heard = true; };
        loader.Load(QStringLiteral("a"), [gate, returned, freed](const QString &) {
            gate->Pass();
            TSV_LoadedPicture loaded;
            // The pixels' owner says when the last copy of the picture goes.
            struct TOwner
            {
                // 4 x 4 pixels of 4 bytes each, 16 bytes per line, zeroed.
                std::unique_ptr<uchar[]> pixels{new uchar[4 * 4 * 4]()};
                std::shared_ptr<std::promise<void>> freed;
                ~TOwner() { freed->set_value(); }
            };
            auto *owner = new TOwner{.freed = freed};
            // The QImage works on the owner's buffer and calls the cleanup function, which deletes
            // the owner, once its last copy is released.
            loaded.picture = QImage(
                owner->pixels.get(), 4, 4, 16, QImage::Format_RGB32,
                [](void *info) { delete static_cast<TOwner *>(info); }, owner);
            returned->set_value();
            return loaded;
        });
        if (whileDecoding)
            ASSERT_TRUE(EventWait::Until([&] { return gate->Started(1); }));
        else
            decodeReturned.wait();
        // Retain with no keys drops every picture, here a.
        loader.Retain({});
        gate->Open();
        // The main thread blocks here and handles no events, so the picture must be released from
        // the worker's side; a minute bounds the wait.
        EXPECT_EQ(pictureFreed.wait_for(std::chrono::minutes(1)), std::future_status::ready);
        // Only afterwards is the loader allowed to settle, and it must never have reported a.
        ASSERT_TRUE(EventWait::Until([&] { return loader.Idle(); }));
        EXPECT_FALSE(heard);
    }
}
