/*
 * Checks the free bar-layout helpers and TSV_MenuLayout without any window. It covers the
 * comma-separated text form of a bar's item links, where a '|' before a name stands for the link's
 * true flag. It also covers the ordered main-menu layout and its error messages, the stored layout
 * read and written through settings under both root keys, and the two-blank padding of captions.
 */
#include "Source/Forms/Shared/SV_MainBars.h"

#include "Source/Base/SV_Settings.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

TEST(SV_MainBars, ItemLinksTextRoundTripsAndSkipsWhatIsNoItemName)
{
    const TSV_BarItemLinks links{{QStringLiteral("bbStartAll"), false},
                                 {QStringLiteral("bbStopAll"), false},
                                 {QStringLiteral("bbArchive"), true},
                                 {QStringLiteral("bb_2"), false}};
    // Names are joined by commas with no blanks, and only bbArchive, whose flag is true, gets the
    // '|' in front.
    EXPECT_EQ(BarItemLinksText(links), QStringLiteral("bbStartAll,bbStopAll,|bbArchive,bb_2"));
    // Parsing the written text gives back equal links, so for valid names the text form keeps both
    // order and flags.
    EXPECT_EQ(BarItemLinksParse(BarItemLinksText(links)), links);
    EXPECT_EQ(BarItemLinksText({}), QString());

    // Each row pairs input text with the links parse must give. Empty pieces are dropped and
    // blanks around a piece are trimmed. A piece with an inner blank, a leading digit, a dot or
    // slash, or a bare or doubled '|' is skipped while the rest still parse, so the last row keeps
    // only bbSettings.
    const struct
    {
        QString text;
        TSV_BarItemLinks links;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral(",,"), {}},
        {QStringLiteral(" bbExit , |bbAbout"), {{QStringLiteral("bbExit"), false}, {QStringLiteral("bbAbout"), true}}},
        {QStringLiteral("bb Exit,|,||bbAbout,1bb,../x,bbSettings"), {{QStringLiteral("bbSettings"), false}}},
    };
    // Streaming the input text names the failing row.
    for (const auto &c : cases)
        EXPECT_EQ(BarItemLinksParse(c.text), c.links) << c.text.toStdString();
}

TEST(SV_MainBars, MenuLayoutKeepsMenusAndItemsInTheirOrder)
{
    TSV_MenuLayout layout;
    layout.MenuAdd(QStringLiteral("bsiFile"));
    layout.MenuAdd(QStringLiteral("bsiHelp"));
    // The second argument places the new menu before the named one, so bsiOptions lands between
    // bsiFile and bsiHelp.
    layout.MenuAdd(QStringLiteral("bsiOptions"), QStringLiteral("bsiHelp"));
    layout.ItemAdd(QStringLiteral("bsiFile"), QStringLiteral("bbExit"), true);
    // Both later items go before bbExit, and bbPurgeNow, added after bbArchive, ends up between it
    // and bbExit.
    layout.ItemAdd(QStringLiteral("bsiFile"), QStringLiteral("bbArchive"), false, QStringLiteral("bbExit"));
    layout.ItemAdd(QStringLiteral("bsiFile"), QStringLiteral("bbPurgeNow"), false, QStringLiteral("bbExit"));
    EXPECT_EQ(layout.Menus(), QStringList({QStringLiteral("bsiFile"), QStringLiteral("bsiOptions"), QStringLiteral("bsiHelp")}));
    EXPECT_EQ(layout.Items(QStringLiteral("bsiFile")),
              TSV_BarItemLinks({{QStringLiteral("bbArchive"), false},
                                {QStringLiteral("bbPurgeNow"), false},
                                {QStringLiteral("bbExit"), true}}));
    // A menu added with no items gives an empty list rather than an error.
    EXPECT_TRUE(layout.Items(QStringLiteral("bsiOptions")).isEmpty());

    // Each misuse fails with its exact message: a duplicate menu, an unknown menu to place before,
    // items for an unknown menu, an unknown item to place before, and reading the items of an
    // unknown menu.
    EXPECT_EQ(ErrorOf([&] { layout.MenuAdd(QStringLiteral("bsiFile")); }), QStringLiteral("The main menu holds bsiFile already"));
    EXPECT_EQ(ErrorOf([&] { layout.MenuAdd(QStringLiteral("bsiView"), QStringLiteral("bsiServer")); }),
              QStringLiteral("The main menu holds no bsiServer"));
    EXPECT_EQ(ErrorOf([&] { layout.ItemAdd(QStringLiteral("bsiCamera"), QStringLiteral("bbRefresh")); }),
              QStringLiteral("The main menu holds no bsiCamera"));
    EXPECT_EQ(ErrorOf([&] { layout.ItemAdd(QStringLiteral("bsiFile"), QStringLiteral("bbX"), false, QStringLiteral("bbY")); }),
              QStringLiteral("bsiFile holds no bbY"));
    EXPECT_EQ(ErrorOf([&] { layout.Items(QStringLiteral("bsiView")); }), QStringLiteral("The main menu holds no bsiView"));

    layout.Clear();
    EXPECT_TRUE(layout.Menus().isEmpty());
}

