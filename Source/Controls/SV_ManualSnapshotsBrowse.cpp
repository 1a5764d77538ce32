/*
 * Sets up the manual snapshots folder browser: it renames the inherited prompt and adds a hidden,
 * auto-raised tool button at the end of the inherited path row.
 */
#include "Source/Controls/SV_ManualSnapshotsBrowse.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

TfrSV_ManualSnapshotsBrowse::TfrSV_ManualSnapshotsBrowse(QWidget *parent)
    : TfrSV_DirectoryBrowse(parent), sbtnCamvexGallery(new QToolButton(this))
{
    setObjectName(QStringLiteral("frSV_ManualSnapshotsBrowse"));
    lblPrompt->setText(QStringLiteral("Manual &Snapshots Folder:"));
    sbtnCamvexGallery->setObjectName(QStringLiteral("sbtnCamvexGallery"));
    sbtnCamvexGallery->setText(QStringLiteral("Camvex"));
    sbtnCamvexGallery->setAutoRaise(true);
    sbtnCamvexGallery->hide();
    PathRow()->addWidget(sbtnCamvexGallery);
}
