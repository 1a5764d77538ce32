/*
 * Sends one mail over SMTP with libcurl and builds the header values it carries. TCurlSmtp::Send
 * checks the server and recipients, then fills one easy handle with the URL, TLS policy,
 * time-outs, envelope sender and recipients. It adds a header list and a MIME body of one text
 * part plus one part per attachment file, and performs the transfer in one blocking call. The
 * header helpers turn CR and LF into blanks so no value can start a header line of its own, and
 * they write non-ASCII text as RFC 2047 encoded words. All libcurl objects live in a CurlHandles
 * on the stack, so an exception thrown midway still frees them.
 */
#include "Platform/Mail/SmtpMail.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

// RFC 2047 keeps an encoded word within 75 characters: "=?UTF-8?B?" + 60 base64 digits + "?=".
constexpr qsizetype EncodedWordBytes = 45;

// call_once runs curl_global_init a single time per process, the first time any Send reaches here,
// however many threads arrive at once.
void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Example: "Hi\r\nBcc: x" becomes "Hi  Bcc: x", one line that cannot open a header of its own.
QString lineBreaksBlanked(const QString &text)
{
    QString result = text;
    result.replace(u'\r', u' ').replace(u'\n', u' ');
    return result;
}

// True when every character is printable ASCII (0x20 to 0x7E) or a tab; empty text counts as
// ASCII.
bool isAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7E || (c.unicode() < 0x20 && c != u'\t'))
            return false;
    }
    return true;
}

// Example: 50 two-byte characters (100 bytes) give words over bytes 0-44, 44-88 and 88-100,
// because each cut at 45 and 89 lands inside a character and moves back one byte; empty text gives
// an empty result.
QByteArray encodedWords(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    QByteArray result;
    qsizetype start = 0;
    while (start < bytes.size()) {
        // The back-up below stops at start + 1, so every word holds at least one byte and the loop
        // always advances.
        qsizetype end = std::min(start + EncodedWordBytes, bytes.size());
        // Never split a character: back up to the start of the one that does not fit.
        while (end < bytes.size() && end > start + 1 && (quint8(bytes.at(end)) & 0xC0) == 0x80)
            --end;
        // Decoders drop the blank between adjacent encoded words, so the words read back as one
        // text.
        if (!result.isEmpty())
            result += ' ';
        result += "=?UTF-8?B?" + bytes.mid(start, end - start).toBase64() + "?=";
        start = end;
    }
    return result;
}

// CRLF is collapsed to LF before lone CR is, otherwise each CRLF would become two breaks; e.g.
// "a\rb\r\nc\n" becomes "a\nb\nc\n" and then "a\r\nb\r\nc\r\n", the line ends SMTP needs.
QByteArray bodyLinesNormalized(const QString &body)
{
    QString text = body;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return text.toUtf8();
}

// Only .jpg and .jpeg, in any case, are typed image/jpeg; every other file, including one with no
// suffix, goes as application/octet-stream.
QByteArray attachmentType(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") ? "image/jpeg"
                                                                               : "application/octet-stream";
}

// Frees the MIME tree and both lists before the easy handle; a member still null is passed to the
// free calls as it is, so a partly built set is released too.
struct CurlHandles
{
    CURL *easy = nullptr;
    curl_slist *recipients = nullptr;
    curl_slist *headers = nullptr;
    curl_mime *mime = nullptr;

    ~CurlHandles()
    {
        curl_mime_free(mime);
        curl_slist_free_all(headers);
        curl_slist_free_all(recipients);
        if (easy)
            curl_easy_cleanup(easy);
    }
};

// On failure curl_slist_append leaves the old list untouched, and because the caller's assignment
// never runs, the handles still own it and free it.
curl_slist *slistAppend(curl_slist *list, const QByteArray &line)
{
    curl_slist *appended = curl_slist_append(list, line.constData());
    if (!appended)
        throw ESmtpError(QStringLiteral("Out of memory while preparing the mail"));
    return appended;
}

} // namespace

// Example: "Hello" goes out unchanged as Latin-1 bytes, which equal its ASCII, while "Grüße" holds
// ü above 0x7E and becomes an encoded word.
QByteArray MailHeaderTextEncode(const QString &text)
{
    const QString value = lineBreaksBlanked(text);
    return isAscii(value) ? value.toLatin1() : encodedWords(value);
}

QByteArray MailHeaderAddressEncode(const QString &address)
{
    const QString value = lineBreaksBlanked(address).trimmed();
    const qsizetype open = value.lastIndexOf(u'<');
    if (open < 0 || !value.endsWith(u'>'))
        return value.toUtf8();
    const QString name = value.left(open).trimmed();
    const QByteArray mailBox = value.mid(open).toUtf8();
    if (name.isEmpty())
        return mailBox;
    return MailHeaderTextEncode(name) + ' ' + mailBox;
}

QStringList MailAddressesSplit(const QString &recipients)
{
    QStringList result;
    const QString text = lineBreaksBlanked(recipients);
    for (const QString &item : text.split(QRegularExpression(QStringLiteral("[,;]")))) {
        const QString entry = item.trimmed();
        if (!entry.isEmpty())
            result.append(entry);
    }
    return result;
}

QString MailAddressBare(const QString &address)
{
    const QString value = lineBreaksBlanked(address).trimmed();
    const qsizetype open = value.lastIndexOf(u'<');
    if (open < 0 || !value.endsWith(u'>'))
        return value;
    return value.mid(open + 1, value.size() - open - 2).trimmed();
}

