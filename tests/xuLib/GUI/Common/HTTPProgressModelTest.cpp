/*
 * Tests the model behind the progress dialog. Fed transfer events, each carrying a byte value and
 * a time in milliseconds, the model produces a view of caption, gauge, formatted sizes, speed and
 * times. Each case starts a fresh model, replays its events and compares the whole view.
 */
#include "xuLib/GUI/Common/HTTPProgressModel.h"

#include <gtest/gtest.h>

#include <QList>

#include <ostream>

// gtest picks this overload up to print THTTPProgressView values in failure messages.
void PrintTo(const THTTPProgressView &view, std::ostream *out)
{
    *out << "{" << view.Caption.toStdString() << (view.GaugeVisible ? ", gauge " : ", no gauge ")
         << view.GaugePosition << "/" << view.GaugeMaximum << ", current " << view.CurrentSize.toStdString()
         << ", total " << view.TotalSize.toStdString() << ", speed " << view.TotalSpeed.toStdString()
         << ", elapsed " << view.TimeElapsed.toStdString() << ", left " << view.TimeLeft.toStdString() << "}";
}

namespace {

struct TEvent
{
    TWIProgressKind kind;
    qint64 value;
    qint64 atMs;
};

// Takes the position before the maximum so the case rows read naturally, then passes them on in
// the order the view's initialiser expects.
THTTPProgressView View(const QString &caption, bool gauge, qint64 position, qint64 maximum, const QString &current,
                       const QString &total, const QString &speed, const QString &elapsed, const QString &left)
{
    return {caption, gauge, maximum, position, current, total, speed, elapsed, left};
}

} // namespace

TEST(THTTPProgressModel, ShowsEachTransferFromItsEvents)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    struct Case
    {
        const char *name;
        QString title;
        bool showSend;
        bool showReceive;
        QLocale locale;
        QList<TEvent> events;
        THTTPProgressView expected;
    };
    // Speed is bytes per second since the begin event, and time left is the remaining bytes
    // divided by that speed, truncated to whole seconds. For example, 500 of 1250 bytes arriving 2
    // s after a begin at 1000 ms give 250 B/s and (1250 - 500) / 250 = 3 s left. Sending 40 of 100
    // bytes in 5 s gives 8 B/s and 60 / 8 = 7.5, shown as 7 s. Unknown figures show as "?".
    const Case cases[] = {
        {"nothing yet", "Setup", true, true, english, {},
         View("Preparing: Setup", false, 0, 0, "?", "?", "?", "00:00:00", "00:00:00")},
        {"an empty title leaves the word alone", "", true, true, english, {{wipReceiveBegin, 1250, 0}},
         View("Receiving", true, 0, 1250, "0", "1,250", "?", "00:00:00", "?")},
        {"speed and time left from the average so far", "Setup", true, true, english,
         {{wipReceiveBegin, 1250, 1000}, {wipResponseReceived, 500, 3000}},
         View("Receiving: Setup", true, 500, 1250, "500", "1,250", "250", "00:00:02", "00:00:03")},
        {"without Content-Length the total is unknown", "Setup", true, true, english,
         {{wipReceiveBegin, 0, 0}, {wipResponseReceived, 1000, 1000}},
         View("Receiving: Setup", true, 0, 0, "1,000", "?", "1,000", "00:00:01", "?")},
        {"the end tells the total", "Setup", true, true, english,
         {{wipReceiveBegin, 0, 0}, {wipResponseReceived, 1000, 1000}, {wipResponseReceived, 3000, 2000},
          {wipReceiveEnd, 4000, 2000}},
         View("Receiving: Setup", true, 4000, 4000, "4,000", "4,000", "2,000", "00:00:02", "00:00:00")},
        {"sending then receiving, the elapsed time starting again", "Setup", true, true, english,
         {{wipSendBegin, 100, 0}, {wipRequestSent, 100, 5000}, {wipSendEnd, 100, 5000}, {wipReceiveBegin, 200, 6000}},
         View("Receiving: Setup", true, 0, 200, "0", "200", "?", "00:00:00", "?")},
        {"sending", "Setup", true, true, english, {{wipSendBegin, 100, 0}, {wipRequestSent, 40, 5000}},
         View("Sending: Setup", true, 40, 100, "40", "100", "8", "00:00:05", "00:00:07")},
        {"sending not shown", "Setup", false, true, english, {{wipSendBegin, 100, 0}, {wipRequestSent, 40, 5000}},
         View("Preparing: Setup", false, 0, 0, "?", "?", "?", "00:00:00", "00:00:00")},
        {"receiving not shown", "Setup", true, false, english,
         {{wipReceiveBegin, 100, 0}, {wipResponseReceived, 40, 5000}, {wipReceiveEnd, 40, 5000}},
         View("Preparing: Setup", false, 0, 0, "?", "?", "?", "00:00:00", "00:00:00")},
        {"other kinds change nothing", "Setup", true, true, english,
         {{wipConnectingToServer, 0, 0}, {wipHandleCreated, 0, 0}, {wipReceivingResponse, 0, 10}},
         View("Preparing: Setup", false, 0, 0, "?", "?", "?", "00:00:00", "00:00:00")},
        {"hours are not wrapped at a day", "Setup", true, true, english,
         {{wipReceiveBegin, 100000000, 0}, {wipResponseReceived, 1000, 1000}},
         View("Receiving: Setup", true, 1000, 100000000, "1,000", "100,000,000", "1,000", "00:00:01", "27:46:39")},
        {"more bytes than announced leave no time", "Setup", true, true, english,
         {{wipReceiveBegin, 100, 0}, {wipResponseReceived, 150, 1000}},
         View("Receiving: Setup", true, 100, 100, "150", "100", "150", "00:00:01", "00:00:00")},
        {"the locale's separators", "Setup", true, true, german,
         {{wipReceiveBegin, 2500000, 0}, {wipResponseReceived, 1250000, 1000}},
         View("Receiving: Setup", true, 1250000, 2500000, "1.250.000", "2.500.000", "1.250.000", "00:00:01",
              "00:00:01")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh model per case, since the view depends on every event before it. At 1,000 B/s,
        // 99,999,000 bytes left give 99,999 s, shown as 27:46:39. 150 bytes against an announced
        // 100 pin the gauge at 100 with no time left.
        THTTPProgressModel model(c.title, c.showSend, c.showReceive, c.locale);
        for (const TEvent &event : c.events)
            model.Event(event.kind, event.value, event.atMs);
        EXPECT_EQ(model.View(), c.expected);
    }
}

TEST(THTTPProgressModel, TellsWhenTheViewChanged)
{
    // Event returns whether the view changed: wipConnectingToServer and wipReceivingResponse leave
    // it as it was and return false.
    THTTPProgressModel model(QStringLiteral("Setup"), true, true, QLocale(QLocale::English));
    EXPECT_FALSE(model.Event(wipConnectingToServer, 0, 0));
    EXPECT_TRUE(model.Event(wipReceiveBegin, 100, 0));
    EXPECT_FALSE(model.Event(wipReceivingResponse, 0, 10));
    EXPECT_TRUE(model.Event(wipResponseReceived, 10, 1000));
}