TEST(SV_MainBars, StoredLayoutIsReadUpToTheFormsBarsAndWrittenWhole)
{
    const QString section = SV_Bounds::BarManagerSection;
    // Both roots run the same checks so each profile's store behaves alike.
    for (const QString &rootKey : {SV_RootKey, SV_PlayerRootKey}) {
        SCOPED_TRACE(rootKey.toStdString());
        TSV_Settings settings(rootKey);
        int barCount = -1;
        // barCount starts at -1 to prove the read sets it to 0 when nothing is stored.
        EXPECT_TRUE(BarLayoutRead(settings, section, 2, barCount).isEmpty());
        EXPECT_EQ(barCount, 0);

        const QList<TSV_StoredBar> bars{{QStringLiteral("Main Menu"), {{QStringLiteral("bsiFile"), false}}},
                                        {QStringLiteral("Main Toolbar"),
                                         {{QStringLiteral("bbSettings"), false}, {QStringLiteral("bbGallery"), true}}},
                                        {QStringLiteral("Custom 1"), {{QStringLiteral("bbExit"), false}}}};
        BarLayoutWrite(settings, section, bars);
        EXPECT_EQ(settings.ReadInteger(section, SV_Bounds::BarCount, 0), 3);
        // The second bar is stored under Bar1, so the keys count bars from 0.
        EXPECT_EQ(settings.ReadString(section, QStringLiteral("Bar1Items"), QString()), QStringLiteral("bbSettings,|bbGallery"));
        // A limit of 2 returns only the first two bars, yet barCount still reports all 3 stored.
        EXPECT_EQ(BarLayoutRead(settings, section, 2, barCount), bars.mid(0, 2));
        EXPECT_EQ(barCount, 3);
        EXPECT_EQ(BarLayoutRead(settings, section, 5, barCount), bars);

        // Writing fewer bars leaves none of the earlier extra ones behind.
        BarLayoutWrite(settings, section, bars.mid(0, 2));
        QStringList names;
        settings.ReadSection(section, names);
        // Five values remain: the count plus a name and an items value for each of the two bars
        // written.
        EXPECT_EQ(names.size(), 5) << names.join(u',').toStdString();
        EXPECT_FALSE(settings.ValueExists(section, QStringLiteral("Bar2Name")));

        // A negative count or one that is no number reads as no layout at all.
        for (const QString &bad : {QStringLiteral("-2"), QStringLiteral("many")}) {
            settings.WriteString(section, SV_Bounds::BarCount, bad);
            EXPECT_TRUE(BarLayoutRead(settings, section, 2, barCount).isEmpty());
            EXPECT_EQ(barCount, 0);
        }
    }
    // The main program's layout stays where it always was.
    TRegistry registry;
    // Each root's layout stays at its fixed registry path.
    EXPECT_TRUE(registry.KeyExists(QStringLiteral("\\Software\\Xarn\\Kivo\\Bounds\\BarManager")));
    EXPECT_TRUE(registry.KeyExists(QStringLiteral("\\Software\\Xarn\\Kivo\\Player\\Bounds\\BarManager")));
}

TEST(SV_MainBars, CaptionEndsWithTwoBlanks)
{
    // Two blanks are appended unless the caption already ends in two. "Full " gains two and ends
    // in three, "Three   " is left as it is, and an empty caption becomes two blanks.
    const struct
    {
        QString caption;
        QString padded;
    } cases[] = {
        {QStringLiteral("E&xit"), QStringLiteral("E&xit  ")},
        {QStringLiteral("&Settings...  "), QStringLiteral("&Settings...  ")},
        {QStringLiteral("Full "), QStringLiteral("Full   ")},
        {QStringLiteral("Three   "), QStringLiteral("Three   ")},
        {QString(), QStringLiteral("  ")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BarCaptionPad(c.caption), c.padded) << c.caption.toStdString();
}
