/*
 * Pure helpers for the camera page: the image-list names, a node's image and text, the clamped
 * list width, and where a pane goes in the grid or in full screen. No widgets and no shared state,
 * so a caller can check each result from its arguments alone.
 */
#include "Source/Forms/Cameras/SV_CameraThumbnailsRules.h"

#include <algorithm>
#include <cmath>

QStringList CameraNodeImageNamesGet()
{
    return {QStringLiteral("CameraUSB"),         QStringLiteral("CameraUSBRec"), QStringLiteral("CheckboxUnchecked"),
            QStringLiteral("CheckboxChecked"),   QStringLiteral("Cameras"),      QStringLiteral("CameraIP"),
            QStringLiteral("CameraIPRec"),       QStringLiteral("CameraIPRecLog")};
}

int CameraImageIndexGet(TSV_CameraKind kind, bool capturing, bool motionDetectorEnabled)
{
    if (kind == TSV_CameraKind::USB)
        return capturing ? cniCameraUSBRec : cniCameraUSB;
    if (!capturing)
        return cniCameraIP;
    return motionDetectorEnabled ? cniCameraIPRecLog : cniCameraIPRec;
}

QString CameraNodeTextGet(const QString &cameraName, bool blocked)
{
    return blocked ? cameraName + QStringLiteral(" - OFF") : cameraName;
}

int CameraListWidthGet(int needed)
{
    return std::clamp(needed, CameraListWidthDefault, CameraListWidthMax);
}

QRect PanePlaceBounds(int index, QSize cell, int scrollBoxWidth, QSize clientSize, bool fullScreen)
{
    // A zero or negative cell width gives one pane per row, so the division below never divides by
    // zero.
    const int perRow = cell.width() > 0 ? std::max(1, scrollBoxWidth / cell.width()) : 1;
    const int row = index / perRow;
    const int column = index % perRow;
    const QSize size = fullScreen ? clientSize : cell;
    // With 2-pixel gaps, index 5, a 160x120 cell and a scroll box 500 wide give 3 per row, so row
    // 1 and column 2. The bounds are then left 326, top 124.
    return {column * (cell.width() + 2) + 2, row * (cell.height() + 2) + 2, size.width(), size.height()};
}

QRect FullScreenBounds(QSize cell, QSize clientSize)
{
    QSize size = cell;
    if (cell.width() > 0 && cell.height() > 0) {
        // Keeps the cell's aspect ratio. A 160x120 cell in an 805x614 client gives min(800/160,
        // 600/120) = 5, so 800x600 placed at (2, 7).
        const double scale = std::min(double(clientSize.width() - 5) / cell.width(),
                                      double(clientSize.height() - 14) / cell.height());
        size = QSize(int(std::lround(cell.width() * scale)), int(std::lround(cell.height() * scale)));
    }
    return {(clientSize.width() - size.width()) / 2, (clientSize.height() - size.height()) / 2, size.width(),
            size.height()};
}
