/*
 * Decides whether the update page should be shown. It reads the command line and skips the service
 * when the last check is too recent. It then builds the page URL and the check URL by appending
 * query pairs, and asks the service. UpdateCheck drives the other functions. The settings value
 * "LastUpgradeCheck" is the state they share: the throttle reads it, and TLastCheckStamp rewrites
 * it when UpdateCheck leaves, whether by return or by exception.
 */
#include "Tools/PictoLinkUpdate/UpdateCheck.h"

#include "Platform/Messages/WindowMessages.h"
#include "Source/Base/SV_Settings.h"
#include "xuLib/Common/StringExt.h"
#include "xuLib/Common/WinInetExt.h"

namespace {

// Moves "LastUpgradeCheck" to the clock's time when the check ends, however it ends.
class TLastCheckStamp
{
public:
    // Only a reference is held, so the clock must outlive the stamp; UpdateCheck's clock parameter
    // does.
    explicit TLastCheckStamp(const TUpdaterClock &clock) : m_clock(clock) {}
    ~TLastCheckStamp()
    {
        // An exception may be passing: a failed write must not end the program.
        try {
            LastUpgradeCheckSet(m_clock());
        } catch (...) {
        }
    }
    TLastCheckStamp(const TLastCheckStamp &) = delete;
    TLastCheckStamp &operator=(const TLastCheckStamp &) = delete;

private:
    const TUpdaterClock &m_clock;
};

} // namespace

bool ParamWordPresent(const QStringList &parameters, const QString &word)
{
    for (const QString &parameter : parameters)
        if (parameter.compare(word, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

TDateTime LastUpgradeCheckGet()
{
    TSV_Settings settings;
    return settings.ReadDateTime(SV_Upgrade::Section, SV_Upgrade::LastUpgradeCheck,
                                 SV_Upgrade::LastUpgradeCheckDefault);
}

void LastUpgradeCheckSet(TDateTime value)
{
    TSV_Settings settings;
    settings.WriteDateTime(SV_Upgrade::Section, SV_Upgrade::LastUpgradeCheck, value);
}

QString URLQueryPairAppend(const QString &url, const QString &name, const QString &value)
{
    QString result = url;
    if (!result.endsWith(QLatin1Char('&')))
        result += QLatin1Char('&');
    return result + URLEncode(name) + QLatin1Char('=') + URLEncode(value);
}

QString UpdatePageURLBuild(const QString &firstParameter, bool silent)
{
    return URLQueryPairAppend(firstParameter, QStringLiteral("clinc"),
                              silent ? QStringLiteral("1") : QStringLiteral("0"));
}

QString UpdateCheckRequestURLBuild(const QString &pageURL)
{
    return URLQueryPairAppend(pageURL, QStringLiteral("uc"), QStringLiteral("1"));
}

bool NoUpdatesNotify()
{
    return WindowMessages::MessageSend(UpdaterMainProgramClass, WM_NOUPDATESFOUND)
           != WindowMessages::TSendResult::NoWindow;
}

bool UpdateCheck(const QStringList &parameters, QString &pageURL, const TUpdaterClock &clock)
{
    if (parameters.isEmpty())
        return false;
    const bool force = ParamWordPresent(parameters, QStringLiteral("force"));
    const bool silent = ParamWordPresent(parameters, QStringLiteral("silent"));
    // The stamp is made before the throttle test, so every run with parameters rewrites it, a
    // throttled run included.
    const TLastCheckStamp stamp(clock);
    // Worked: last check at 0.5 (noon) plus the 0.125 interval is 0.625; at 0.6 that is not
    // exceeded and nothing is asked, while at 0.7 the service is asked.
    if (!force && !(clock() > LastUpgradeCheckGet() + UpdateCheckInterval))
        return false;

    pageURL = UpdatePageURLBuild(parameters.first(), silent);
    QByteArray reply;
    // A refusal by the service is no answer about updates: it counts as a failed connection.
    if (!WIHttpGet(UpdateCheckRequestURLBuild(pageURL), reply))
        EWIErrorRaise(QStringLiteral("The update service refused the update check"));
    const bool updateExists = reply.startsWith("Msg:OK");
    if (!updateExists && force && !silent)
        NoUpdatesNotify();
    return updateExists;
}
