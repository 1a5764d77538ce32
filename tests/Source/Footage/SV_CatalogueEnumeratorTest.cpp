#include "Source/Footage/SV_CatalogueEnumerator.h"

#include "tests/support/DeadlockGuard.h"
#include "tests/support/EventWait.h"
#include "tests/support/FootageTree.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace {

TDateTime T(int year, int month, int day, int hour = 0, int minute = 0)
{
    const QDateTime time = FootageTree::at(year, month, day, hour, minute);
    return DateTimeEncode(time.date(), time.time());
}

// A catalogue over two days of footage, an enumerator on it, and what the enumerator handed over.
struct Enumerating
{
    FootageTree tree{TestEnvironment::newFolder(QStringLiteral("footage"))};
    TSV_Catalogue catalogue{nullptr};
    std::unique_ptr<TSV_CatalogueEnumerator> enumerator;
    QStringList items;
    QList<bool> folders;
    int ends = 0;
    std::mutex errorsLock;
    QStringList errors; // filled on the worker, under errorsLock
    bool onMainThread = true;

    Enumerating()
    {
        tree.fill({1, 2}, FootageTree::at(2024, 1, 30, 22), FootageTree::at(2024, 1, 31, 2), 10 * 60000);
        catalogue.RootSet(tree.root());
        enumerator = std::make_unique<TSV_CatalogueEnumerator>(&catalogue);
        ItemsTake({});
        enumerator->OnEndSet([this](TSV_CatalogueEnumerator *sender) {
            EXPECT_EQ(sender, enumerator.get());
            onMainThread = onMainThread && TThread::IsMainThread();
            ++ends;
        });
        enumerator->OnErrorSet([this](TSV_CatalogueEnumerator *, const std::exception &error) {
            EXPECT_FALSE(TThread::IsMainThread());
            std::lock_guard lock(errorsLock);
            errors.append(QString::fromUtf8(error.what()));
        });
    }

    // Records every item, then asks the extra step whether to go on.
    void ItemsTake(std::function<bool()> next)
    {
        enumerator->OnItemSet([this, next](TSV_Catalogue &walked, const QString &path, const TSV_CatalogueEnumRec &,
                                           const TSearchRec &entry) {
            EXPECT_EQ(&walked, &catalogue);
            onMainThread = onMainThread && TThread::IsMainThread();
            items.append(path);
            folders.append((entry.Attr & faDirectory) != 0);
            return next ? next() : true;
        });
    }

    // What the catalogue's own walk visits for the period.
    QStringList Expected(TDateTime from, TDateTime to)
    {
        QStringList paths;
        catalogue.Enumerate(
            nullptr,
            [&](TSV_Catalogue &, const QString &path, TSV_CatalogueEnumRec &, const TSearchRec &) {
                paths.append(path);
                return true;
            },
            from, to);
        return paths;
    }

    // The errors once `count` of them have come: OnError runs on the worker after OnEnd.
    QStringList ErrorsWait(qsizetype count)
    {
        EXPECT_TRUE(EventWait::Until([&] {
            std::lock_guard lock(errorsLock);
            return errors.size() >= count;
        }));
        std::lock_guard lock(errorsLock);
        return errors;
    }

    void WaitForEnds(int count)
    {
        ASSERT_TRUE(EventWait::Until([&] { return ends >= count && !enumerator->Enumerating(); }));
        // Nothing more is on its way.
        EventWait::For(100);
    }
};

} // namespace

TEST(TSV_CatalogueEnumerator, WalksThePeriod)
{
    DeadlockGuard guard(60, "period walk");
    Enumerating e;
    struct Case
    {
        TDateTime from;
        TDateTime to;
    };
    const Case cases[] = {
        {T(2024, 1, 30, 23, 15), T(2024, 1, 31, 0, 30)},
        {-1, -1},
        // Nothing in the period: OnEnd alone.
        {T(2024, 2, 1), T(2024, 2, 2)},
    };
    int rounds = 0;
    for (const Case &c : cases) {
        const QStringList expected = e.Expected(c.from, c.to);
        e.items.clear();
        e.folders.clear();
        e.enumerator->Start(c.from, c.to);
        e.WaitForEnds(++rounds);
        EXPECT_EQ(e.items, expected);
        EXPECT_EQ(e.ends, rounds);
    }
    EXPECT_TRUE(e.items.isEmpty());
    EXPECT_TRUE(e.onMainThread);
    EXPECT_TRUE(e.ErrorsWait(0).isEmpty());
    // The first case: day, hour and minute folders among the files.
    e.items.clear();
    e.folders.clear();
    e.enumerator->Start(T(2024, 1, 31, 0, 0), T(2024, 1, 31, 0, 0));
    e.WaitForEnds(rounds + 1);
    const QString root = e.tree.root();
    EXPECT_EQ(e.items, QStringList({root + "/20240131", root + "/20240131/00", root + "/20240131/00/00",
                                    e.tree.pathOf(1, FootageTree::at(2024, 1, 31, 0, 0)),
                                    e.tree.pathOf(2, FootageTree::at(2024, 1, 31, 0, 0))}));
    EXPECT_EQ(e.folders, QList<bool>({true, true, true, false, false}));
}

