#pragma once

#include "Platform/Camera/MjpegReader.h"

#include <QString>

// What a network camera's picture stream is doing, as the user sees it: in its pane (over the
// picture area), its tray item and the tray icon's hint, and as the program log tells each change.
// A plain value made from the stream reader's status and condition and from the camera's last
// decoded picture; no thread, no clock of its own.
struct TSV_IPCameraStreamState
{
    enum class TKind {
        Idle,       // the stream does not play
        Connecting, // first try, nothing failed yet
        Pictures,   // pictures come and decode
        Failed,     // no usable pictures: Reason says why
    };

    TKind Kind = TKind::Idle;
    // "Login refused (401)", "No picture stream", "Cannot connect: ..."; empty unless Failed.
    QString Reason;
    // The reader's own words or the decoder's, for the log; may be empty.
    QString Detail;
    // The wait before the next try, -1 while a try runs or none is planned.
    qint64 NextTryInMs = -1;
    // Tries that failed since the last picture.
    int FailedTries = 0;
    // The reader is trying again (or waits to).
    bool Reconnecting = false;

    bool FailedGet() const { return Kind == TKind::Failed; }
    // The pane's text: the reason, and while the reader tries again, on a second line
    // "reconnecting in N s" (or "reconnecting" while the try runs); empty unless Failed.
    QString Text() const;
    // Kind and reason are the same: the countdown and the count of tries make no change of state.
    bool SameAs(const TSV_IPCameraStreamState &other) const { return Kind == other.Kind && Reason == other.Reason; }
};

// The state of a stream: the reader's status bits and condition, and the decoder's text when the
// camera's last decoded picture did not decode (empty when it did). addressError: why the camera's
// address makes no URL (empty when it does); the stream is then wanted but cannot play.
TSV_IPCameraStreamState IPCameraStreamStateMake(int status, const MjpegReader::Condition &condition,
                                                const QString &pictureError, const QString &addressError = QString());
