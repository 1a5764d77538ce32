/*
 * Checks the resource module: that every named picture, skin and sound is linked in with the
 * expected format and size, and how the module applies or skips the skin. The module object is a
 * process-wide instance fetched with ResourcesGet; the fixture frees it after each test so each
 * starts from a fresh one. Other tests cover the labelled pictures and tray icons on the form, the
 * image list and PNG collection helpers and their error messages, and how bar colours follow the
 * skin setting.
 */
#include "Source/Resources/SV_Resources.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Controls/SV_JpegPicture.h"
#include "xuLib/Common/InitializationsExt.h"
#include "xuLib/Common/ModulesExt.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QStyle>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// The module is one per process; each test frees it.
class SV_Resources : public ::testing::Test
{
protected:
    // Freeing after each test means the next ResourcesGet builds a new instance that reads the
    // skin setting again.
    void TearDown() override { ResourcesFree(); }
};

// Sniffs the format from the bytes alone through QImageReader, giving lowercase names such as
// "png" or "jpeg" and an empty string when nothing matches.
QString FormatOf(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QString::fromLatin1(QImageReader::imageFormat(&buffer));
}

} // namespace

TEST_F(SV_Resources, EveryNamedResourceIsLinkedIn)
{
    // The menu and button images, small and large.
    const QStringList pairs = {QStringLiteral("Settings"),  QStringLiteral("Archive"),   QStringLiteral("FullScreen"),
                               QStringLiteral("Start"),     QStringLiteral("Stop"),      QStringLiteral("Preview"),
                               QStringLiteral("CameraAdjust"), QStringLiteral("Info"),   QStringLiteral("TimeTable"),
                               QStringLiteral("PurgeNow"),  QStringLiteral("Refresh"),   QStringLiteral("StartAll"),
                               QStringLiteral("StopAll"),   QStringLiteral("Configure"), QStringLiteral("Snapshot"),
                               QStringLiteral("Folder"),    QStringLiteral("EmailAlert"), QStringLiteral("Motion"),
                               QStringLiteral("PTZ")};
    // 19 names times two sizes gives 38 resources, each a square PNG of 16 or 32 pixels.
    for (const QString &name : pairs)
        for (const int size : {16, 32}) {
            const QString resource = name + QString::number(size);
            SCOPED_TRACE(resource.toStdString());
            const QByteArray bytes = ResourceBytesGet(resource);
            EXPECT_EQ(FormatOf(bytes), QStringLiteral("png"));
            EXPECT_EQ(QImage::fromData(bytes).size(), QSize(size, size));
        }

    struct Case
    {
        const char *name;
        const char *format;
        QSize size;
    };
    const Case pictures[] = {
        {"CameraTray", "png", {16, 16}},
        {"CameraTray_Recording", "png", {16, 16}},
        {"SnapshotArchiveToGallery", "png", {24, 24}},
        {"SnapshotArchive", "png", {24, 24}},
        {"LOGO", "jpeg", {340, 100}},
        {"LOGO_PREVIEW_WINDOW", "jpeg", {150, 40}},
        {"PixelWhite", "png", {1, 1}},
        {"SV_Resources/imgCamvexGallery.png", "png", {32, 32}},
        {"SV_Resources/imgSnapshotManual.png", "png", {24, 24}},
        {"SV_Resources/imgCamvexLogo.png", "png", {48, 48}},
        {"SV_Resources/imgExplorer.png", "png", {16, 16}},
        {"SV_Resources/imgEllipsis.png", "png", {12, 12}},
        {"SV_Resources/imgComboBoxArrow.png", "png", {12, 12}},
    };
    for (const Case &c : pictures) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = ResourceBytesGet(QString::fromLatin1(c.name));
        EXPECT_EQ(FormatOf(bytes), QString::fromLatin1(c.format));
        EXPECT_EQ(QImage::fromData(bytes).size(), c.size);
    }
    EXPECT_EQ(QImage::fromData(ResourceBytesGet(QStringLiteral("PixelWhite"))).pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(JpegDecode(ResourceBytesGet(QStringLiteral("LOGO"))).size(), QSize(340, 100));

    const SkinColors colors = SkinColorsParse(ResourceBytesGet(QStringLiteral("SkinData")));
    EXPECT_TRUE(colors.barBackground.isValid());

    // A short mono PCM WAVE.
    const QByteArray click = ResourceBytesGet(QStringLiteral("Click"));
    // A RIFF file holds a four-byte size at offset 4, so "WAVEfmt " sits at bytes 8-15.
    EXPECT_TRUE(click.startsWith("RIFF"));
    EXPECT_EQ(click.mid(8, 8), QByteArray("WAVEfmt "));
    EXPECT_LT(click.size(), 4096);
}

