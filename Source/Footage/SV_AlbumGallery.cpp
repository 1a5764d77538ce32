/*
 * Keeps the gallery's naming settings in members, and each setter mirrors its value into the
 * catalogue's settings store. Nothing is stored when the catalogue has no store. Load reads every
 * key with its default and passes it through the setters, so each value read is written back.
 * DefaultsLoad also goes through the setters, so the defaults are stored too. The static helpers
 * build album and picture names from a time using the locale's short month and day names. They
 * also check typed names against byte limits in QFile's file-name encoding and word the message
 * shown when a name does not fit.
 */
#include "Source/Footage/SV_AlbumGallery.h"

#include "Source/Base/SV_SettingsKeys.h"
#include "Source/Footage/SV_Catalogue.h"
#include "xuLib/Common/SysUtilsExt.h"

#include <QDate>
#include <QFile>
#include <QLocale>
#include <QTime>

namespace {

// Pads to at least two digits but never cuts: 7 gives "07", 123 stays "123".
QString TwoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Example: 2024 gives "24" and 2005 gives "05".
QString YearShort(const QDate &date)
{
    return TwoDigits(date.year() % 100);
}

// The result follows the current locale, so the same date can yield different names on differently
// configured machines.
QString MonthShort(const QDate &date)
{
    return QLocale().monthName(date.month(), QLocale::ShortFormat);
}

} // namespace

// The three write helpers skip the store silently when there is none; the setter has already
// changed the member.
void TSV_AlbumGallery::IntegerWrite(const QString &key, int value)
{
    if (TSV_Settings *settings = m_catalogue->Settings())
        settings->WriteInteger(SV_Gallery::Section, key, value);
}

void TSV_AlbumGallery::BoolWrite(const QString &key, bool value)
{
    if (TSV_Settings *settings = m_catalogue->Settings())
        settings->WriteBool(SV_Gallery::Section, key, value);
}

void TSV_AlbumGallery::StringWrite(const QString &key, const QString &value)
{
    if (TSV_Settings *settings = m_catalogue->Settings())
        settings->WriteString(SV_Gallery::Section, key, value);
}

// Each value goes through its setter, so the defaults are written to the store as well.
void TSV_AlbumGallery::DefaultsLoad()
{
    AlbumOrganizationSet(SV_Gallery::AlbumOrganizationDefault);
    AutoTimeStampDisableSet(SV_Gallery::AutoTimeStampDisableDefault);
    NextOptionUnitSet(SV_Gallery::NextOptionUnitDefault);
    NextOptionValueSet(SV_Gallery::NextOptionValueDefault);
    SingleAlbumNameSet(SV_Gallery::SingleAlbumNameDefault);
    SoundDisableSet(SV_Gallery::SoundDisableDefault);
}

// Without a store, the members keep their current values.
void TSV_AlbumGallery::Load()
{
    TSV_Settings *settings = m_catalogue->Settings();
    if (!settings)
        return;
    namespace G = SV_Gallery;
    AlbumOrganizationSet(settings->ReadInteger(G::Section, G::AlbumOrganization, G::AlbumOrganizationDefault));
    AutoTimeStampDisableSet(settings->ReadBool(G::Section, G::AutoTimeStampDisable, G::AutoTimeStampDisableDefault));
    NextOptionUnitSet(settings->ReadInteger(G::Section, G::NextOptionUnit, G::NextOptionUnitDefault));
    NextOptionValueSet(settings->ReadInteger(G::Section, G::NextOptionValue, G::NextOptionValueDefault));
    SeparateFoldersSet(settings->ReadBool(G::Section, G::SeparateFolders, G::SeparateFoldersDefault));
    SingleAlbumNameSet(settings->ReadString(G::Section, G::SingleAlbumName, G::SingleAlbumNameDefault));
    SoundDisableSet(settings->ReadBool(G::Section, G::SoundDisable, G::SoundDisableDefault));
    TextEditorFontSizeSet(settings->ReadInteger(G::Section, G::TextEditorFontSize, G::TextEditorFontSizeDefault));
    // A missing font name reads as an empty string.
    TextEditorFontNameSet(settings->ReadString(G::Section, G::TextEditorFontName, QString()));
    TextEditorFontColorSet(settings->ReadInteger(G::Section, G::TextEditorFontColor, G::TextEditorFontColorDefault));
    // Example: with bold (1) already set and italic (2) stored, the style becomes 3.
    TextEditorFontStyleSet(m_textEditorFontStyle
                           | settings->ReadInteger(G::Section, G::TextEditorFontStyle, G::TextEditorFontStyleDefault));
}

void TSV_AlbumGallery::AlbumOrganizationSet(int value)
{
    m_albumOrganization = value;
    IntegerWrite(SV_Gallery::AlbumOrganization, value);
}

void TSV_AlbumGallery::AutoTimeStampDisableSet(bool value)
{
    m_autoTimeStampDisable = value;
    BoolWrite(SV_Gallery::AutoTimeStampDisable, value);
}

void TSV_AlbumGallery::NextOptionUnitSet(int value)
{
    m_nextOptionUnit = value;
    IntegerWrite(SV_Gallery::NextOptionUnit, value);
}

