/*
 * Turns the MJPEG reader's status bits and failure condition, the decoder's last error and an
 * address error into one stream state and its pane text. IPCameraStreamStateMake picks the kind in
 * a fixed order: an address error first, then a stream that does not play (Idle), then pictures
 * that arrive, then a named fault, and otherwise Connecting.
 */
#include "Source/Engine/SV_IPCameraStreamState.h"

#include "Platform/Http/HttpRequest.h"

namespace {

// The transfer's error in words that stay the same from one try to the next (its own text may
// carry times and ports).
QString TransferError(const MjpegReader::Condition &condition)
{
    // With errorCode 0 the reader's own text is used as it is.
    return condition.errorCode != 0 ? HttpRequest::curlErrorText(condition.errorCode) : condition.text;
}

QString FaultReason(const MjpegReader::Condition &condition)
{
    using Fault = MjpegReader::Fault;
    switch (condition.fault) {
    case Fault::CannotConnect:
        return QStringLiteral("Cannot connect: ") + TransferError(condition);
    case Fault::HttpStatus:
        // Only 401 and 403 get the fixed wording with the code; any other status keeps the
        // reader's text.
        if (condition.httpStatus == 401 || condition.httpStatus == 403)
            return QStringLiteral("Login refused (%1)").arg(condition.httpStatus);
        return condition.text;
    case Fault::NoStream:
    case Fault::NoPictures:
        return QStringLiteral("No picture stream");
    case Fault::Lost:
        return QStringLiteral("Connection lost: ") + TransferError(condition);
    case Fault::None:
        break;
    }
    // Fault::None gives an empty reason, which the caller takes as still connecting.
    return QString();
}

} // namespace

QString TSV_IPCameraStreamState::Text() const
{
    if (Kind != TKind::Failed)
        return QString();
    if (NextTryInMs >= 0)
        return Reason + QStringLiteral("\nreconnecting in %1 s").arg((NextTryInMs + 999) / 1000);
    return Reconnecting ? Reason + QStringLiteral("\nreconnecting") : Reason;
}

TSV_IPCameraStreamState IPCameraStreamStateMake(int status, const MjpegReader::Condition &condition,
                                                const QString &pictureError, const QString &addressError)
{
    TSV_IPCameraStreamState state;
    // An address error comes before everything else, even a stream that does not play.
    if (!addressError.isEmpty()) {
        state.Kind = TSV_IPCameraStreamState::TKind::Failed;
        state.Reason = QStringLiteral("Invalid camera address");
        state.Detail = addressError;
        return state;
    }
    if (!condition.playing)
        return state;
    state.NextTryInMs = condition.nextTryInMs;
    state.FailedTries = condition.failedTries;
    // Pictures count only while no new connection try runs; with both bits set the state falls
    // through to the fault checks.
    const bool pictures = (status & MjpegReader::StatusPictures) && !(status & MjpegReader::StatusConnecting);
    if (pictures) {
        if (pictureError.isEmpty()) {
            state.Kind = TSV_IPCameraStreamState::TKind::Pictures;
        } else {
            state.Kind = TSV_IPCameraStreamState::TKind::Failed;
            state.Reason = QStringLiteral("Pictures do not decode");
            state.Detail = pictureError;
        }
        return state;
    }
    const QString reason = FaultReason(condition);
    if (reason.isEmpty()) {
        state.Kind = TSV_IPCameraStreamState::TKind::Connecting;
        return state;
    }
    state.Kind = TSV_IPCameraStreamState::TKind::Failed;
    state.Reason = reason;
    state.Detail = condition.text;
    // Text uses this only when no countdown is set, that is when NextTryInMs is below 0.
    state.Reconnecting = (status & MjpegReader::StatusConnecting) != 0;
    return state;
}
