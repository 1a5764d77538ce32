#pragma once

// The rules of the Preview/Capture page, kept apart from its widgets: the node images of the camera
// tree, a node's text, where a pane goes in the grid and how a full-screen pane is scaled. Pure
// functions; any thread.

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

// The node and state images of the camera tree, in image-list order.
enum TSV_CameraNodeImage {
    cniCameraUSB = 0,
    cniCameraUSBRec = 1,
    cniCheckboxUnchecked = 2,
    cniCheckboxChecked = 3,
    cniCameras = 4,
    cniCameraIP = 5,
    cniCameraIPRec = 6,
    cniCameraIPRecLog = 7,
};

// The resource names of the images, in image-list order.
QStringList CameraNodeImageNamesGet();

enum class TSV_CameraKind { USB, IP };

// USB: 0, or 1 while capturing; network: 5, or 6 while capturing, or 7 while capturing with its
// motion detector enabled.
int CameraImageIndexGet(TSV_CameraKind kind, bool capturing, bool motionDetectorEnabled);

// The camera's name, followed by " - OFF" while the time table blocks recording.
QString CameraNodeTextGet(const QString &cameraName, bool blocked);

// The camera list's width when the user has not chosen one: the width its nodes need, but not
// below the designed 180 pixels nor above 360.
inline constexpr int CameraListWidthDefault = 180;
inline constexpr int CameraListWidthMax = 360;
int CameraListWidthGet(int needed);

// The bounds of the pane at a running index of the grid: per row := scroll-box width div cell
// width (at least 1); in full screen the pane has the client size, else the cell size; top :=
// row × (cell height + 2) + 2, left := column × (cell width + 2) + 2.
QRect PanePlaceBounds(int index, QSize cell, int scrollBoxWidth, QSize clientSize, bool fullScreen);

// The bounds of the full-screen pane of the cell size in a frame of the client size: scaled by
// min((client width - 5) / cell width, (client height - 14) / cell height), rounded, and centred.
// An empty cell keeps its size.
QRect FullScreenBounds(QSize cell, QSize clientSize);
