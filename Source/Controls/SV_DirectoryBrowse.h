#pragma once

// The folder-browse frame: a prompt over a path edit whose button opens the folder dialog. A path
// the user typed or picked is reported through OnPathChange when it differs, letter case counting,
// from the one reported last. Main thread only; owned by its parent widget. The path is the user's
// text; the frame only reports it.

#include <QFrame>
#include <QString>

#include <functional>

class QHBoxLayout;
class QLabel;
class TButtonEdit;

// Asks the user for a folder, starting at `folder`; empty when the user cancels.
using TFolderPicker = std::function<QString(QWidget *parent, const QString &folder)>;

// The folder dialog: file-system folders only, without a button that makes a new folder; the title
// is the window caption (empty: the toolkit's own).
QString FolderDialogExecute(QWidget *parent, const QString &folder, const QString &title = QString());

class TfrSV_DirectoryBrowse : public QFrame
{
    Q_OBJECT

public:
    using TPathChangeEvent = std::function<void(TfrSV_DirectoryBrowse *sender)>;

    // With an active skin the edit's button shows the resources module's ellipsis picture;
    // without one it reads "...".
    explicit TfrSV_DirectoryBrowse(QWidget *parent = nullptr);

    // The edit's text, trimmed.
    virtual QString GetPath() const;
    // Sets the edit's text and takes it as the path reported last, without reporting it.
    virtual void SetPath(const QString &path);
    // Enables or disables the prompt and the edit.
    void SetEnabled(bool on);
    // With OnPathChange set and GetPath differing from the path reported last: remembers the path
    // and fires OnPathChange.
    void PathChangedCheck();

    QLabel *lblPrompt;
    TButtonEdit *bePath;

    // The folder dialog the edit's button opens; tests put a picker of their own in its place.
    TFolderPicker FolderDialog = [](QWidget *parent, const QString &folder) {
        return FolderDialogExecute(parent, folder);
    };
    TPathChangeEvent OnPathChange;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The row of the edit; descendants add their buttons after it.
    QHBoxLayout *PathRow() const { return m_pathRow; }

private:
    void bePathButtonClick();

    QHBoxLayout *m_pathRow;
    QString m_lastPath;
};
