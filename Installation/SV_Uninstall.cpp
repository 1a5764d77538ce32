/*
 * Drives the removal page. CapturedDataRemoveExecute shows and paints it; FoldersCollect then
 * reads the footage root and lists its folders, and FoldersClean deletes them while the gauge
 * advances. All the work runs inside the caller's call, with no event loop of its own. Repaint
 * pumps events between steps so the page stays drawn, and closeEvent refuses every close.
 */
#include "Installation/SV_Uninstall.h"

#include "Source/Base/SV_Settings.h"
#include "Source/Base/SV_SettingsKeys.h"
#include "Source/Footage/SV_Catalogue.h"
#include "xuLib/Common/FileSystemExt.h"
#include "xuLib/GUI/Common/GraphicsExt.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

constexpr int RootLabelWidth = 560;
constexpr int GaugeHeight = 16;

} // namespace

TfrmSV_Uninstall::TfrmSV_Uninstall(TSV_Settings *settings, const QString &rootDefault,
                                   TSV_SnapshotFileDelete fileDelete, QWidget *parent)
    : TfrmSV_InstallStep(parent),
      lblPerforming(new QLabel(QStringLiteral("Sorvo-Capture Setup is performing the requested operations "), this)),
      lblDeleting(new QLabel(QStringLiteral("Deleting captured data from :"), this)),
      lblRootDirectory(new QLabel(this)),
      pnlProgress(new QFrame(this)),
      ggProgress(new QProgressBar(pnlProgress)),
      m_settings(settings),
      m_rootDefault(rootDefault),
      m_fileDelete(std::move(fileDelete))
{
    setObjectName(QStringLiteral("frmSV_Uninstall"));
    lblPerforming->setObjectName(QStringLiteral("lblPerforming"));
    lblDeleting->setObjectName(QStringLiteral("lblDeleting"));
    lblRootDirectory->setObjectName(QStringLiteral("lblRootDirectory"));
    pnlProgress->setObjectName(QStringLiteral("pnlProgress"));
    ggProgress->setObjectName(QStringLiteral("ggProgress"));
    lblStatus->setText(QStringLiteral("Setup Status"));
    lblSubtitle->setText(QStringLiteral(" "));

    lblRootDirectory->setFixedWidth(RootLabelWidth);
    pnlProgress->setFrameShape(QFrame::Panel);
    pnlProgress->setFrameShadow(QFrame::Sunken);
    ggProgress->setTextVisible(false);
    ggProgress->setFixedHeight(GaugeHeight);
    // A range of 0..1 at value 0 shows an empty bar until FoldersClean sets the real range.
    ggProgress->setRange(0, 1);
    ggProgress->setValue(0);
    // A plain bar in the highlight colour, no frame of its own.
    ggProgress->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: transparent; }"
                                             "QProgressBar::chunk { background: palette(highlight); }"));
    auto *gauge = new QHBoxLayout(pnlProgress);
    gauge->setContentsMargins(1, 1, 1, 1);
    gauge->addWidget(ggProgress);

    ClientLayout()->addWidget(lblPerforming);
    ClientLayout()->addSpacing(16);
    ClientLayout()->addWidget(lblDeleting);
    ClientLayout()->addWidget(lblRootDirectory);
    ClientLayout()->addSpacing(6);
    ClientLayout()->addWidget(pnlProgress);
    ClientLayout()->addStretch(1);
}

void TfrmSV_Uninstall::FoldersCollect()
{
    // An empty or missing Root value falls back to the default the caller passed in.
    QString root = m_settings->ReadString(SV_Catalogue::Section, SV_Catalogue::Root, QString());
    if (root.isEmpty())
        root = m_rootDefault;
    TSV_Catalogue catalogue(m_settings);
    catalogue.RootValueSet(root);
    // The root is elided to the label's fixed 560-pixel width, so a long path does not widen the
    // page.
    lblRootDirectory->setText(DrawTextEllipsis(lblRootDirectory->fontMetrics(), root, lblRootDirectory->width(), temPath));
    Repaint();
    m_folders = CapturedDataFoldersCollect(catalogue);
    // The folder list is cleared whether cleaning ends normally or throws; the rethrow passes the
    // error on to the caller.
    try {
        FoldersClean();
    } catch (...) {
        m_folders.clear();
        throw;
    }
    m_folders.clear();
}

void TfrmSV_Uninstall::FoldersClean()
{
    // The gauge's maximum is the folder count. For example, 4 folders give a range of 0..4, and
    // each callback sets how many are done.
    ggProgress->setRange(0, int(m_folders.size()));
    CapturedDataFoldersClean(m_folders, m_fileDelete, [this](int taken) {
        ggProgress->setValue(taken);
        Repaint();
    });
}

void TfrmSV_Uninstall::closeEvent(QCloseEvent *event)
{
    // Ignored so that the window manager's close cannot end the page while it deletes.
    event->ignore();
}

void TfrmSV_Uninstall::Repaint()
{
    // repaint draws at once rather than scheduling an update, since the deletion blocks the event
    // loop.
    repaint();
    // A page shown just now is painted only once the window system has mapped it.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CapturedDataRemoveExecute(TSV_Settings *settings, const QString &rootDefault)
{
    // The page lives in this stack frame; it goes when the function returns or the deletion
    // throws.
    TfrmSV_Uninstall page(settings, rootDefault, [](const QString &file) { FileDeleteEx(file); });
    page.show();
    page.Repaint();
    page.FoldersCollect();
}
