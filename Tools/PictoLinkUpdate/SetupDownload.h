#pragma once

// Fetching the setup program from the address the update page names and starting it. The transfer
// runs on the HTTP progress dialog's worker and touches no widget; checking the saved file again
// and starting it run on the main thread. The page and the service are trusted for nothing:
// the address, and every redirect's location, must be https (plain http only when "AllowHttpDownload"
// is 1) on a host inside the service's domain, the body is capped at SetupSizeMax and must carry the page's CRC-64, and it is
// kept only in a new private folder (mode 0700) under the temporary folder. Right before the start
// the saved file's CRC-64 is checked again, then it is made executable and started from an
// argument vector.

#include <QString>

class TWIHttpConnection;

// The setup program's file name in its folder.
inline const QString SetupFileName = QStringLiteral("KivoSetup.exe");
// The longest setup program taken, in bytes.
constexpr qint64 SetupSizeMax = qint64(1) << 30;
// Failure texts: every download failure, and a setup program that would not start.
inline const QString SetupDownloadFailure = QStringLiteral("Can't download setup file");
inline const QString SetupStartFailure = QStringLiteral("Can't start upgrade");

// The setup program saved in this run and the CRC-64 it passed with; empty path until then.
struct TSetupFile
{
    QString path;
    QString hash;

    QString Folder() const;
    // Whether the saved file is still there (as a file, not a link).
    bool Saved() const;
};

// How far a transfer got; a cancel while reading ends it silently.
enum class TSetupTransferStage { Checking, Sending, Reading, Checked };

// Whether the setup may be asked for at the address: https, or http when allowHttp is set, on a
// host inside the service's domain.
bool SetupAddressAcceptable(const QString &url, bool allowHttp);

// Worker thread. Posts "A" to the address and streams a 200 reply's body into a new private
// folder; the body must not begin with "Err:" and its CRC-64 must equal expectedHash exactly. On
// success fills file. Any failure leaves nothing behind and raises Exception(SetupDownloadFailure),
// or the client's EWIError while reading; a refused address or an empty expectedHash raises before
// any request. stage tells how far it got.
void SetupTransfer(TWIHttpConnection &connection, const QString &url, const QString &expectedHash, bool allowHttp,
                   TSetupFile &file, TSetupTransferStage &stage);

// Whether a transfer that ended with the progress dialog's message was cancelled while reading
// (shown as nothing); any other message is a failure to show.
bool SetupTransferAborted(const QString &message, TSetupTransferStage stage);

// Whether the saved file still carries its CRC-64.
bool SetupFileVerify(const TSetupFile &file);
// Removes the saved file and its folder, and forgets them.
void SetupFileDiscard(TSetupFile &file);
// Makes the saved file executable and starts it in its folder, without waiting; false when it
// could not be started.
bool SetupFileStart(const TSetupFile &file);
