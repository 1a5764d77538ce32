/*
 * Tests TfrSV_SnapshotWindow, the widget pane that shows one snapshot with its camera caption,
 * time and date labels, watermark button, calendar and message label. The Pane fixture sizes the
 * pane so that its picture box equals the snapshot size, which lets tests compare pixels of a grab
 * of the box with what was drawn on the picture. Showing goes through ImageShow and is awaited
 * through ImageLoading, because the picture arrives after the call returns. Later tests hook a
 * catalogue's slide show and image changes to the pane to check that clicks and wheel turns drive
 * playback and stepping, that messages time out, and that the date and time formats stay fixed.
 */
#include "Source/Forms/Footage/SV_SnapshotWindow.h"

#include "Source/Controls/QtCalendar.h"
#include "Source/Footage/SV_Catalogue_SlideShow.h"
#include "tests/Source/Forms/Footage/SnapshotFixtures.h"
#include "tests/support/EventWait.h"
#include "tests/support/ScriptedPrompter.h"

#include <QFontMetrics>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace SnapshotFixtures;

namespace {

// The base capture time. Add offsets it by seconds so that each added file has its own name.
const QDateTime Taken = FootageTree::at(2024, 3, 5, 15, 45, 12, 250);

// A pane over a footage tree whose camera 1 is "Front door", laid out so that its picture box
// has the pictures' own size: what is drawn on a picture lands on the same pixel of the box.
struct Pane : TNamedFootage
{
    // Declared in the derived struct, so the pane is destroyed before the base's catalogue.
    TfrSV_SnapshotWindow pane;

    Pane()
    {
        pane.CatalogueSet(&catalogue);
        // processEvents lets the layout settle so that pbxDraw has its real size. The second
        // resize then adjusts the pane by the gap between that size and PictureSize. For example,
        // if the box came out 20 pixels wider than the picture, the pane shrinks by 20.
        pane.resize(700, 420);
        pane.show();
        QCoreApplication::processEvents();
        pane.resize(pane.size() + PictureSize - pane.pbxDraw->size());
        QCoreApplication::processEvents();
    }

    QString Add(int second, TTrailer trailer = trValid, int brighten = 0)
    {
        // Every added file is camera 1 with the trailer text "Hall 3". brighten raises the grey,
        // so tests can tell pictures apart by their centre grey.
        return tree.add(1, Taken.addSecs(second), Snapshot(trailer, QStringLiteral("Hall 3"), brighten));
    }
    // Shows the file as the browser does and waits for its picture.
    void Show(const QString &fileName)
    {
        pane.ImageShow(fileName);
        // Waits until loading ends, so that a grab afterwards sees the new picture or the one that
        // was kept.
        EXPECT_TRUE(EventWait::Until([this] { return !pane.ImageLoading(); }));
    }
    // Grabs only the picture box, so pixel coordinates match those of the picture.
    QImage Shot() const { return pane.pbxDraw->grab().toImage(); }
    int CentreGrey() const
    {
        const QImage shot = Shot();
        return qGreen(shot.pixel(shot.width() / 2, shot.height() / 2));
    }
    // The index of the glyph the watermark button shows, -1 for neither.
    int Glyph() const
    {
        // The icon is rendered at 16x16, and both sides are converted to one format, so that a
        // format difference alone cannot make equal glyphs compare unequal.
        const QImage shown = pane.btnWatermarkCheck->icon().pixmap(16, 16).toImage().convertToFormat(
            QImage::Format_ARGB32_Premultiplied);
        for (int index : {0, 1})
            if (shown == pane.StateBitmaps().BitmapGet(index).convertToFormat(QImage::Format_ARGB32_Premultiplied))
                return index;
        return -1;
    }
};

bool IsCyan(QRgb pixel)
{
    return qGreen(pixel) - qRed(pixel) > 100 && qBlue(pixel) - qRed(pixel) > 100;
}

bool IsRed(QRgb pixel)
{
    return qRed(pixel) - qGreen(pixel) > 100 && qRed(pixel) - qBlue(pixel) > 100;
}

int Count(const QImage &image, const QRect &area, bool (*kind)(QRgb))
{
    int count = 0;
    // The bounds are clamped to the image, so areas widened by adjusted() may overhang an edge.
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
            count += kind(image.pixel(x, y)) ? 1 : 0;
    return count;
}

} // namespace

