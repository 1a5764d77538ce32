/*
 * Keeps one stay-on-top no-free-space notice in g_warning, made on first use, and marks with
 * m_shown whether it was shown since the last reset. NoFreeSpaceWarningShow shows it once per
 * reset unless forced, NoFreeSpaceWarningReset clears the mark and hides the window, and
 * NoFreeSpaceWarningFree deletes it, also at finalisation.
 */
#include "Source/Forms/Dialogs/SV_WarningNoFreeSpace.h"

#include "xuLib/Common/InitializationsExt.h"

#include <QCheckBox>
#include <QLabel>

namespace {

TfrmSV_WarningNoFreeSpace *g_warning = nullptr;

TfrmSV_WarningNoFreeSpace *WarningGet()
{
    if (!g_warning)
        g_warning = new TfrmSV_WarningNoFreeSpace;
    return g_warning;
}

} // namespace

TfrmSV_WarningNoFreeSpace::TfrmSV_WarningNoFreeSpace(QWidget *parent) : TfrmSV_WarningNotice(parent, Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmSV_WarningNoFreeSpace"));
    setWindowTitle(QStringLiteral("Cameras were stopped"));
    stxtCaption->setText(QStringLiteral("Disk free space is not enough to continue recording. Cameras were stopped."));
    cbMessageShow->hide();
    WarningIconSet(this, QStyle::SP_MessageBoxInformation);
}

void NoFreeSpaceWarningShow(bool force)
{
    TfrmSV_WarningNoFreeSpace *warning = WarningGet();
    // Two unforced calls in a row show it once; after a reset, the next call shows it again.
    if (warning->Shown() && !force)
        return;
    // While a modal box is open, the window appears only later, yet it counts as shown now.
    warning->NoticeShow();
    warning->ShownSet(true);
}

void NoFreeSpaceWarningReset()
{
    // Before the first show there is no window and nothing to reset.
    if (!g_warning)
        return;
    g_warning->ShownSet(false);
    g_warning->NoticeHide();
}

void NoFreeSpaceWarningFree()
{
    delete g_warning;
    g_warning = nullptr;
}

void SV_WarningNoFreeSpaceRegister()
{
    FinalizeItemRegister(NoFreeSpaceWarningFree, QStringLiteral("SV_WarningNoFreeSpace"));
}
