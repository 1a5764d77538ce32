/*
 * Asks for the catalogue root and manual snapshots folders, filling two browse frames with the
 * catalogue's current paths. OK forces both folders into existence through FolderForce, each on a
 * worker the dialog waits for. Only when both succeed does it write the paths back to the
 * catalogue and end with mrOk; a failure shows a warning and leaves the dialog open. Cancel,
 * Escape and the close box all end with mrCancel, which FootageFoldersAsk returns as false.
 */
#include "Source/Forms/Dialogs/SV_Directories.h"

#include "Source/Base/SV_Global.h"
#include "Source/Controls/SV_DirectoryBrowse.h"
#include "Source/Controls/SV_DiskWait.h"
#include "Source/Controls/SV_ManualSnapshotsBrowse.h"
#include "Source/Footage/SV_Catalogue.h"
#include "xuLib/Common/FileSystemExt.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/Common/SysUtilsExt.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cerrno>

namespace {

constexpr int IconSize = 32;
// The header label keeps this fixed width so its wrapped text cannot widen the fixed-size dialog.
constexpr int TextWidth = 420;

// Creates the folder with its missing parents, on a worker while the dialog waits (DiskAnswerWait);
// on failure shows which folder failed and why, and returns false.
bool FolderForce(QWidget *owner, const QString &what, const QString &folder)
{
    QString reason;
    // An empty path is refused before any disk work, so no worker is started for it.
    if (folder.isEmpty()) {
        reason = QStringLiteral("Cannot create the %1: no folder is given.").arg(what);
    } else {
        // 0: made; else the error number, -1 when none was told.
        const int error = DiskAnswerGet<int>(owner, folder, [folder] {
            // errno is cleared first, so a failure that sets no error number is reported as -1
            // instead of as an earlier error.
            errno = 0;
            if (ForceDirectories(folder))
                return 0;
            // EEXIST here means a file stands where a folder of the path should be.
            return errno == EEXIST ? ENOTDIR : errno ? errno : -1;
        });
        if (error == 0)
            return true;
        // A positive error number becomes the system's message text; -1 has no number to explain,
        // so a fixed phrase is used.
        reason = QStringLiteral("Cannot create the %1 \"%2\": %3.")
                     .arg(what, folder, error > 0 ? SystemErrorMessageGet(error) : QStringLiteral("the folder is not there"));
    }
    // The warning is modal, and false is returned after it, so the caller stops at the first
    // folder that fails.
    MessageDlgEx(reason, mtWarning, {mbOK}, 0);
    return false;
}

} // namespace

TfrmSV_Directories::TfrmSV_Directories(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      imgWarning(new QLabel(this)),
      lblWarning(new QLabel(this)),
      stxtHeader(new QLabel(this)),
      frDB_CatalogueRoot(new TfrSV_DirectoryBrowse(this)),
      frDB_ManualSnapshots(new TfrSV_ManualSnapshotsBrowse(this)),
      btnOK(new QPushButton(QStringLiteral("&Ok"), this)),
      btnCancel(new QPushButton(QStringLiteral("&Cancel"), this))
{
    setObjectName(QStringLiteral("frmSV_Directories"));
    setWindowTitle(SV_ApplicationName + QStringLiteral(" - Footage Storage Folder"));
    imgWarning->setObjectName(QStringLiteral("imgWarning"));
    lblWarning->setObjectName(QStringLiteral("lblWarning"));
    stxtHeader->setObjectName(QStringLiteral("stxtHeader"));
    frDB_CatalogueRoot->setObjectName(QStringLiteral("frDB_CatalogueRoot"));
    frDB_ManualSnapshots->setObjectName(QStringLiteral("frDB_ManualSnapshots"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    imgWarning->setFixedSize(IconSize, IconSize);
    imgWarning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(IconSize, IconSize));
    lblWarning->setTextFormat(Qt::PlainText);
    // Bold is set on a copy of the label's own font, so its family and size stay as inherited.
    QFont bold = lblWarning->font();
    bold.setBold(true);
    lblWarning->setFont(bold);
    stxtHeader->setTextFormat(Qt::PlainText);
    stxtHeader->setWordWrap(true);
    stxtHeader->setFixedWidth(TextWidth);
    // Only the root frame gets its prompt and folder-dialog hook here; the snapshots frame is
    // given neither.
    frDB_CatalogueRoot->lblPrompt->setText(QStringLiteral("Catalogue Root Folder:"));
    // The frame calls this hook with its current folder, and the picker opens under the
    // root-folder title.
    frDB_CatalogueRoot->FolderDialog = [](QWidget *owner, const QString &folder) {
        return FolderDialogExecute(owner, folder, QStringLiteral("Select Catalogue Root Folder"));
    };

    btnOK->setDefault(true);
    // OK goes through btnOKClick, which can leave the dialog open; Cancel ends it at once.
    connect(btnOK, &QPushButton::clicked, this, GuardedSlot([this] { btnOKClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });

    auto *top = new QGridLayout;
    top->setHorizontalSpacing(12);
    top->addWidget(imgWarning, 0, 0, 2, 1, Qt::AlignTop);
    top->addWidget(lblWarning, 0, 1);
    top->addWidget(stxtHeader, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addWidget(frDB_CatalogueRoot);
    layout->addWidget(frDB_ManualSnapshots);
    layout->addSpacing(8);
    layout->addLayout(buttons);
}

void TfrmSV_Directories::CatalogueSet(TSV_Catalogue *catalogue)
{
    m_catalogue = catalogue;
    // With no catalogue the frames get no starting path, and btnOKClick later stores nothing.
    if (!catalogue)
        return;
    frDB_CatalogueRoot->SetPath(catalogue->Root());
    frDB_ManualSnapshots->SetPath(catalogue->Snapshots());
    lblWarning->setText(QStringLiteral("At least one of the folders") + QStringLiteral(" required to run ") +
                        SV_ApplicationName + QStringLiteral(" is missing."));
    // The sixteen leading spaces indent the first line of the wrapped paragraph.
    stxtHeader->setText(QString(16, u' ') + QStringLiteral("Choose Catalogue Root and Snapshots Path.") +
                        QStringLiteral(" The folder") + QStringLiteral("s") +
                        QStringLiteral(" will be created after you press the Ok button. ") +
                        QStringLiteral("If you press Cancel button the application will exit."));
}

// Escape and the close box come here, so they end with mrCancel exactly like the Cancel button.
void TfrmSV_Directories::reject()
{
    done(mrCancel);
}

void TfrmSV_Directories::btnOKClick()
{
    // If the root cannot be made, the snapshots folder is not tried; if only the snapshots folder
    // fails, the root may already exist on disk, but neither path is stored.
    const QString root = frDB_CatalogueRoot->GetPath();
    const QString snapshots = frDB_ManualSnapshots->GetPath();
    // Both folders must exist before either is stored.
    if (!FolderForce(this, QStringLiteral("Catalogue Root Folder"), root) ||
        !FolderForce(this, QStringLiteral("Manual Snapshots Folder"), snapshots))
        return;
    if (m_catalogue) {
        m_catalogue->RootSet(root);
        m_catalogue->SnapshotsSet(snapshots);
    }
    // The dialog reaches mrOk only after FolderForce succeeded for both paths.
    done(mrOk);
}

bool FootageFoldersAsk(TSV_Catalogue *catalogue, QWidget *parent)
{
    // The dialog lives on the stack and is destroyed when this function returns.
    TfrmSV_Directories dialog(parent);
    dialog.CatalogueSet(catalogue);
    // Any ending other than mrOk, including Escape and the close box, gives false.
    return dialog.exec() == mrOk;
}
