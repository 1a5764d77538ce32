#pragma once

// The licence window: the program's licence text in a read-only memo, closed only by Accept (the
// close keys and the window frame do nothing before). The About box opens it. Main thread only;
// LicenseAgreementShow owns the window it shows. The text is the program's own resource.

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TfrmSV_LicenseAgreement : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSV_LicenseAgreement(QWidget *parent = nullptr);

    bool Accepted() const { return m_accepted; }
    // Refused (the window stays) until Accept was clicked.
    void done(int result) override;

    QPlainTextEdit *mmLicense;
    QPushButton *btnAccept;

private:
    void btnAcceptClick();

    bool m_accepted = false;
};

// Shows the licence window modally, centred on the screen.
void LicenseAgreementShow();
