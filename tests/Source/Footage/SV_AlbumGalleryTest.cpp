/*
 * Tests TSV_AlbumGallery's static naming of albums and pictures, and how Load and DefaultsLoad
 * move values between the gallery and TSV_Settings. Times are built through FootageTree and
 * encoded as TDateTime. The naming tests pin the default locale to C so that month and day names
 * are English. The settings test shares one TSV_Settings between two catalogues, so each write to
 * it is seen by whichever gallery loads next.
 */
#include "Source/Footage/SV_AlbumGallery.h"

#include "Source/Footage/SV_Catalogue.h"
#include "tests/support/FootageTree.h"
#include "xuLib/Common/SysUtilsExt.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Builds the time with FootageTree::at and converts its date and time to TDateTime, so tests can
// state times as plain numbers.
TDateTime T(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    const QDateTime time = FootageTree::at(year, month, day, hour, minute, second);
    return DateTimeEncode(time.date(), time.time());
}

// Month and day names as the C locale gives them.
struct CLocale
{
    // setDefault is process-wide and nothing here restores it, so later tests in the same run also
    // see the C locale.
    CLocale() { QLocale::setDefault(QLocale::c()); }
};

} // namespace

TEST(SV_AlbumGallery, AlbumNamesByPeriod)
{
    CLocale locale;
    struct Case
    {
        int organization;
        TDateTime time;
        QString title;
        bool append;
        QString expected;
    };
    const QString single = QStringLiteral("Kivo Rizi Album");
    // Weeks start on Sunday. 10 Jan 2024 is a Wednesday, so its week is named from Sunday the 7th;
    // 1 Feb 2024 falls in the week of Sunday 28 Jan, and 3 Jan 2024 in that of Sunday 31 Dec 2023.
    // Organization 4 uses the single album name, and a title is appended only when append is true
    // and the title is not empty.
    const Case cases[] = {
        {0, T(2024, 1, 10, 15), QString(), false, QStringLiteral("24 Jan 10")},
        {1, T(2024, 1, 10, 15), QString(), false, QStringLiteral("24 Jan 07-14")},
        {1, T(2024, 1, 7), QString(), false, QStringLiteral("24 Jan 07-14")},
        // A week that begins in the month before keeps that month (and year) in its name.
        {1, T(2024, 2, 1), QString(), false, QStringLiteral("24 Jan 28-04")},
        {1, T(2024, 1, 3), QString(), false, QStringLiteral("23 Dec 31-07")},
        {2, T(2024, 11, 30), QString(), false, QStringLiteral("24 Nov")},
        {3, T(2009, 6, 1), QString(), false, QStringLiteral("09")},
        {4, T(2024, 1, 10), QStringLiteral("Cat"), true, QStringLiteral("Kivo Rizi Album Cat")},
        {4, T(2024, 1, 10), QStringLiteral("Cat"), false, single},
        {2, T(2024, 3, 5), QString(), true, QStringLiteral("24 Mar")},
        {0, T(2024, 3, 5), QStringLiteral("Dog"), true, QStringLiteral("24 Mar 05 Dog")},
    };
    for (const Case &c : cases) {
        QString name;
        TSV_AlbumGallery::AlbumNameGet(c.organization, c.title, name, c.append, single, c.time);
        EXPECT_EQ(name, c.expected) << c.organization << " " << qPrintable(c.expected);
    }
    QString name;
    // Organization 5 lies outside the handled values and must throw rather than yield a name.
    EXPECT_THROW(TSV_AlbumGallery::AlbumNameGet(5, QString(), name, false, single, T(2024, 1, 1)),
                 ENotHandledCaseExpression);
}

TEST(SV_AlbumGallery, PictureNames)
{
    CLocale locale;
    // Names use a 12-hour clock with AM or PM: 14:05:09 becomes 020509PM, 00:30 gives 12 AM and
    // noon gives 12 PM.
    EXPECT_EQ(TSV_AlbumGallery::PictureNameGet(T(2024, 1, 10, 14, 5, 9)), QStringLiteral("24_Wed_Jan_10_020509PM"));
    EXPECT_EQ(TSV_AlbumGallery::PictureNameGet(T(2024, 1, 10, 0, 30, 0)), QStringLiteral("24_Wed_Jan_10_123000AM"));
    EXPECT_EQ(TSV_AlbumGallery::PictureNameGet(T(2024, 1, 10, 12, 0, 1)), QStringLiteral("24_Wed_Jan_10_120001PM"));
}

TEST(SV_AlbumGallery, LoadWritesBackEveryValue)
{
    TSV_Settings settings;
    settings.WriteInteger(SV_Gallery::Section, SV_Gallery::AlbumOrganization, 1);
    TSV_Catalogue catalogue(&settings);
    TSV_AlbumGallery &gallery = catalogue.AlbumGallery();
    // The italic style set before Load is kept. The stored 5 is combined with it rather than
    // replacing it, and the combined style is written back as 7.
    gallery.TextEditorFontStyleSet(FontStyleItalic);
    settings.WriteInteger(SV_Gallery::Section, SV_Gallery::TextEditorFontStyle, 5);
    gallery.Load();

    EXPECT_EQ(gallery.AlbumOrganization(), 1);
    EXPECT_EQ(gallery.TextEditorFontStyle(), FontStyleBold | FontStyleItalic | FontStyleUnderline);
    EXPECT_EQ(gallery.TextEditorFontSize(), 10);
    EXPECT_EQ(gallery.TextEditorFontColor(), 0xFFFF00);
    EXPECT_EQ(gallery.SingleAlbumName(), QStringLiteral("Kivo Rizi Album"));
    QStringList keys;
    settings.ReadSection(SV_Gallery::Section, keys);
    // Load writes every value it reads back to the section, which gives eleven keys even though
    // only two were stored.
    EXPECT_EQ(keys.size(), 11);
    EXPECT_EQ(settings.ReadInteger(SV_Gallery::Section, SV_Gallery::TextEditorFontStyle, 0), 7);

    // A stored style of 5 alone gives bold and underline.
    TSV_Catalogue second(&settings);
    // Written again because the first Load replaced the stored 5 with 7.
    settings.WriteInteger(SV_Gallery::Section, SV_Gallery::TextEditorFontStyle, 5);
    second.AlbumGallery().Load();
    EXPECT_EQ(second.AlbumGallery().TextEditorFontStyle(), FontStyleBold | FontStyleUnderline);

    // Defaults leave the font alone.
    gallery.TextEditorFontSizeSet(14);
    gallery.AlbumOrganizationSet(4);
    gallery.SoundDisableSet(true);
    // DefaultsLoad resets the organization to 2 and turns sound back on, and it stores the
    // organization. The font size set just before survives.
    gallery.DefaultsLoad();
    EXPECT_EQ(gallery.AlbumOrganization(), 2);
    EXPECT_FALSE(gallery.SoundDisable());
    EXPECT_EQ(gallery.TextEditorFontSize(), 14);
    EXPECT_EQ(settings.ReadInteger(SV_Gallery::Section, SV_Gallery::AlbumOrganization, -1), 2);
}
