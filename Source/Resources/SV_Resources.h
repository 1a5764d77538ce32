#pragma once

// The resources module: an invisible form holding the pictures the windows share, the tray icons
// and the skin. One instance per program, made on first use (ResourcesGet) and freed by the unit's
// finalisation item; the start-up applies the skin through it before any window shows. Main thread
// only. It reads only the program's own resources.

#include "Source/Base/SV_SettingsKeys.h"
#include "xuLib/GUI/Common/ImgListExt.h"
#include "xuLib/GUI/Common/SkinExt.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

class QLabel;

// The PNG pictures behind menu and button images, in the order they were added.
using TPngImageCollection = QList<QImage>;

// Loads a bitmap resource as a transparent picture (its bottom-left pixel is the transparent
// colour) and adds it to the list with the button face colour as background; returns its index.
int BitmapResourceToImageList(TImageList &imageList, const QString &resourceName);
// Adds the bitmap resource with the given mask colour; returns its index.
int BitmapResourceToImageListMasked(TImageList &imageList, const QString &resourceName, const QColor &maskColour);
// Adds a new item holding the PNG resource; returns its index.
int PngResourceToCollection(TPngImageCollection &collection, const QString &resourceName);

class TfrmSV_Resources : public QWidget
{
    Q_OBJECT

public:
    TfrmSV_Resources();
    ~TfrmSV_Resources() override;

    // Reads General\UseSkin of the store on the key; when on, loads the resource "SkinData" into the skin; then makes the
    // skin active or not accordingly.
    void SkinApply(const QString &rootKey = SV_RootKey);
    // Gives the bars of a window (its menu bar and toolbars, inside the given widget) black text,
    // and with an active skin the skin's bar colours.
    void BarManagerColorsApply(QWidget *barManager);
    // Fills the tray icons: "CameraTray" (0, idle) and "CameraTray_Recording" (1, recording).
    void TrayIconsLoad();

    QLabel *imgCamvexGallery;
    QLabel *imgSnapshotManual;
    QLabel *imgCamvexLogo;
    QLabel *imgExplorer;
    QLabel *imgEllipsis;
    QLabel *imgComboBoxArrow;
    QLabel *imgSnapshotArchiveToGallery;
    QLabel *imgSnapshotArchive;
    TImageList imlTrayIcons;
    TSkinData SkinData;
};

// The instance, made (without owner) on the first call.
TfrmSV_Resources *ResourcesGet();
// Frees the instance when there is one.
void ResourcesFree();
// Registers the finalisation item that frees the instance. Each GUI program's main calls it.
void SV_ResourcesRegister();
