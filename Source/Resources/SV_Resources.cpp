/*
 * Loads pictures from the program's resources and hands them to the windows. Each loader turns a
 * named resource into a QImage and raises Exception when the bytes hold no picture. The free
 * functions add the picture to an image list or PNG collection and return the new item's index.
 * The resources form builds its picture labels and tray icons in its constructor, applies the skin
 * on request and recolours bar palettes from it. One instance lives in g_resources: ResourcesGet
 * makes it on first use, and ResourcesFree, registered as a finalisation item, deletes it.
 */
#include "Source/Resources/SV_Resources.h"

#include "Source/Base/SV_Settings.h"
#include "xuLib/Common/InitializationsExt.h"
#include "xuLib/Common/ModulesExt.h"

#include <QApplication>
#include <QBitmap>
#include <QLabel>
#include <QPalette>
#include <QPixmap>

namespace {

TfrmSV_Resources *g_resources = nullptr;

// QImage::fromData guesses the format from the bytes. An empty resource, or bytes it cannot
// decode, gives a null image, and this raises instead of returning an empty picture.
QImage PictureResourceLoad(const QString &name)
{
    const QImage picture = QImage::fromData(ResourceBytesGet(name));
    if (picture.isNull())
        throw Exception(QStringLiteral("The resource \"%1\" holds no picture").arg(name));
    return picture;
}

// The bitmap with its bottom-left pixel's colour made transparent.
QPixmap TransparentBitmap(const QImage &bitmap)
{
    QPixmap pixmap = QPixmap::fromImage(bitmap);
    // The key colour comes from the last row's first pixel of the source image; every pixel of
    // that colour gets the same mask bit.
    const QRgb key = bitmap.pixel(0, bitmap.height() - 1);
    pixmap.setMask(QBitmap::fromImage(bitmap.createMaskFromColor(key, Qt::MaskInColor)));
    return pixmap;
}

// An auto-sized picture control of the form.
QLabel *PictureMake(QWidget *form, const char *name, const QPixmap &picture)
{
    // Parented to the form, so the form deletes the label; adjustSize makes the label exactly the
    // size of its pixmap.
    auto *image = new QLabel(form);
    image->setObjectName(QString::fromLatin1(name));
    image->setPixmap(picture);
    image->adjustSize();
    return image;
}

// A picture kept with the form.
QPixmap FormPicture(const char *name)
{
    // For "imgEllipsis" this loads the resource "SV_Resources/imgEllipsis.png", unchanged; a
    // missing one raises during the form's construction.
    return QPixmap::fromImage(PictureResourceLoad(QStringLiteral("SV_Resources/%1.png").arg(QString::fromLatin1(name))));
}

} // namespace

int BitmapResourceToImageList(TImageList &imageList, const QString &resourceName)
{
    // A resource with no picture raises here, before anything is added to the list.
    const TPictureHolder holder{PictureResourceLoad(resourceName), true, true};
    return ImageListAddImage(imageList, holder, false, {}, QApplication::palette().color(QPalette::Button));
}

int BitmapResourceToImageListMasked(TImageList &imageList, const QString &resourceName, const QColor &maskColour)
{
    return imageList.AddMasked(PictureResourceLoad(resourceName), maskColour);
}

int PngResourceToCollection(TPngImageCollection &collection, const QString &resourceName)
{
    // The format is forced to PNG, so a resource in any other format reads as null and raises.
    const QImage picture = QImage::fromData(ResourceBytesGet(resourceName), "PNG");
    if (picture.isNull())
        throw Exception(QStringLiteral("The resource \"%1\" holds no PNG picture").arg(resourceName));
    collection.append(picture);
    // The new item is the last one: on an empty collection the first call returns 0, the next 1.
    return int(collection.size()) - 1;
}

