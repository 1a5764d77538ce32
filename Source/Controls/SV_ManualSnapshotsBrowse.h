#pragma once

// The folder-browse frame of the manual snapshots folder, with a gallery button that stays hidden.
// Main thread only; owned by its parent widget.

#include "Source/Controls/SV_DirectoryBrowse.h"

class QToolButton;

class TfrSV_ManualSnapshotsBrowse : public TfrSV_DirectoryBrowse
{
    Q_OBJECT

public:
    // The prompt reads "Manual &Snapshots Folder:".
    explicit TfrSV_ManualSnapshotsBrowse(QWidget *parent = nullptr);

    // "Camvex"; hidden, without an action.
    QToolButton *sbtnCamvexGallery;
};