// Returns normally only when curl_easy_perform reports CURLE_OK; every failed check or libcurl
// failure before or during it leaves by ESmtpError.
void TCurlSmtp::Send()
{
    globalInit();
    const TSmtpMessage &message = Message();

    QUrl url;
    url.setScheme(QStringLiteral("smtp"));
    url.setHost(Host.trimmed());
    url.setPort(Port);
    // A blank host, a host QUrl rejects, or a port outside 1 to 65535 fails before any connection
    // is made.
    if (Host.trimmed().isEmpty() || !url.isValid() || Port <= 0 || Port > 65535)
        throw ESmtpError(QStringLiteral("Invalid SMTP server \"%1:%2\"").arg(lineBreaksBlanked(Host)).arg(Port));
    const QStringList recipients = MailAddressesSplit(message.Recipients);
    if (recipients.isEmpty())
        throw ESmtpError(QStringLiteral("No recipient address"));

    CurlHandles h;
    h.easy = curl_easy_init();
    if (!h.easy)
        throw ESmtpError(QStringLiteral("Could not start an SMTP session"));
    // Zeroed first, so the failure path can tell whether libcurl wrote its own error text here.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const auto set = [&h](CURLoption option, auto value) { curl_easy_setopt(h.easy, option, value); };

    const QByteArray urlBytes = url.toEncoded();
    const QByteArray from = MailAddressBare(message.From).toUtf8();
    const QByteArray userName = UserName.toUtf8();
    const QByteArray password = Password.toUtf8();
    const QByteArray caFile = CAFile.toUtf8();
    // With a login, TLS is required (CURLUSESSL_ALL); without one, STARTTLS is tried and plain
    // text is allowed. Peer certificate and host name are verified either way.
    const bool login = AuthenticationType == atLogin;
    set(CURLOPT_URL, urlBytes.constData());
    set(CURLOPT_ERRORBUFFER, errorBuffer);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_USE_SSL, long(login ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    // An empty CAFile leaves libcurl's default trust store in place.
    if (!caFile.isEmpty())
        set(CURLOPT_CAINFO, caFile.constData());
    set(CURLOPT_CONNECTTIMEOUT, long(TimeOutSeconds));
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, long(TimeOutSeconds));
    set(CURLOPT_MAIL_FROM, from.constData());
    if (login) {
        set(CURLOPT_USERNAME, userName.constData());
        set(CURLOPT_PASSWORD, password.constData());
    }

    QStringList toHeader;
    // Each recipient is used twice: its bare mailbox goes into the RCPT TO list, and its encoded
    // full form goes into the To header.
    for (const QString &recipient : recipients) {
        h.recipients = slistAppend(h.recipients, MailAddressBare(recipient).toUtf8());
        toHeader.append(QString::fromUtf8(MailHeaderAddressEncode(recipient)));
    }
    set(CURLOPT_MAIL_RCPT, h.recipients);

    // For an SMTP MIME mail, libcurl takes the top-level headers from CURLOPT_HTTPHEADER; the date
    // is local time in RFC 2822 form.
    h.headers = slistAppend(h.headers, "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1());
    if (!message.From.trimmed().isEmpty())
        h.headers = slistAppend(h.headers, "From: " + MailHeaderAddressEncode(message.From));
    h.headers = slistAppend(h.headers, "To: " + toHeader.join(QLatin1String(", ")).toUtf8());
    h.headers = slistAppend(h.headers, "Subject: " + MailHeaderTextEncode(message.Subject));
    set(CURLOPT_HTTPHEADER, h.headers);

    h.mime = curl_mime_init(h.easy);
    // Example: an empty ContentType becomes "text/plain; charset=UTF-8"; a type that already names
    // a charset is kept as given.
    QByteArray contentType = lineBreaksBlanked(message.ContentType).trimmed().toLatin1();
    if (contentType.isEmpty())
        contentType = "text/plain";
    if (!contentType.toLower().contains("charset="))
        contentType += "; charset=UTF-8";
    const QByteArray body = bodyLinesNormalized(message.Body);
    curl_mimepart *text = curl_mime_addpart(h.mime);
    curl_mime_data(text, body.constData(), size_t(body.size()));
    curl_mime_type(text, contentType.constData());
    curl_mime_encoder(text, "quoted-printable");
    // curl_mime_filedata records the path and uses its base name as the part's file name; the file
    // itself is read during perform.
    for (const QString &path : message.Attachments()) {
        const QByteArray file = path.toUtf8();
        curl_mimepart *part = curl_mime_addpart(h.mime);
        if (curl_mime_filedata(part, file.constData()) != CURLE_OK)
            throw ESmtpError(QStringLiteral("Can not attach file \"%1\"").arg(path));
        curl_mime_type(part, attachmentType(path).constData());
        curl_mime_encoder(part, "base64");
    }
    set(CURLOPT_MIMEPOST, h.mime);

    const CURLcode result = curl_easy_perform(h.easy);
    // CURLE_USE_SSL_FAILED can only follow CURLUSESSL_ALL, that is a login, so it is reported as a
    // missing STARTTLS.
    if (result == CURLE_USE_SSL_FAILED)
        throw ESmtpError(QStringLiteral("The mail server offers no encrypted connection (STARTTLS), so the login was "
                                        "not sent"));
    // libcurl's own error text comes first, with the generic text of the code as fallback, plus
    // the server's last reply code when one arrived.
    if (result != CURLE_OK) {
        const QString detail =
            QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(result));
        long reply = 0;
        curl_easy_getinfo(h.easy, CURLINFO_RESPONSE_CODE, &reply);
        throw ESmtpError(reply > 0 ? QStringLiteral("%1 (server reply %2)").arg(detail).arg(reply) : detail);
    }
}