TEST(TfrSV_SnapshotWindow, KeepsItsDesignedNamesCaptionsAndHints)
{
    Pane p;
    TfrSV_SnapshotWindow &pane = p.pane;
    // The class name, base class name and child object names are checked because code that finds
    // them by name depends on them.
    EXPECT_STREQ(pane.metaObject()->className(), "TfrSV_SnapshotWindow");
    EXPECT_STREQ(pane.metaObject()->superClass()->className(), "TfrSV_DrawWindow");
    for (const char *name : {"pbxDraw", "pnlLogo", "btnWatermarkCheck", "lblLCDTime", "lblMessage", "sbtnSnapshot",
                             "lblLCDDate", "qtcCalendar"})
        EXPECT_NE(pane.findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_NE(pane.findChild<QTimer *>(QStringLiteral("tmrMessage")), nullptr);

    EXPECT_EQ(pane.btnWatermarkCheck->toolTip(), QStringLiteral("Show if Watermark present"));
    EXPECT_TRUE(pane.btnWatermarkCheck->isCheckable());
    EXPECT_TRUE(pane.btnWatermarkCheck->autoRaise());
    EXPECT_FALSE(pane.btnWatermarkCheck->isChecked());
    // Before any file is shown, the labels hold fixed texts in the same formats as the first case
    // of the date and time test: 11 December 2003 at 15:45:12.
    EXPECT_EQ(pane.lblLCDTime->text(), QStringLiteral("03:45:12 PM"));
    EXPECT_EQ(pane.lblLCDDate->text(), QStringLiteral("12/11/03"));
    EXPECT_EQ(pane.lblMessage->text(), QStringLiteral("End of footage"));
    EXPECT_FALSE(pane.lblMessage->isVisible());
    // The message timer is set up idle with a five-second interval.
    EXPECT_EQ(pane.tmrMessage->interval(), 5000);
    EXPECT_FALSE(pane.tmrMessage->isActive());
    EXPECT_EQ(pane.qtcCalendar->toolTip(), QStringLiteral("Select day to browse"));
    EXPECT_EQ(pane.qtcCalendar->Caption4Year(), QStringLiteral("Year View"));
    EXPECT_EQ(pane.qtcCalendar->StartOfWeek(), TDayOfWeek::Sunday);
    EXPECT_TRUE(pane.qtcCalendar->FontDaysEnabled().bold());
    EXPECT_TRUE(pane.qtcCalendar->isVisible());
    EXPECT_TRUE(pane.sbtnSnapshot->isVisible());

    // Active, without a file: the logo, the header saying so, no time and no watermark button.
    EXPECT_TRUE(pane.Active());
    EXPECT_TRUE(pane.LogoVisible());
    EXPECT_EQ(pane.Caption(), QStringLiteral("No Snapshot Selected."));
    EXPECT_FALSE(pane.lblLCDTime->isVisible());
    EXPECT_FALSE(pane.btnWatermarkCheck->isVisible());
    // There are two glyphs: the later tests show index 1 for a valid watermark and index 0
    // otherwise, including when no file is shown.
    ASSERT_EQ(pane.imlWatermarkIcons.Count(), 2);
    EXPECT_EQ(pane.StateBitmaps().BitmapGet(0), pane.imlWatermarkIcons.Image(0));
    EXPECT_EQ(pane.StateBitmaps().BitmapGet(1), pane.imlWatermarkIcons.Image(1));
    EXPECT_NE(pane.StateBitmaps().BitmapGet(0), pane.StateBitmaps().BitmapGet(1));
    EXPECT_EQ(p.Glyph(), 0);
}

TEST(TfrSV_SnapshotWindow, ShowsAFileWithItsCameraTimeAndGlyphAndNoFileAsTheLogo)
{
    Pane p;
    TfrSV_SnapshotWindow &pane = p.pane;
    // ASSERT, because the pixel checks rely on the box matching the picture size.
    ASSERT_EQ(pane.pbxDraw->size(), PictureSize);
    p.Show(p.Add(0, trValid));
    EXPECT_FALSE(pane.LogoVisible());
    EXPECT_FALSE(pane.pnlLogo->isVisible());
    EXPECT_EQ(pane.Caption(), QStringLiteral("Front door"));
    EXPECT_EQ(pane.lblLCDTime->text(), QStringLiteral("03:45:12 PM"));
    EXPECT_TRUE(pane.lblLCDTime->isVisible());
    EXPECT_TRUE(pane.btnWatermarkCheck->isVisible());
    EXPECT_EQ(p.Glyph(), 1);
    EXPECT_NEAR(p.CentreGrey(), Grey, 6);

    // A file one second later with no trailer and brightened by 100: glyph 0, a time one second
    // later, and a centre near Grey + 100.
    p.Show(p.Add(1, trNone, 100));
    EXPECT_EQ(p.Glyph(), 0);
    EXPECT_EQ(pane.lblLCDTime->text(), QStringLiteral("03:45:13 PM"));
    EXPECT_NEAR(p.CentreGrey(), Grey + 100, 6);

    p.Show(QString());
    EXPECT_TRUE(pane.LogoVisible());
    EXPECT_TRUE(pane.pnlLogo->isVisible());
    EXPECT_EQ(pane.Caption(), QStringLiteral("No Snapshot Selected."));
    EXPECT_FALSE(pane.lblLCDTime->isVisible());
    EXPECT_FALSE(pane.btnWatermarkCheck->isVisible());
}

TEST(TfrSV_SnapshotWindow, AFileThatCannotBeDrawnKeepsThePictureAndWhatDescribesIt)
{
    Pane p;
    TfrSV_SnapshotWindow &pane = p.pane;
    TScriptedPrompter noBoxes;
    p.Show(p.Add(0, trValid));
    // Camera 2 has no file at this time, and camera 3's file is cut after two bytes. Neither
    // replaces the picture that is shown.
    p.Show(p.tree.pathOf(2, Taken.addSecs(1)));
    p.tree.add(3, Taken.addSecs(2), GreyJpeg().left(2));
    p.Show(p.tree.pathOf(3, Taken.addSecs(2)));
    EXPECT_FALSE(pane.LogoVisible());
    EXPECT_EQ(pane.Caption(), QStringLiteral("Front door"));
    EXPECT_EQ(pane.lblLCDTime->text(), QStringLiteral("03:45:12 PM"));
    EXPECT_EQ(p.Glyph(), 1);
    EXPECT_NEAR(p.CentreGrey(), Grey, 6);
    // A file that cannot be drawn leaves Failed false.
    EXPECT_FALSE(pane.Failed());
    // The overlay still switches on the picture that stays.
    QTest::mouseClick(pane.btnWatermarkCheck, Qt::LeftButton);
    // The top-left caption area gains cyan, the colour for a valid watermark, drawn over the kept
    // first picture.
    EXPECT_GT(Count(p.Shot(), QRect(0, 0, 160, 30), IsCyan), 20);
}

TEST(TfrSV_SnapshotWindow, WritesTheWatermarkCheckOnThePictureOnlyWhileTheButtonIsDown)
{
    const struct
    {
        TTrailer trailer;
        bool valid;
    } cases[] = {{trValid, true}, {trNone, false}, {trBroken, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.trailer));
        Pane p;
        TfrSV_SnapshotWindow &pane = p.pane;
        ASSERT_EQ(pane.pbxDraw->size(), PictureSize);
        p.Show(p.Add(0, c.trailer));
        const QFontMetrics metrics(pane.font());
        const QString caption = c.valid ? QStringLiteral("WATERMARK VALID") : QStringLiteral("WATERMARK NOT FOUND");
        // The caption sits 5 pixels in from the top-left and the stored text 5 pixels in from the
        // bottom-right, both measured in the pane's font.
        const QRect captionArea(5, 5, metrics.horizontalAdvance(caption), metrics.height());
        const int textWidth = metrics.horizontalAdvance(QStringLiteral("Hall 3"));
        const QRect textArea(PictureSize.width() - 5 - textWidth, PictureSize.height() - 5 - metrics.height(),
                             textWidth, metrics.height());
        const QRect whole(QPoint(0, 0), PictureSize);

        const QImage plain = p.Shot();
        // The plain picture has neither colour, so every coloured pixel counted later was drawn by
        // the overlay.
        EXPECT_EQ(Count(plain, whole, IsCyan) + Count(plain, whole, IsRed), 0);
        QTest::mouseClick(pane.btnWatermarkCheck, Qt::LeftButton);
        ASSERT_TRUE(pane.btnWatermarkCheck->isChecked());
        const QImage shot = p.Shot();
        // Cyan is used for a valid watermark and red otherwise, and the other colour must not
        // appear at all.
        bool (*const colour)(QRgb) = c.valid ? IsCyan : IsRed;
        bool (*const other)(QRgb) = c.valid ? IsRed : IsCyan;
        EXPECT_GT(Count(shot, captionArea, colour), 40);
        EXPECT_EQ(Count(shot, whole, other), 0);
        // Nothing else is written: outside the caption (and the stored text when valid) the
        // picture is as it was.
        const int inCaption = Count(shot, captionArea.adjusted(-2, -2, 2, 2), colour);
        const int inText = c.valid ? Count(shot, textArea.adjusted(-2, -2, 2, 2), colour) : 0;
        // A 2-pixel border around each area allows for glyphs that reach past their measured box.
        // Every pixel of the overlay colour must fall inside these areas.
        EXPECT_EQ(Count(shot, whole, colour), inCaption + inText);
        EXPECT_EQ(inText > 10, c.valid) << inText;

        QTest::mouseClick(pane.btnWatermarkCheck, Qt::LeftButton);
        // Releasing the button restores exactly the pixels of the plain shot.
        EXPECT_EQ(p.Shot(), plain);
    }
}

