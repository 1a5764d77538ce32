/*
 * Checks how IPCameraStreamStateMake turns a reader's status bits, its Condition, a picture decode
 * error and an address error into a state kind and a text for the user. It also checks that SameAs
 * ignores the countdown and the try count. Each table row runs under SCOPED_TRACE, so a failing
 * row is named. The Playing helper builds a playing Condition with only the fault fields filled
 * in.
 */
#include "Source/Engine/SV_IPCameraStreamState.h"

#include <gtest/gtest.h>

using Fault = MjpegReader::Fault;
using TKind = TSV_IPCameraStreamState::TKind;

namespace {

constexpr int Ready = MjpegReader::StatusReady;
// Status values are bit sets: Pictures and Connecting each add one flag on top of StatusReady, so
// a state can be ready and connecting at once.
constexpr int Pictures = MjpegReader::StatusReady | MjpegReader::StatusPictures;
constexpr int Connecting = MjpegReader::StatusReady | MjpegReader::StatusConnecting;

// The defaults mean no fault, no text, no HTTP status and a nextTryInMs of -1. The expected texts
// show -1 as a bare "reconnecting" with no time.
MjpegReader::Condition Playing(Fault fault = Fault::None, const QString &text = QString(), int httpStatus = 0,
                               qint64 nextTryInMs = -1)
{
    MjpegReader::Condition condition;
    condition.playing = true;
    condition.fault = fault;
    condition.text = text;
    condition.httpStatus = httpStatus;
    condition.nextTryInMs = nextTryInMs;
    return condition;
}

} // namespace

TEST(TSV_IPCameraStreamState, SaysWhyAndWhenTheNextTryComes)
{
    struct Case
    {
        const char *name;
        int status;
        MjpegReader::Condition condition;
        QString pictureError;
        QString addressError;
        TKind kind;
        QString text;
    };
    const QString refused = QStringLiteral("Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server");
    // The countdown is shown rounded up to whole seconds: 1500 ms shows as "in 2 s", 19001 as "in
    // 20 s" and 5000 as "in 5 s", while 0 stays "in 0 s".
    MjpegReader::Condition cannotConnect = Playing(Fault::CannotConnect, refused, 0, 1500);
    cannotConnect.errorCode = 7;
    // A decode error turns only a Pictures state into Failed; in the reconnecting row the
    // connection fault wins. An address error with status 0 gives Failed without any reader state.
    const Case cases[] = {
        {"stopped", Ready, MjpegReader::Condition(), {}, {}, TKind::Idle, {}},
        {"first try", Connecting, Playing(), {}, {}, TKind::Connecting, {}},
        {"pictures", Pictures, Playing(), {}, {}, TKind::Pictures, {}},
        {"401, waiting", Connecting, Playing(Fault::HttpStatus, "The camera answered 401 Unauthorized", 401, 19001),
         {}, {}, TKind::Failed, "Login refused (401)\nreconnecting in 20 s"},
        {"403, trying", Connecting, Playing(Fault::HttpStatus, "The camera answered 403 Forbidden", 403), {}, {},
         TKind::Failed, "Login refused (403)\nreconnecting"},
        {"404", Connecting, Playing(Fault::HttpStatus, "The camera answered 404 Not Found", 404, 0), {}, {},
         TKind::Failed, "The camera answered 404 Not Found\nreconnecting in 0 s"},
        {"no stream", Connecting, Playing(Fault::NoStream, "The camera sent no Motion JPEG stream", 0, 5000), {}, {},
         TKind::Failed, "No picture stream\nreconnecting in 5 s"},
        {"connected, no pictures", Ready, Playing(Fault::NoPictures, "No picture came for 3 s"), {}, {}, TKind::Failed,
         "No picture stream"},
        // In the transfer's words that stay the same from try to try.
        {"cannot connect", Connecting, cannotConnect, {}, {}, TKind::Failed,
         "Cannot connect: Couldn't connect to server\nreconnecting in 2 s"},
        {"lost", Connecting, Playing(Fault::Lost, "The camera ended the stream"), {}, {}, TKind::Failed,
         "Connection lost: The camera ended the stream\nreconnecting"},
        {"pictures that do not decode", Pictures, Playing(), "JPEG decoder: Unsupported marker type 0x4a", {},
         TKind::Failed, "Pictures do not decode"},
        {"a decode error while reconnecting counts for nothing", Connecting,
         Playing(Fault::Lost, "The camera ended the stream"), "JPEG decoder: x", {}, TKind::Failed,
         "Connection lost: The camera ended the stream\nreconnecting"},
        {"no address", 0, MjpegReader::Condition(), {}, "Invalid host name", TKind::Failed, "Invalid camera address"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TSV_IPCameraStreamState state = IPCameraStreamStateMake(c.status, c.condition, c.pictureError, c.addressError);
        EXPECT_EQ(state.Kind, c.kind);
        EXPECT_EQ(state.Text(), c.text);
    }
}

TEST(TSV_IPCameraStreamState, TheCountdownAndTheTriesMakeNoChangeOfState)
{
    // Builds a Connecting state from an HTTP status fault, varying only the status, the countdown
    // and the failed-try count.
    const auto answered = [](int httpStatus, qint64 nextTryInMs, int tries) {
        MjpegReader::Condition condition =
            Playing(Fault::HttpStatus, QStringLiteral("The camera answered %1").arg(httpStatus), httpStatus, nextTryInMs);
        condition.failedTries = tries;
        return IPCameraStreamStateMake(Connecting, condition, QString());
    };
    const TSV_IPCameraStreamState first = answered(401, 20000, 1);
    // The same status with another countdown and seven tries instead of one is still the same
    // state, so a caller comparing with SameAs sees no change while the countdown runs. A
    // different status or kind does count as a change.
    EXPECT_TRUE(first.SameAs(answered(401, -1, 7)));
    EXPECT_FALSE(first.SameAs(answered(500, 20000, 1)));
    EXPECT_FALSE(first.SameAs(IPCameraStreamStateMake(Pictures, Playing(), QString())));
}