TEST_F(SV_Resources, SkinOffLeavesTheSkinUnreadAndInactive)
{
    // The skin setting is written off before the module is first fetched in this test.
    UseSkinWrite(false);
    const QColor windowBefore = QApplication::palette().color(QPalette::Window);
    TfrmSV_Resources *resources = ResourcesGet();
    resources->SkinApply();
    EXPECT_FALSE(resources->SkinData.Loaded());
    EXPECT_FALSE(resources->SkinData.Active());
    EXPECT_EQ(SkinActiveGet(), nullptr);
    // With the skin off, the application palette must be left as it was.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), windowBefore);
}

// No setting is written here, so the skin is on by default and its colours come from the SkinData
// resource.
TEST_F(SV_Resources, SkinOnByDefaultComesFromTheResource)
{
    TfrmSV_Resources *resources = ResourcesGet();
    resources->SkinApply();
    EXPECT_TRUE(resources->SkinData.Loaded());
    EXPECT_TRUE(resources->SkinData.Active());
    EXPECT_EQ(SkinActiveGet(), &resources->SkinData);
    EXPECT_EQ(resources->SkinData.Colors().panel,
              SkinColorsParse(ResourceBytesGet(QStringLiteral("SkinData"))).panel);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), resources->SkinData.Colors().panel);
    // Freeing the module takes the skin off.
    ResourcesFree();
    EXPECT_EQ(SkinActiveGet(), nullptr);
}

TEST_F(SV_Resources, OneInstanceFreedAtFinalisation)
{
    TfrmSV_Resources *first = ResourcesGet();
    EXPECT_EQ(ResourcesGet(), first);
    EXPECT_STREQ(first->metaObject()->className(), "TfrmSV_Resources");
    EXPECT_FALSE(first->isVisible());
    const QPointer<TfrmSV_Resources> watched(first);
    // Registering the module lets FinalizationsProcess delete the instance, which the QPointer
    // sees as null; a later ResourcesGet then builds a new one.
    SV_ResourcesRegister();
    FinalizationsProcess();
    EXPECT_TRUE(watched.isNull());
    EXPECT_NE(ResourcesGet(), nullptr);
}

TEST_F(SV_Resources, FormPicturesAndTrayIcons)
{
    TfrmSV_Resources *resources = ResourcesGet();
    for (const char *name : {"imgCamvexGallery", "imgSnapshotManual", "imgCamvexLogo", "imgExplorer", "imgEllipsis",
                             "imgComboBoxArrow", "imgSnapshotArchiveToGallery", "imgSnapshotArchive"}) {
        SCOPED_TRACE(name);
        auto *picture = resources->findChild<QLabel *>(QString::fromLatin1(name));
        ASSERT_NE(picture, nullptr);
        EXPECT_FALSE(picture->pixmap().isNull());
        // Auto-sized.
        EXPECT_EQ(picture->size(), picture->pixmap().size());
    }
    // The archive glyphs are bitmaps whose bottom-left colour is transparent.
    const QImage archive = resources->imgSnapshotArchive->pixmap().toImage();
    // The bottom-left pixel is transparent while the centre stays opaque, so the transparent
    // colour is cut out, not the whole image.
    EXPECT_EQ(qAlpha(archive.pixel(0, archive.height() - 1)), 0);
    EXPECT_EQ(qAlpha(archive.pixel(archive.width() / 2, archive.height() / 2)), 255);

    ASSERT_EQ(resources->imlTrayIcons.Count(), 2);
    // Both tray icons are 16x16 with a transparent bottom-left corner and an opaque pixel at (8,
    // 10).
    for (int index : {0, 1}) {
        const QImage icon = resources->imlTrayIcons.Image(index);
        EXPECT_EQ(icon.size(), QSize(16, 16));
        EXPECT_EQ(qAlpha(icon.pixel(0, 15)), 0);
        EXPECT_EQ(qAlpha(icon.pixel(8, 10)), 255);
    }
    // The recording icon carries its red mark at the top right.
    const QColor mark = resources->imlTrayIcons.Image(1).pixelColor(12, 4);
    EXPECT_GT(mark.red(), 150);
    EXPECT_LT(mark.green(), 100);
}