TEST(TfrSV_SnapshotWindow, AClickPlaysOrPausesOnlyWhileFramesAreEnabled)
{
    bool framesEnabled = false;
    Pane p;
    TfrSV_SnapshotWindow &pane = p.pane;
    p.Show(p.Add(0));
    TSV_Catalogue_SlideShow &show = p.catalogue.SlideShow();

    {
        // With no CanSlideShow handler set, a click raises a prompt naming the missing handler.
        // The scripted answer mrOk dismisses it, and the show does not start.
        TScriptedPrompter prompter({mrOk});
        QTest::mouseClick(pane.pbxDraw, Qt::LeftButton);
        EXPECT_EQ(prompter.Last().message, QStringLiteral("Not assigned TfrSV_SnapshotWindow.CanSlideShow"));
        EXPECT_FALSE(show.Active());
    }
    // The lambda reads framesEnabled by reference at each click, so changing it later takes effect
    // without setting the handler again.
    pane.CanSlideShowSet([&] { return framesEnabled; });
    QTest::mouseClick(pane.pbxDraw, Qt::LeftButton);
    // While frames are disabled, a click neither starts a stopped show nor stops a running one.
    EXPECT_FALSE(show.Active());
    show.Start();
    QTest::mouseClick(pane.pbxDraw, Qt::LeftButton);
    EXPECT_TRUE(show.Active());
    show.Stop();

    framesEnabled = true;
    QTest::mouseClick(pane.pbxDraw, Qt::LeftButton);
    EXPECT_TRUE(show.Active());
    QTest::mouseClick(pane.pbxDraw, Qt::LeftButton);
    EXPECT_FALSE(show.Active());
    // Clicks beside the picture are not the picture's.
    QTest::mouseClick(pane.pnlBottom, Qt::LeftButton, {}, QPoint(pane.pnlBottom->width() - 2, 2));
    EXPECT_FALSE(show.Active());
}