void TSV_AlbumGallery::NextOptionValueSet(int value)
{
    m_nextOptionValue = value;
    IntegerWrite(SV_Gallery::NextOptionValue, value);
}

void TSV_AlbumGallery::SeparateFoldersSet(bool value)
{
    m_separateFolders = value;
    BoolWrite(SV_Gallery::SeparateFolders, value);
}

void TSV_AlbumGallery::SingleAlbumNameSet(const QString &value)
{
    m_singleAlbumName = value;
    StringWrite(SV_Gallery::SingleAlbumName, value);
}

void TSV_AlbumGallery::SoundDisableSet(bool value)
{
    m_soundDisable = value;
    BoolWrite(SV_Gallery::SoundDisable, value);
}

void TSV_AlbumGallery::TextEditorFontSizeSet(int value)
{
    m_textEditorFontSize = value;
    IntegerWrite(SV_Gallery::TextEditorFontSize, value);
}

void TSV_AlbumGallery::TextEditorFontNameSet(const QString &value)
{
    m_textEditorFontName = value;
    StringWrite(SV_Gallery::TextEditorFontName, value);
}

void TSV_AlbumGallery::TextEditorFontColorSet(int value)
{
    m_textEditorFontColor = value;
    IntegerWrite(SV_Gallery::TextEditorFontColor, value);
}

void TSV_AlbumGallery::TextEditorFontStyleSet(int style)
{
    // Bits outside the three flags are dropped. Example: 13 (8 | 4 | 1) is kept as 5.
    m_textEditorFontStyle = style & (FontStyleBold | FontStyleItalic | FontStyleUnderline);
    IntegerWrite(SV_Gallery::TextEditorFontStyle, m_textEditorFontStyle);
}

void TSV_AlbumGallery::AlbumNameGet(int organization, const QString &title, QString &name, bool appendTitle,
                                    const QString &singleAlbumName, TDateTime time)
{
    const QDate date = DateTimeDate(time);
    switch (organization) {
    case aoDay:
        name = YearShort(date) + u' ' + MonthShort(date) + u' ' + TwoDigits(date.day());
        break;
    case aoWeek: {
        // The week runs from the Sunday on or before the day; its name takes year and month from
        // that Sunday, so a week that begins in one month keeps that month's name.
        const QDate sunday = date.addDays(-(date.dayOfWeek() % 7));
        const QDate nextSunday = sunday.addDays(7);
        name = YearShort(sunday) + u' ' + MonthShort(sunday) + u' ' + TwoDigits(sunday.day()) + u'-'
            + TwoDigits(nextSunday.day());
        break;
    }
    case aoMonth:
        name = YearShort(date) + u' ' + MonthShort(date);
        break;
    case aoYear:
        name = YearShort(date);
        break;
    case aoSingle:
        name = singleAlbumName;
        break;
    // Only the five TAlbumOrganization values are handled; any other integer, including one read
    // from settings, raises.
    default:
        throw ENotHandledCaseExpression(organization);
    }
    // An empty title adds nothing, not even the blank.
    if (appendTitle && !title.isEmpty())
        name += u' ' + title;
}

QString TSV_AlbumGallery::PictureNameGet(TDateTime time)
{
    const QDate date = DateTimeDate(time);
    const QTime clock = DateTimeTime(time);
    // Example: hour 0 shows as 12 AM, hour 12 as 12 PM and hour 13 as 1 PM.
    const int hour12 = clock.hour() % 12 == 0 ? 12 : clock.hour() % 12;
    // Example in an English locale: Tuesday 5 Mar 2024 at 14:07:09 gives "24_Tue_Mar_05_020709PM".
    return YearShort(date) + u'_' + QLocale().dayName(date.dayOfWeek(), QLocale::ShortFormat) + u'_'
        + MonthShort(date) + u'_' + TwoDigits(date.day()) + u'_' + TwoDigits(hour12) + TwoDigits(clock.minute())
        + TwoDigits(clock.second()) + (clock.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

bool TSV_AlbumGallery::PictureNameFits(const QString &name)
{
    // Four bytes are counted for the ".jpg" that will be appended. A name already ending in ".jpg"
    // in any case counts as it stands.
    const qsizetype extension = name.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive) ? 0 : 4;
    return QFile::encodeName(name).size() + extension <= PictureFileNameBytesMax;
}

bool TSV_AlbumGallery::AlbumNameFits(const QString &name)
{
    return QFile::encodeName(name).size() <= AlbumNameBytesMax;
}

// For a picture, the stated limit is four bytes under the real one, because ".jpg" takes the rest.
QString TSV_AlbumGallery::NameTooLongText(const QString &what)
{
    const bool picture = what == QLatin1String("Picture");
    return QStringLiteral("The %1 name is too long: it may have at most %2 bytes%3. A letter outside the English "
                          "alphabet takes two to four bytes.")
        .arg(what.toLower())
        .arg(picture ? PictureFileNameBytesMax - 4 : AlbumNameBytesMax)
        .arg(picture ? QStringLiteral(" besides \".jpg\"") : QString());
}
