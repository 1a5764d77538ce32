/*
 * Builds the modal warning that asks whether to go on after no image was found: a warning icon
 * beside a plain-text message, with Next and Cancel below. ManualSnapshotNotFoundAsk fills the
 * message with the minute and runs the dialog. Both buttons and the close box end the dialog with
 * the program's modal results, so the caller only compares with mrOk.
 */
#include "Source/Forms/Footage/SV_ManualSnapshotNotFound.h"

#include "xuLib/Common/Prompter.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>

// TimeSet replaces the "%s" with QString::replace, not with a printf call; until then the label
// shows it literally.
const QString TfrmSV_ManualSnapshotNotFound::MessageFormat =
    QStringLiteral("No images of current camera for %s are found");

TfrmSV_ManualSnapshotNotFound::TfrmSV_ManualSnapshotNotFound(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      lblMessage(new QLabel(this)),
      btnNext(new QPushButton(QStringLiteral("&Next"), this)),
      btnCancel(new QPushButton(QStringLiteral("&Cancel"), this))
{
    setObjectName(QStringLiteral("frmSV_ManualSnapshotNotFound"));
    setWindowTitle(QStringLiteral("Warning"));
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    // Plain text, so the message is never read as markup.
    lblMessage->setTextFormat(Qt::PlainText);
    lblMessage->setText(MessageFormat);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    // Enter presses Next, and Cancel never becomes the default by taking focus.
    btnNext->setDefault(true);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("imgIcon"));
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(32, 32));
    auto *message = new QHBoxLayout;
    message->setSpacing(12);
    message->addWidget(icon, 0, Qt::AlignTop);
    message->addWidget(lblMessage, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnNext);
    buttons->addWidget(btnCancel);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    // The dialog keeps the size of its contents, so the message's length decides its width.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(message);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    connect(btnNext, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

QString TfrmSV_ManualSnapshotNotFound::TimeText(TDateTime time)
{
    // The C locale keeps the month-first order and "am"/"pm" the same whatever the system's
    // locale; with "ap" in the format, "hh" counts 01 to 12.
    return QLocale::c().toString(DateTimeToQDateTime(time), QStringLiteral("MM/dd/yyyy hh:mm ap"));
}

void TfrmSV_ManualSnapshotNotFound::TimeSet(TDateTime time)
{
    lblMessage->setText(QString(MessageFormat).replace(QStringLiteral("%s"), TimeText(time)));
}

void TfrmSV_ManualSnapshotNotFound::reject()
{
    // Escape and the close box end the dialog with mrCancel rather than QDialog's Rejected, so
    // they count the same as Cancel.
    done(mrCancel);
}

bool ManualSnapshotNotFoundAsk(TDateTime time, QWidget *parent)
{
    // The unique_ptr deletes the dialog when the function returns, whichever way it was closed.
    auto dialog = std::make_unique<TfrmSV_ManualSnapshotNotFound>(parent ? parent : QApplication::activeWindow());
    dialog->TimeSet(time);
    return dialog->exec() == mrOk;
}