TEST(TfrSV_SnapshotWindow, TheWheelStepsOneFramePerNotch)
{
    Pane p;
    TfrSV_SnapshotWindow &pane = p.pane;
    p.catalogue.SlideShow().PlaybackModeSet(0);
    for (int second = 0; second < 4; ++second)
        p.catalogue.Images().ImageAdd(p.Add(second, trNone, second * 40));
    p.catalogue.Cameras().ImageFileAdd(QStringLiteral("/nowhere"), FootageTree::fileName(1, Taken));
    p.catalogue.CameraSelect(p.catalogue.Cameras().ItemGet(0));
    // As the browser does: the current image is shown.
    p.catalogue.OnImageChangeSet([&](TSV_Catalogue_Image *image) { pane.ImageShow(image->FileName()); });
    // The catalogue outlives the pane the handler shows on.
    const auto detach = qScopeGuard([&p] { p.catalogue.OnImageChangeSet(nullptr); });
    // Starting at index 1 leaves room to step in both directions.
    p.catalogue.GoTo(1);

    // A negative delta steps forward and a positive one steps back, one frame per 120. For the
    // half notches, starting at 0: -60 waits, a second -60 completes a notch to 1, a third -60
    // waits, and +120 then discards that half and steps back to 0. From 0, -240 moves two frames
    // to 2, and the next -240 stops at 3, the last image.
    const struct
    {
        int delta;
        int index;
    } steps[] = {
        {-120, 2}, {120, 1}, {120, 0},
        // Half notches add up; turning back drops the half turned the other way.
        {-60, 0}, {-60, 1}, {-60, 1}, {120, 0},
        // Two notches at once, and past the end nothing moves.
        {-240, 2}, {-240, 3},
    };
    for (const auto &s : steps) {
        WheelTurn(pane.pbxDraw, s.delta);
        EXPECT_EQ(p.catalogue.CurrentIndexGet(), s.index) << s.delta;
    }
    // Each step shows its image asynchronously, so the test waits for the last load before
    // checking that the pane shows the image at index 3.
    EXPECT_TRUE(EventWait::Until([&] { return !pane.ImageLoading(); }));
    EXPECT_EQ(pane.View().FileName(), p.catalogue.ImageGet(3)->FileName());
    EXPECT_NEAR(p.CentreGrey(), Grey + 120, 6);
}

