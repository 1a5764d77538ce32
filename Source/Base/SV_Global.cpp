/*
 * Collects product-wide helpers: tag lists for the product's texts and the license resource,
 * conversions of dates and intervals to and from days, web folder paths, camera number text, and
 * name validation that warns the user. Nothing here shares state except the domain strings and the
 * reseller record. Each of those is built once, on first use.
 */
#include "Source/Base/SV_Global.h"

#include "xuLib/Common/DateTimeExt.h"
#include "xuLib/Common/ModulesExt.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/Common/ControlChars.h"
#include "xuLib/Common/StringExt.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <cmath>

namespace {

// Built once, on the first call. A function-local static is initialised only once, even when
// threads race to reach it.
const QString &CompanyDomainCapitalized()
{
    static const QString text = StrCapitalizeWords(SV_CompanyDomain);
    return text;
}

const QString &CompanyDomainUpper()
{
    static const QString text = SV_CompanyDomain.toUpper();
    return text;
}

} // namespace

const TPL_ResellerInfoRecord SV_ResellerInfoBuild = {QString(), QStringLiteral("http://www.kivorizi.example")};

// The current record starts as a copy of the build's record. It is returned by reference, so a
// change made by a caller holds for the rest of the process.
TPL_ResellerInfoRecord &ResellerInfo()
{
    static TPL_ResellerInfoRecord current = SV_ResellerInfoBuild;
    return current;
}

void ProductTagsGet(QStringList &tags)
{
    // Names and values alternate: each even index holds a tag name and the next index holds its
    // value. The year is read anew at each call and padded to four digits.
    tags = {QStringLiteral("SetupFile"),
            SV_SetupFile,
            QStringLiteral("ProductName"),
            SV_ProductName,
            QStringLiteral("ProductNameUpper"),
            SV_ProductName.toUpper(),
            QStringLiteral("ApplicationName"),
            SV_ApplicationName,
            QStringLiteral("CompanyName"),
            SV_CompanyName,
            QStringLiteral("CompanyNameUpper"),
            CompanyDomainUpper(),
            QStringLiteral("CompanyDomainCapitalized"),
            CompanyDomainCapitalized(),
            QStringLiteral("CompanyDomainUpper"),
            CompanyDomainUpper(),
            QStringLiteral("CopyrightYear"),
            QString::number(QDate::currentDate().year()).rightJustified(4, u'0')};
}

void LicenseAgreementTextGet(QString &text)
{
    // The resource bytes are decoded as UTF-8 before the tags are replaced.
    const QByteArray resource = ResourceBytesGet(QStringLiteral("License"));
    QStringList tags;
    ProductTagsGet(tags);
    text = TagsReplace(QString::fromUtf8(resource), tags);
}

QString DateTimeToStrFormat(int flags, double time)
{
    // Only the two low bits may be set, so a negative value or any value above 3 throws. Flags 1
    // gives the pattern "MM/dd/yyyy hh:mm:ss AP", and flags 3 gives "MM/dd/yyyy hh:mm AP".
    if (flags < 0 || flags > (DTF_ExcludeMSec | DTF_ExcludeSec))
        throw Exception(QStringLiteral("DateTimeToStrFormat: Only sec and msec are excludeable"));
    const QStringList parts = {QStringLiteral("Sec"), (flags & DTF_ExcludeSec) ? QString() : QStringLiteral(":ss"),
                               QStringLiteral("MSec"), (flags & DTF_ExcludeMSec) ? QString() : QStringLiteral(":zzz")};
    const QString pattern = TagsReplace(QStringLiteral("MM/dd/yyyy hh:mm<~Sec~><~MSec~> AP"), parts);
    // The C locale gives the same digits and AM/PM text on every system.
    return QLocale::c().toString(DateTimeToQDateTime(time), pattern);
}

double NextImageIntervalToDays(bool forward, int value, TSV_NextImageIntervalUnit unit)
{
    double length = 0;
    // Each unit becomes its length as a fraction of a day. A frame has no length in time, so
    // frames give 0. For example, 30 minutes backward gives -30/1440, about -0.0208 days.
    switch (unit) {
    case niiuMinute: length = 1.0 / 1440; break;
    case niiuHour: length = 1.0 / 24; break;
    case niiuDay: length = 1; break;
    case niiuFrame: length = 0; break;
    }
    const double days = value * length;
    return forward ? days : -days;
}

QString WebFolderGet(const QString &baseFolder)
{
    // A slash is added only when one is missing, so "/base" and "/base/" both give "/base/web/".
    return (baseFolder.endsWith(u'/') ? baseFolder : baseFolder + u'/') + QStringLiteral("web/");
}

QString WebSharedImagesFolderGet(const QString &baseFolder)
{
    return WebFolderGet(baseFolder) + QStringLiteral("Shared/Images/");
}

QString CameraNumberToStr(unsigned number)
{
    // The precision of %u pads the number with zeros to three digits and leaves longer numbers
    // whole: 7 gives "007" and 1234 gives "1234".
    return QString::asprintf("%3.3u", number);
}

double DateTimeComponentToDateTimeInterval(int component)
{
    // Component 2 gives 1/1440 days. Any component outside 0 to 4 throws.
    switch (component) {
    case 0: return 1.0 / 86400000;
    case 1: return 1.0 / 86400;
    case 2: return 1.0 / 1440;
    case 3: return 1.0 / 24;
    case 4: return 1;
    default: throw Exception(QStringLiteral("DateTimeComponentToDateTimeInterval: component is not handled"));
    }
}

QString NameIncorrectText(const QString &what)
{
    return QStringLiteral("The name of ") + what + QStringLiteral(" is incorrect.") + QStringLiteral("\r\n") +
           QStringLiteral("Please don't use the following characters: / \\ * ? | : ") + u'"' + QStringLiteral(" < >");
}

QString NameMissingText(const QString &what)
{
    return QStringLiteral("Please specify ") + what + QStringLiteral(" name");
}

bool NameValidate(const QString &what, const QString &name)
{
    QString warning;
    // A name made only of whitespace counts as missing. This check comes first, so an empty name
    // always gets the missing-name warning, never the forbidden-characters one.
    if (name.trimmed().isEmpty())
        warning = NameMissingText(what);
    // A control character would split the lines of the files and logs the name is written to.
    else if (!FileNameCharsCheck(name) || ControlCharsContain(name))
        warning = NameIncorrectText(what);
    if (warning.isEmpty())
        return true;
    WarningShowAndAbort(warning);
}
