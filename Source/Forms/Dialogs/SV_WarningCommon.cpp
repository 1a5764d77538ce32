/*
 * Builds the common warning dialog: a fixed-size grid with the icon, the plain-text caption, the
 * don't-show box below it, and a button row that begins with a stretch, so the buttons sit on the
 * right. Each button from ButtonAdd keeps its modal result in a dynamic property and closes the
 * dialog with whatever that property holds when clicked. Escape presses the cancel button when one
 * is set, and the close box gives mrCancel. WarningShowIfEnabled runs a dialog from a factory and
 * turns its box into the caller's show flag.
 */
#include "Source/Forms/Dialogs/SV_WarningCommon.h"

#include "xuLib/Common/Prompter.h"
#include "xuLib/GUI/Common/HintsExt.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr int IconSize = 32;
constexpr int TextWidthMin = 300;
// The setter and the click handler must use this same property name.
constexpr const char *ModalResultProperty = "modalResult";

} // namespace

TfrmSV_WarningCommon::TfrmSV_WarningCommon(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      imgIcon(new QLabel(this)),
      stxtCaption(new QLabel(this)),
      cbMessageShow(new QCheckBox(QStringLiteral("&Don't show this message again"), this)),
      btnOk(nullptr),
      m_buttonRow(new QHBoxLayout)
{
    setObjectName(QStringLiteral("frmSV_WarningCommon"));
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    imgIcon->setFixedSize(IconSize, IconSize);
    stxtCaption->setObjectName(QStringLiteral("stxtCaption"));
    stxtCaption->setTextFormat(Qt::PlainText);
    stxtCaption->setWordWrap(true);
    stxtCaption->setMinimumWidth(TextWidthMin);
    stxtCaption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    cbMessageShow->setObjectName(QStringLiteral("cbMessageShow"));
    HintSet(cbMessageShow, QStringLiteral("Check this checkbox if you do not want to receive this confirmation any more."));

    auto *grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->setHorizontalSpacing(16);
    grid->addWidget(imgIcon, 0, 0, Qt::AlignTop);
    grid->addWidget(stxtCaption, 0, 1);
    grid->addWidget(cbMessageShow, 1, 1);
    m_buttonRow->addStretch(1);
    grid->addLayout(m_buttonRow, 2, 0, 1, 2);

    // Made in the body, once the row is in the grid, because ButtonAdd needs the row; buttons a
    // descendant adds come after it, as the purge dialog's Yes then No.
    btnOk = ButtonAdd("btnOk", QStringLiteral("&Ok"), mrOk);
    btnOk->setDefault(true);
}

QPushButton *TfrmSV_WarningCommon::ButtonAdd(const char *name, const QString &caption, int modalResult)
{
    auto *button = new QPushButton(caption, this);
    button->setObjectName(QString::fromLatin1(name));
    ButtonModalResultSet(button, modalResult);
    m_buttonRow->addWidget(button);
    connect(button, &QPushButton::clicked, this,
            [this, button] { done(button->property(ModalResultProperty).toInt()); });
    return button;
}

void TfrmSV_WarningCommon::ButtonModalResultSet(QPushButton *button, int modalResult)
{
    button->setProperty(ModalResultProperty, modalResult);
}

void TfrmSV_WarningCommon::reject()
{
    done(mrCancel);
}

void TfrmSV_WarningCommon::keyPressEvent(QKeyEvent *event)
{
    // Only a bare Escape; with modifiers or with no cancel button set, QDialog handles the key,
    // and its reject gives mrCancel.
    if (m_cancelButton && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_cancelButton->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool WarningShowIfEnabled(bool &show, const TWarningDialogFactory &dialogClass)
{
    // With the warning off, the caller proceeds as if OK were pressed.
    if (!show)
        return true;
    // The unique_ptr frees the dialog on every return.
    const std::unique_ptr<TfrmSV_WarningCommon> dialog = dialogClass();
    // Unchecked whatever the factory set, so the box reflects only this showing.
    dialog->cbMessageShow->setChecked(false);
    if (dialog->exec() != mrOk)
        return false;
    // For example, with the box checked and OK pressed, show becomes false, and later calls return
    // true without a dialog.
    show = !dialog->cbMessageShow->isChecked();
    return true;
}

void WarningIconSet(TfrmSV_WarningCommon *dialog, QStyle::StandardPixmap icon)
{
    dialog->imgIcon->setPixmap(dialog->style()->standardIcon(icon, nullptr, dialog).pixmap(IconSize, IconSize));
}