// Members are initialised in declaration order after the QWidget base, so each label can take this
// form as its parent. Any failing load throws out of the constructor. The two archive pictures use
// bare resource names and get a transparent key colour; the others load as they are.
TfrmSV_Resources::TfrmSV_Resources()
    : imgCamvexGallery(PictureMake(this, "imgCamvexGallery", FormPicture("imgCamvexGallery"))),
      imgSnapshotManual(PictureMake(this, "imgSnapshotManual", FormPicture("imgSnapshotManual"))),
      imgCamvexLogo(PictureMake(this, "imgCamvexLogo", FormPicture("imgCamvexLogo"))),
      imgExplorer(PictureMake(this, "imgExplorer", FormPicture("imgExplorer"))),
      imgEllipsis(PictureMake(this, "imgEllipsis", FormPicture("imgEllipsis"))),
      imgComboBoxArrow(PictureMake(this, "imgComboBoxArrow", FormPicture("imgComboBoxArrow"))),
      imgSnapshotArchiveToGallery(PictureMake(this, "imgSnapshotArchiveToGallery",
                                              TransparentBitmap(PictureResourceLoad(QStringLiteral("SnapshotArchiveToGallery"))))),
      imgSnapshotArchive(PictureMake(this, "imgSnapshotArchive",
                                     TransparentBitmap(PictureResourceLoad(QStringLiteral("SnapshotArchive"))))),
      imlTrayIcons(QSize(16, 16))
{
    setObjectName(QStringLiteral("frmSV_Resources"));
    TrayIconsLoad();
}

TfrmSV_Resources::~TfrmSV_Resources() = default;

void TfrmSV_Resources::SkinApply(const QString &rootKey)
{
    // The skin data is read only when the setting is on. ActiveSet runs either way, so turning the
    // setting off deactivates a skin applied earlier.
    const bool useSkin = UseSkinRead(rootKey);
    if (useSkin)
        SkinData.LoadFromBytes(ResourceBytesGet(QStringLiteral("SkinData")));
    SkinData.ActiveSet(useSkin);
}

void TfrmSV_Resources::BarManagerColorsApply(QWidget *barManager)
{
    // Text colours of enabled items only: disabled items keep the style's greyed text.
    QPalette palette = barManager->palette();
    const auto textSet = [&palette](const QColor &colour) {
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
                palette.setColor(group, role, colour);
    };
    // Black first, so an unskinned bar keeps black text; an active skin then overwrites it with
    // its bar text colour.
    textSet(Qt::black);
    if (SkinData.Active()) {
        const SkinColors &colors = SkinData.Colors();
        // setColor without a group sets every group, Disabled included, so disabled items also get
        // the skin background.
        for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Button})
            palette.setColor(role, colors.barBackground);
        textSet(colors.barText);
        palette.setColor(QPalette::Highlight, colors.barSelection);
        palette.setColor(QPalette::HighlightedText, colors.barText);
        palette.setColor(QPalette::Mid, colors.barBorder);
        palette.setColor(QPalette::Dark, colors.barBorder);
        palette.setColor(QPalette::Light, colors.barHighlight);
        palette.setColor(QPalette::Midlight, colors.barHighlight);
        barManager->setAutoFillBackground(true);
    }
    barManager->setPalette(palette);
}

void TfrmSV_Resources::TrayIconsLoad()
{
    BitmapResourceToImageList(imlTrayIcons, QStringLiteral("CameraTray"));
    BitmapResourceToImageList(imlTrayIcons, QStringLiteral("CameraTray_Recording"));
}

TfrmSV_Resources *ResourcesGet()
{
    // Made without a parent; g_resources owns it until ResourcesFree.
    if (!g_resources)
        g_resources = new TfrmSV_Resources;
    return g_resources;
}

void ResourcesFree()
{
    delete g_resources;
    // Reset so that a later ResourcesGet makes a fresh instance instead of returning a deleted
    // one.
    g_resources = nullptr;
}

void SV_ResourcesRegister()
{
    FinalizeItemRegister(ResourcesFree, QStringLiteral("SV_Resources"));
}
