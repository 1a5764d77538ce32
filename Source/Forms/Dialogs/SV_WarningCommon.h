#pragma once

// The warning dialog base: a system icon, a text, the box "&Don't show this message again" and
// "&Ok". The exit confirmation, the purge confirmation and the free-space warning derive from it;
// WarningShowIfEnabled holds the rule of the box. Main thread only. A dialog is owned by whoever
// creates it; it trusts no outside input (its texts are the program's own).

#include <QDialog>
#include <QStyle>

#include <functional>
#include <memory>

class QCheckBox;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QPushButton;

class TfrmSV_WarningCommon : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSV_WarningCommon(QWidget *parent = nullptr);

    // Closing the dialog without a button (its close box) gives mrCancel.
    void reject() override;

    QLabel *imgIcon;
    QLabel *stxtCaption;
    QCheckBox *cbMessageShow;
    // Default button; closes with mrOk.
    QPushButton *btnOk;

protected:
    // A button after the ones already in the row that closes the dialog with the modal result.
    QPushButton *ButtonAdd(const char *name, const QString &caption, int modalResult);
    // Changes the modal result a button of ButtonAdd (or btnOk) closes with.
    static void ButtonModalResultSet(QPushButton *button, int modalResult);
    // The button Escape presses; without one, Escape closes the dialog with mrCancel.
    void CancelButtonSet(QPushButton *button) { m_cancelButton = button; }

    void keyPressEvent(QKeyEvent *event) override;

private:
    QHBoxLayout *m_buttonRow;
    QPushButton *m_cancelButton = nullptr;
};

// Makes the dialog a caller shows: a TfrmSV_WarningCommon descendant without a parent.
using TWarningDialogFactory = std::function<std::unique_ptr<TfrmSV_WarningCommon>()>;

// Show off: true at once, no dialog. Otherwise a dialog from the factory opens modally with the box
// unchecked; closed with OK, show becomes the opposite of the box and the result is true; closed
// any other way the result is false and show stays.
bool WarningShowIfEnabled(bool &show, const TWarningDialogFactory &dialogClass);

// Puts the system icon into the dialog's imgIcon.
void WarningIconSet(TfrmSV_WarningCommon *dialog, QStyle::StandardPixmap icon);
