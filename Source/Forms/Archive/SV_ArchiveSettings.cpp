/*
 * Reads and writes the archive dialog's choices in the settings store, with each date kept as a
 * number text that does not depend on the locale. Load reads every value with its default. Save
 * deletes all three date keys and then writes back only the dates that are set, so an open end
 * leaves no key behind.
 */
#include "Source/Forms/Archive/SV_ArchiveSettings.h"

#include <QLocale>

namespace {

const QString DestFolderKey = QStringLiteral("DestFolder");
const QString WithPlayerKey = QStringLiteral("WithPlayer");
const QString DestTypeKey = QStringLiteral("DestType");
const QString DateFromKey = QStringLiteral("DateFrom");
const QString DateToKey = QStringLiteral("DateTo");
const QString DatePeriodKey = QStringLiteral("DatePeriod");

std::optional<TDateTime> DateRead(TRegistryIniFile &store, const QString &name)
{
    return ArchiveDateTimeParse(store.ReadString(SV_ArchiveSection, name, QString()));
}

} // namespace

QString ArchiveDateTimeText(TDateTime value)
{
    // Shortest precision gives the fewest digits that read back to the same double, and
    // QString::number always writes "." as the decimal point.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

std::optional<TDateTime> ArchiveDateTimeParse(const QString &text)
{
    QString number = text.trimmed();
    // A lone comma with no dot is taken as the decimal point, so "45123,5" becomes "45123.5". A
    // text with two commas, or with a dot as well, is left as it is.
    if (number.count(u',') == 1 && !number.contains(u'.'))
        number.replace(u',', u'.');
    bool ok = false;
    const double value = number.toDouble(&ok);
    // Infinities and NaN count as no date.
    if (!ok || !qIsFinite(value))
        return std::nullopt;
    return value;
}

void TSV_ArchiveSettings::Load(TRegistryIniFile &store, int destTypeDefault)
{
    DestFolder = store.ReadString(SV_ArchiveSection, DestFolderKey, QString());
    WithPlayer = store.ReadBool(SV_ArchiveSection, WithPlayerKey, true);
    DestType = store.ReadInteger(SV_ArchiveSection, DestTypeKey, destTypeDefault);
    DateFrom = DateRead(store, DateFromKey);
    DateTo = DateRead(store, DateToKey);
}

void TSV_ArchiveSettings::Save(TRegistryIniFile &store) const
{
    store.WriteString(SV_ArchiveSection, DestFolderKey, DestFolder);
    store.WriteInteger(SV_ArchiveSection, DestTypeKey, DestType);
    store.WriteBool(SV_ArchiveSection, WithPlayerKey, WithPlayer);
    // DatePeriod is only deleted, never written, so any such key goes on each save.
    for (const QString &key : {DateFromKey, DateToKey, DatePeriodKey})
        store.DeleteKey(SV_ArchiveSection, key);
    if (DateFrom)
        store.WriteString(SV_ArchiveSection, DateFromKey, ArchiveDateTimeText(*DateFrom));
    if (DateTo)
        store.WriteString(SV_ArchiveSection, DateToKey, ArchiveDateTimeText(*DateTo));
}