TEST(TfrSV_SnapshotWindow, AnOwnerThatTakesTheWheelGetsItsStepsInstead)
{
    QList<bool> steps;
    Pane p;
    TfrSV_SnapshotWindow &pane = p.pane;
    for (int second = 0; second < 3; ++second)
        p.catalogue.Images().ImageAdd(p.Add(second));
    p.catalogue.Cameras().ImageFileAdd(QStringLiteral("/nowhere"), FootageTree::fileName(1, Taken));
    p.catalogue.CameraSelect(p.catalogue.Cameras().ItemGet(0));
    p.catalogue.GoTo(1);
    // With a handler set, each notch is passed to it instead, as true for forward (a negative
    // delta) and false for back, and the catalogue stays at index 1.
    pane.WheelStepHandlerSet([&](bool forward) { steps.append(forward); });
    WheelTurn(pane.pbxDraw, -240);
    WheelTurn(pane.pbxDraw, 120);
    EXPECT_EQ(steps, (QList<bool>{true, true, false}));
    EXPECT_EQ(p.catalogue.CurrentIndexGet(), 1);
}

TEST(TfrSV_SnapshotWindow, AMessageShowsForFiveSeconds)
{
    Pane p;
    TfrSV_SnapshotWindow &pane = p.pane;
    pane.MessageShow(QStringLiteral("Failed to find footage"));
    EXPECT_TRUE(pane.lblMessage->isVisible());
    EXPECT_EQ(pane.lblMessage->text(), QStringLiteral("Failed to find footage"));
    pane.MessageHide();
    EXPECT_FALSE(pane.lblMessage->isVisible());

    pane.MessageShow(QStringLiteral("End of footage"));
    EXPECT_TRUE(pane.tmrMessage->isActive());
    // MessageShow starts tmrMessage with the interval MessageTime.
    EXPECT_EQ(pane.tmrMessage->interval(), TfrSV_SnapshotWindow::MessageTime);
    QCoreApplication::processEvents();
    // After events are processed, the label is still visible, so it is not hidden before the timer
    // fires.
    EXPECT_TRUE(pane.lblMessage->isVisible());
    // The timer's own tick, without waiting the five seconds out.
    ASSERT_TRUE(QMetaObject::invokeMethod(pane.tmrMessage, "timeout"));
    // The tick hides the label and stops the timer, so the timer fires only once per message.
    EXPECT_FALSE(pane.lblMessage->isVisible());
    EXPECT_FALSE(pane.tmrMessage->isActive());
}

TEST(TfrSV_SnapshotWindow, DisplaysDateAndTimeInFixedFormats)
{
    Pane p;
    TfrSV_SnapshotWindow &pane = p.pane;
    // The current locale is saved and the default is set to German, so the cases prove that the
    // formats ignore the locale. The saved locale is restored at the end.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Times use the 12-hour clock with AM or PM: midnight reads 12:00:00 AM and noon 12 PM.
    // Milliseconds are dropped, not rounded, as 12:00:59.999 shows. Dates are month/day/two-digit
    // year.
    const struct
    {
        QDate date;
        QTime time;
        const char *dateText;
        const char *timeText;
    } cases[] = {
        {QDate(2003, 12, 11), QTime(15, 45, 12), "12/11/03", "03:45:12 PM"},
        {QDate(2024, 1, 2), QTime(0, 0), "01/02/24", "12:00:00 AM"},
        {QDate(1999, 7, 31), QTime(12, 0, 59, 999), "07/31/99", "12:00:59 PM"},
        {QDate(2024, 3, 5), QTime(9, 5, 1), "03/05/24", "09:05:01 AM"},
    };
    for (const auto &c : cases) {
        // The same value feeds both labels, and each label keeps only its own part.
        const TDateTime value = DateTimeEncode(c.date, c.time);
        pane.LCDDateSet(value);
        pane.LCDTimeSet(value);
        EXPECT_EQ(pane.lblLCDDate->text(), QString::fromLatin1(c.dateText));
        EXPECT_EQ(pane.lblLCDTime->text(), QString::fromLatin1(c.timeText));
    }
    QLocale::setDefault(saved);
}