TEST_F(SV_Resources, ImageListAndCollectionHelpers)
{
    // Each helper returns the index of the picture it added, so indices run 0, 1 in the order of
    // the calls.
    TImageList list(QSize(16, 16));
    EXPECT_EQ(BitmapResourceToImageList(list, QStringLiteral("CameraTray")), 0);
    // Magenta is passed as the mask colour; the bottom-left pixel then reads back transparent.
    EXPECT_EQ(BitmapResourceToImageListMasked(list, QStringLiteral("CameraTray_Recording"), QColor(255, 0, 255)), 1);
    EXPECT_EQ(qAlpha(list.Image(1).pixel(0, 15)), 0);

    TPngImageCollection small;
    EXPECT_EQ(PngResourceToCollection(small, QStringLiteral("Settings16")), 0);
    EXPECT_EQ(PngResourceToCollection(small, QStringLiteral("Archive16")), 1);
    EXPECT_EQ(small.at(1).size(), QSize(16, 16));
    // A missing name and a non-PNG resource each throw with the name in the message, and neither
    // adds to the collection, which stays at two.
    try {
        PngResourceToCollection(small, QStringLiteral("Missing16"));
        ADD_FAILURE() << "added";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The resource \"Missing16\" is missing"));
    }
    try {
        PngResourceToCollection(small, QStringLiteral("LOGO"));
        ADD_FAILURE() << "added a JPEG";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The resource \"LOGO\" holds no PNG picture"));
    }
    EXPECT_EQ(small.size(), 2);
}

TEST_F(SV_Resources, BarColoursFollowTheSkin)
{
    // The toolbar is a child of the widget passed in, so applying colours to the parent must reach
    // it.
    QWidget barsWithout;
    QToolBar toolBarWithout(&barsWithout);
    UseSkinWrite(false);
    TfrmSV_Resources *resources = ResourcesGet();
    resources->SkinApply();
    resources->BarManagerColorsApply(&barsWithout);
    EXPECT_EQ(toolBarWithout.palette().color(QPalette::ButtonText), QColor(Qt::black));
    EXPECT_EQ(toolBarWithout.palette().color(QPalette::Inactive, QPalette::ButtonText), QColor(Qt::black));
    // Disabled buttons stay greyed.
    EXPECT_EQ(toolBarWithout.palette().color(QPalette::Disabled, QPalette::ButtonText),
              QApplication::palette().color(QPalette::Disabled, QPalette::ButtonText));
    EXPECT_NE(toolBarWithout.palette().color(QPalette::Disabled, QPalette::ButtonText), QColor(Qt::black));
    EXPECT_EQ(barsWithout.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));

    // Turning the skin on needs SkinApply again before BarManagerColorsApply picks up its colours.
    UseSkinWrite(true);
    resources->SkinApply();
    QWidget bars;
    QMenuBar menuBar(&bars);
    resources->BarManagerColorsApply(&bars);
    const SkinColors &colors = resources->SkinData.Colors();
    EXPECT_EQ(bars.palette().color(QPalette::Window), colors.barBackground);
    EXPECT_EQ(menuBar.palette().color(QPalette::ButtonText), colors.barText);
    EXPECT_NE(menuBar.palette().color(QPalette::Disabled, QPalette::ButtonText), colors.barText);
    EXPECT_EQ(menuBar.palette().color(QPalette::Highlight), colors.barSelection);
    // The container paints its own background, so the skinned window colour shows.
    EXPECT_TRUE(bars.autoFillBackground());
}