// A new request from inside the hand-over of an item: the first walk stops without OnEnd, the
// second runs to its end once, and neither side waits for the other.
TEST(TSV_CatalogueEnumerator, StartDuringHandOver)
{
    DeadlockGuard guard(60, "start during hand-over");
    // Outlive e, whose freeing serves the calls of a walk still going.
    const TDateTime from = T(2024, 1, 31, 1, 0);
    const TDateTime to = T(2024, 1, 31, 1, 20);
    bool restarted = false;
    Enumerating e;
    const QStringList expected = e.Expected(from, to);
    e.ItemsTake([&] {
        if (!restarted) {
            restarted = true;
            e.items.clear();
            e.enumerator->Start(from, to);
            // The same catalogue may be set again; another one may not while walking.
            e.enumerator->CatalogueSet(&e.catalogue);
            EXPECT_TRUE(e.enumerator->Enumerating());
            TSV_Catalogue other(nullptr);
            try {
                e.enumerator->CatalogueSet(&other);
                ADD_FAILURE() << "no exception";
            } catch (const Exception &error) {
                EXPECT_EQ(error.message(), "Cannot change Catalogue while enumerating");
            }
        }
        return true;
    });
    e.enumerator->Start(-1, -1);
    e.WaitForEnds(1);
    EXPECT_EQ(e.ends, 1);
    EXPECT_EQ(e.items, expected);
    EXPECT_EQ(e.enumerator->Catalogue(), &e.catalogue);
    TSV_Catalogue other(nullptr);
    e.enumerator->CatalogueSet(&other);
    EXPECT_EQ(e.enumerator->Catalogue(), &other);
}

// An item answered false, or a Cancel, ends the walk at once and without OnEnd.
TEST(TSV_CatalogueEnumerator, StoppedByTheOwner)
{
    DeadlockGuard guard(60, "walk stopped by the owner");
    for (const bool byCancel : {false, true}) {
        Enumerating e;
        e.ItemsTake([&] {
            if (e.items.size() < 3)
                return true;
            if (!byCancel)
                return false;
            e.enumerator->Cancel();
            return true;
        });
        e.enumerator->Start(-1, -1);
        ASSERT_TRUE(EventWait::Until([&] { return e.items.size() >= 3 && !e.enumerator->Enumerating(); }));
        EventWait::For(100);
        EXPECT_EQ(e.items.size(), 3) << byCancel;
        EXPECT_EQ(e.ends, 0);

        // The next request walks again.
        e.ItemsTake({});
        e.enumerator->Start(T(2024, 1, 31, 2, 0), T(2024, 1, 31, 2, 0));
        e.WaitForEnds(1);
        EXPECT_EQ(e.items.size(), 3 + 5);
    }
}

// A failed walk reaches OnError on the worker, still ends with OnEnd, and the worker goes on.
TEST(TSV_CatalogueEnumerator, FailedWalk)
{
    DeadlockGuard guard(60, "failed walk");
    Enumerating e;
    e.catalogue.RootSet(QString());
    e.enumerator->Start(-1, -1);
    e.WaitForEnds(1);
    EXPECT_EQ(e.ErrorsWait(1), QStringList{"Catalogue Root Directory not assigned"});
    EXPECT_TRUE(e.items.isEmpty());

    // A handler's exception ends the walk the same way.
    e.catalogue.RootSet(e.tree.root());
    e.ItemsTake([]() -> bool { throw Exception(QStringLiteral("handler failed")); });
    e.enumerator->Start(-1, -1);
    e.WaitForEnds(2);
    EXPECT_EQ(e.ErrorsWait(2), QStringList({"Catalogue Root Directory not assigned", "handler failed"}));
    EXPECT_EQ(e.items.size(), 1);

    e.enumerator->CatalogueSet(nullptr);
    e.enumerator->Start(-1, -1);
    e.WaitForEnds(3);
    EXPECT_EQ(e.ErrorsWait(3).size(), 3);
}

// Freeing the enumerator while it waits for the main thread to take an item ends the walk and the
// thread; nothing more is handed over.
TEST(TSV_CatalogueEnumerator, FreedMidWalk)
{
    DeadlockGuard guard(30, "enumerator freed mid-walk");
    Enumerating e;
    const int total = int(e.Expected(-1, -1).size());
    e.enumerator->Start(-1, -1);
    // One round of events at a time: the worker takes no step without the main thread.
    while (e.items.size() < 2)
        QCoreApplication::processEvents();
    e.enumerator.reset();
    const qsizetype seen = e.items.size();
    EventWait::For(100);
    EXPECT_EQ(e.items.size(), seen);
    EXPECT_LT(seen, total);
    EXPECT_EQ(e.ends, 0);
}

// The owner may free the enumerator from inside its own item or end handler: neither hangs, and the
// worker touches nothing of it afterwards (AddressSanitizer).
TEST(TSV_CatalogueEnumerator, FreedByItsOwnHandler)
{
    for (const bool inItem : {true, false}) {
        SCOPED_TRACE(inItem ? "item handler" : "end handler");
        DeadlockGuard guard(30, "enumerator freed by its own handler");
        // Outlives e, whose freeing serves the calls of a walk still going.
        int calls = 0;
        Enumerating e;
        e.enumerator->OnItemSet([&](TSV_Catalogue &, const QString &, const TSV_CatalogueEnumRec &, const TSearchRec &) {
            ++calls;
            if (inItem && calls == 2)
                e.enumerator.reset();
            return true;
        });
        e.enumerator->OnEndSet([&](TSV_CatalogueEnumerator *) {
            ++e.ends;
            e.enumerator.reset();
        });
        e.enumerator->Start(-1, -1);
        ASSERT_TRUE(EventWait::Until([&] { return e.enumerator == nullptr; }));
        const int seen = calls;
        EventWait::For(100);
        EXPECT_EQ(calls, seen);
        EXPECT_EQ(e.ends, inItem ? 0 : 1);
        EXPECT_EQ(calls == 2, inItem);
    }
}
