/*
 * Builds a fixed-size wait window with an information icon, a wrapped caption that names the
 * program, a busy bar and a Cancel button, and runs it modally until another process ends.
 * InstanceCloseWait ties these together: a process-end notifier accepts the window when the
 * process ends, while Cancel and the close box reject it, so the result of exec tells which came
 * first.
 */
#include "Source/Forms/Dialogs/SV_InstanceWait.h"

#include "Platform/Threads/ProcessEndNotifier.h"
#include "Source/Base/SV_Global.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TfrmSV_InstanceWait::TfrmSV_InstanceWait(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      stxtCaption(new QLabel(this)),
      pbWait(new QProgressBar(this)),
      btnCancel(new QPushButton(QStringLiteral("&Cancel"), this))
{
    setObjectName(QStringLiteral("frmSV_InstanceWait"));
    setWindowTitle(SV_ApplicationName);
    stxtCaption->setObjectName(QStringLiteral("stxtCaption"));
    // Plain text, so the caption shows exactly as written, whatever characters the program's name
    // holds.
    stxtCaption->setTextFormat(Qt::PlainText);
    stxtCaption->setWordWrap(true);
    stxtCaption->setMinimumWidth(320);
    stxtCaption->setText(QStringLiteral("Waiting for %1 to finish saving its footage...\n\n"
                                        "%1 was closed a moment ago and is still storing the pictures it had taken. "
                                        "%1 opens as soon as that is done.")
                             .arg(SV_ApplicationName));
    pbWait->setObjectName(QStringLiteral("pbWait"));
    // No end is known: the bar only shows that the wait goes on.
    pbWait->setRange(0, 0);
    pbWait->setTextVisible(false);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setToolTip(QStringLiteral("Do not start %1 now").arg(SV_ApplicationName));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    auto *text = new QHBoxLayout;
    text->setSpacing(16);
    text->addWidget(icon, 0, Qt::AlignTop);
    text->addWidget(stxtCaption, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    // The window takes the size its layout asks for, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(text);
    layout->addWidget(pbWait);
    layout->addLayout(buttons);
}

bool InstanceCloseWait(TProcessHandle process)
{
    TfrmSV_InstanceWait window;
    // Declared after the window, the notifier is destroyed first, before the window that its
    // callback refers to.
    const TProcessEndNotifier ended(std::move(process), [&window] { window.accept(); });
    // Only the notifier's callback accepts; Cancel and the close box both give Rejected.
    return window.exec() == QDialog::Accepted;
}
