/*
 * Checks how TEventLink chains handlers on a single-subscriber slot. Each subscriber's Attach
 * swaps its own handler into the slot and keeps the one it replaced, and its handler calls Next to
 * pass the value on to that earlier handler. The tests expect the newest subscriber to run first,
 * detaching in either order to bring back the original handler, and a link's destruction to detach
 * it.
 */
#include "xuLib/Common/EventLink.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>

namespace {

// A single-subscriber slot as the engine's objects have them.
struct Slot
{
    // The one handler the slot holds; an empty function means nobody is listening.
    std::function<void(int)> handler;
    // Installs next and returns the handler it replaced, so the caller can chain to it and later
    // put it back.
    std::function<void(int)> Exchange(std::function<void(int)> next) { return std::exchange(handler, std::move(next)); }
    void Fire(int value)
    {
        // Fire ignores an empty slot, so firing after every link has gone is a no-op.
        if (handler)
            handler(value);
    }
};

// A subscriber that records its calls, then calls on.
struct Subscriber
{
    // Holds calls by reference, so the list must outlive the subscriber.
    Subscriber(const char *name, QStringList &calls) : name(QString::fromLatin1(name)), calls(calls) {}
    void Attach(Slot &slot)
    {
        // The handler captures this, so a Subscriber must stay at one address while it is
        // attached.
        link.Attach([&slot](std::function<void(int)> handler) { return slot.Exchange(std::move(handler)); },
                    [this](int value) {
                        calls.append(QStringLiteral("%1:%2").arg(name).arg(value));
                        // Without this call the chain stops here and older handlers, including the
                        // original, never see the value.
                        link.Next(value);
                    });
    }
    QString name;
    QStringList &calls;
    TEventLink<void(int)> link;
};

} // namespace

TEST(TEventLink, LinksDetachInAnyOrderAndTheOriginalHandlerComesBack)
{
    struct Case
    {
        const char *order; // which subscriber detaches first
        bool firstFirst;
    };
    for (const Case c : {Case{"first attached detaches first", true}, Case{"last attached detaches first", false}}) {
        SCOPED_TRACE(c.order);
        QStringList calls;
        Slot slot;
        slot.handler = [&calls](int value) { calls.append(QStringLiteral("original:%1").arg(value)); };
        Subscriber first("first", calls);
        Subscriber second("second", calls);
        first.Attach(slot);
        second.Attach(slot);
        slot.Fire(1);
        // The last subscriber attached runs first, then the first one, then the original handler.
        EXPECT_EQ(calls, (QStringList{"second:1", "first:1", "original:1"}));

        calls.clear();
        (c.firstFirst ? first : second).link.Detach();
        slot.Fire(2);
        EXPECT_EQ(calls, (QStringList{c.firstFirst ? "second:2" : "first:2", "original:2"}));

        calls.clear();
        (c.firstFirst ? second : first).link.Detach();
        slot.Fire(3);
        EXPECT_EQ(calls, QStringList{"original:3"});
    }
}

TEST(TEventLink, AQueryWithoutAFollowingHandlerAnswersTheUnsetAnswer)
{
    std::function<bool(int)> slot;
    TEventLink<bool(int)> link;
    // The third argument is the answer Next gives when the slot was empty at attach time: slot(1)
    // gives 1 > 0 && Next(1), and Next(1) returns true.
    link.Attach([&slot](std::function<bool(int)> handler) { return std::exchange(slot, std::move(handler)); },
                [&link](int value) { return value > 0 && link.Next(value); }, true);
    EXPECT_TRUE(slot(1));
    // Zero short-circuits the && before Next, so no answer is needed.
    EXPECT_FALSE(slot(0));
    link.Detach();
    // Detach puts back the empty function the slot held before.
    EXPECT_FALSE(slot);
}

TEST(TEventLink, DestroyingAnAttachedLinkGivesTheSlotBack)
{
    Slot slot;
    int original = 0;
    slot.handler = [&original](int) { ++original; };
    {
        // calls is declared before subscriber, so it is destroyed after it and the link's detach
        // never leaves the handler pointing at a dead list.
        QStringList calls;
        Subscriber subscriber("only", calls);
        subscriber.Attach(slot);
        slot.Fire(1);
        EXPECT_EQ(calls, QStringList{"only:1"});
    }
    slot.Fire(2);
    // Fire(1) went to the subscriber, so only Fire(2) reached the original: one call by the
    // subscriber's chain, one after it was gone, giving 2.
    EXPECT_EQ(original, 2);
}
