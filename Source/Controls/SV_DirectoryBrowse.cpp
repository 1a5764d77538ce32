/*
 * A frame with a label above a button edit. The edit's button runs the replaceable FolderDialog. A
 * path typed or picked is compared with the one reported last before OnPathChange fires. Typed
 * paths are checked when the edit loses focus to another control, or on Enter without Ctrl; the
 * event filter watches for both without consuming them.
 */
#include "Source/Controls/SV_DirectoryBrowse.h"

#include "Source/Controls/ButtonEdit.h"
#include "Source/Resources/SV_Resources.h"

#include <QFileDialog>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

QString FolderDialogExecute(QWidget *parent, const QString &folder, const QString &title)
{
    return QFileDialog::getExistingDirectory(parent, title, folder,
                                             QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly);
}

TfrSV_DirectoryBrowse::TfrSV_DirectoryBrowse(QWidget *parent)
    : QFrame(parent), lblPrompt(new QLabel(this)), bePath(new TButtonEdit(this)), m_pathRow(new QHBoxLayout)
{
    setObjectName(QStringLiteral("frSV_DirectoryBrowse"));
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    bePath->setObjectName(QStringLiteral("bePath"));
    // The label's mnemonic moves focus to the edit, and the frame passes its own focus there too.
    lblPrompt->setBuddy(bePath);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lblPrompt);
    layout->addLayout(m_pathRow);
    m_pathRow->addWidget(bePath, 1);
    setFocusProxy(bePath);

    const TfrmSV_Resources *resources = ResourcesGet();
    if (resources->SkinData.Active())
        bePath->GlyphSet(resources->imgEllipsis->pixmap());
    bePath->installEventFilter(this);
    connect(bePath, &TButtonEdit::buttonClicked, this, &TfrSV_DirectoryBrowse::bePathButtonClick);
}

QString TfrSV_DirectoryBrowse::GetPath() const
{
    return bePath->text().trimmed();
}

void TfrSV_DirectoryBrowse::SetPath(const QString &path)
{
    bePath->setText(path);
    m_lastPath = path;
}

void TfrSV_DirectoryBrowse::SetEnabled(bool on)
{
    lblPrompt->setEnabled(on);
    bePath->setEnabled(on);
}

void TfrSV_DirectoryBrowse::PathChangedCheck()
{
    // With no handler, m_lastPath stays as it was, so a handler set later still sees the change.
    if (!OnPathChange)
        return;
    const QString path = GetPath();
    if (path == m_lastPath)
        return;
    m_lastPath = path;
    OnPathChange(this);
}

bool TfrSV_DirectoryBrowse::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != bePath)
        return false;
    if (event->type() == QEvent::FocusOut) {
        // Another window or a pop-up taking the focus leaves the edit the focused control.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            PathChangedCheck();
    } else if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && !key->modifiers().testFlag(Qt::ControlModifier))
            PathChangedCheck();
    }
    // Never consumes the event, so the edit still handles its own focus and keys.
    return false;
}

void TfrSV_DirectoryBrowse::bePathButtonClick()
{
    const QString folder = FolderDialog(this, bePath->text());
    // An empty answer means the user cancelled and leaves the edit unchanged.
    if (folder.isEmpty())
        return;
    bePath->setText(folder);
    PathChangedCheck();
}
