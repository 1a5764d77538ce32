#pragma once

// The password-change dialog: an old password, a new one and its confirmation, checked in turn
// (each failure a warning that keeps the dialog open), then handed to an apply callback. Main thread
// only; the caller owns the dialog. The typed texts are the only input and are never shown: the
// password edits show "*" for every character.

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmPasswordChange : public QDialog
{
    Q_OBJECT

public:
    // The first edit's text and the new password; false keeps the dialog open without a message.
    using TApplyEvent = std::function<bool(const QString &oldText, const QString &newPassword)>;

    explicit TfrmPasswordChange(QWidget *parent = nullptr);

    // Must be called before use; below 5 raises. Also limits the input of both new-password edits.
    void MaxPasswordCharCount_Set(int count);
    int MaxPasswordCharCount() const { return m_maxPasswordCharCount; }
    void MinPasswordCharCount_Set(int count) { m_minPasswordCharCount = count; }
    int MinPasswordCharCount() const { return m_minPasswordCharCount; }
    // Whether "The password has been changed" is shown after a successful apply (on at first).
    bool NoticeShow() const { return m_noticeShow; }
    void NoticeShowSet(bool show) { m_noticeShow = show; }
    void OnApplySet(TApplyEvent handler) { m_onApply = std::move(handler); }

    // Checks the input, stopping with a warning (and EAbort) at the first failure; with the repeat
    // test the new password must differ from the first edit's text.
    virtual void InputValidate(bool repeatTest);
    // Validates and applies; false when the apply callback refused.
    bool Apply();

    QLabel *lblPasswordOld;
    QLabel *lblPasswordNew;
    QLabel *lblPasswordNewConfirm;
    QLineEdit *edPasswordOld;
    QLineEdit *edPasswordNew;
    QLineEdit *edPasswordNewConfirm;
    QPushButton *btnOK;
    QPushButton *btnCancel;

protected:
    void showEvent(QShowEvent *event) override;
    // Shows a warning with the focus on the edit (none: the focus stays) and stops with EAbort.
    [[noreturn]] static void InputReject(const QString &message, QLineEdit *focus);

private:
    void btnOKClick();

    int m_maxPasswordCharCount = 0;
    int m_minPasswordCharCount = 0;
    bool m_noticeShow = true;
    TApplyEvent m_onApply;
};
