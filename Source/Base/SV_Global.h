#pragma once

#include "Platform/Runtime/Exception.h"

#include <QString>
#include <QStringList>

// Stops the current operation without a further message.

// Build constants of the product.
inline const QString SV_SetupFile = QStringLiteral("KivoSetup.exe");
inline const QString SV_ProductName = QStringLiteral("Kivo");
inline const QString SV_ApplicationName = QStringLiteral("Kivo Rizi");
inline const QString SV_CompanyName = QStringLiteral("Kivo LLC");
inline const QString SV_CompanyDomain = QStringLiteral("kivorizi.example");

struct TPL_ResellerInfoRecord
{
    QString ResellerID;
    QString CompanyURL;
};

// The build's reseller record, and the current one (a copy of the build's, made at start-up) that
// the service URLs and the About box read.
extern const TPL_ResellerInfoRecord SV_ResellerInfoBuild;
TPL_ResellerInfoRecord &ResellerInfo();

// The tags of texts ("<~Name~>") as name, value, name, value ..., built anew at each call.
void ProductTagsGet(QStringList &tags);
// The program's resource ":/License" with its tags replaced.
void LicenseAgreementTextGet(QString &text);

// Flags of DateTimeToStrFormat.
inline constexpr int DTF_ExcludeMSec = 1;
inline constexpr int DTF_ExcludeSec = 2;
// "mm/dd/yyyy hh:nn:ss:zzz AM/PM" without the excluded parts; time in days since 1899-12-30.
QString DateTimeToStrFormat(int flags, double time);

// The values travel in remote-access messages.
enum TSV_NextImageIntervalUnit { niiuFrame = 0, niiuMinute = 1, niiuHour = 2, niiuDay = 3 };
double NextImageIntervalToDays(bool forward, int value, TSV_NextImageIntervalUnit unit);

// base/web/ and base/web/Shared/Images/.
QString WebFolderGet(const QString &baseFolder);
QString WebSharedImagesFolderGet(const QString &baseFolder);

// At least three digits with leading zeros.
QString CameraNumberToStr(unsigned number);

// The length of one unit in days: 0 millisecond, 1 second, 2 minute, 3 hour, 4 day.
double DateTimeComponentToDateTimeInterval(int component);

// True for a usable name of the thing named by what; otherwise shows why in a warning box and raises EAbort.
bool NameValidate(const QString &what, const QString &name);
// The warning of NameValidate for a name that holds a forbidden character.
QString NameIncorrectText(const QString &what);
// The warning of NameValidate for an empty name.
QString NameMissingText(const QString &what);
