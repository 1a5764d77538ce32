#pragma once

// The "Set Default Times For Recording" dialog: the time-table editor with "&Ok" and "&Cancel".
// A camera pane makes it on first use, gives it the camera's name and schedule text before each
// showing and reads the text back on OK. Main thread only; owned by the pane. The text it is given
// comes from the settings store: one that is not a schedule resets the editor to record always.

#include <QDialog>
#include <QString>

class QPushButton;
class TfrSV_TimeTableEditor;

class TfrmSV_TimeTableDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSV_TimeTableDialog(QWidget *parent = nullptr);

    // The caption becomes the name, " - " and "Set Default Times For Recording".
    void CameraNameSet(const QString &name);
    // The editor's schedule takes the 168-character text; any other text resets it to record
    // always, so a damaged or earlier schedule is never stored for the camera.
    void DataSet(const QString &text);
    QString DataGet() const;

    TfrSV_TimeTableEditor *frSV_TimeTableEditor;
    QPushButton *btnOk;
    QPushButton *btnCancel;
};

// The dialog's caption, a resource string.
inline const QString SV_TimeTableDialogCaption = QStringLiteral("Set Default Times For Recording");
