/*
 * Builds the warning that the capture stack is missing as a fixed-size grid: a warning icon beside
 * two plain statements, then a gap, then a clickable link to the reseller's web address, then a
 * centred OK button. The dialog holds no state beyond its widgets. DXWarningDialogExecute makes it
 * on the stack without a parent and runs it modally.
 */
#include "Source/Forms/Dialogs/SV_DXWarningDialog.h"

#include "Source/Base/SV_Global.h"
#include "xuLib/Common/Prompter.h"
#include "xuLib/GUI/Common/ShellAPIExt.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace {

constexpr int IconSize = 32;

// Each label made here uses plain text, so its wording is never parsed as markup.
QLabel *StaticTextMake(QWidget *parent, const char *name, const QString &text)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

} // namespace

TfrmSV_DXWarningDialog::TfrmSV_DXWarningDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      imgIcon(new QLabel(this)),
      stxtRequired(StaticTextMake(this, "stxtRequired", QStringLiteral("DirectX 8 or later is required to operate web-cameras."))),
      stxtBrowsingMode(StaticTextMake(this, "stxtBrowsingMode",
                                      QStringLiteral("The application will run in Camera Logs Browsing Mode only."))),
      lblLink(StaticTextMake(this, "lblLink", QStringLiteral(" To obtain latest versions of DirectX go to:"))),
      hledDXLink(new QLabel(this)),
      btnOK(new QPushButton(QStringLiteral("&OK"), this))
{
    setObjectName(QStringLiteral("frmSV_DXWarningDialog"));
    setWindowTitle(QStringLiteral("DirectX Warning"));
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    hledDXLink->setObjectName(QStringLiteral("hledDXLink"));
    btnOK->setObjectName(QStringLiteral("btnOK"));

    imgIcon->setFixedSize(IconSize, IconSize);
    // The style's standard warning icon is rendered as a 32 by 32 pixmap to match the label's
    // fixed size.
    imgIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(IconSize, IconSize));

    const QString address = ResellerInfo().CompanyURL;
    hledDXLink->setTextFormat(Qt::RichText);
    // This label alone uses rich text, so the address is HTML-escaped both in the href and in the
    // visible text; a quote or ampersand in it cannot break the tag.
    hledDXLink->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(address.toHtmlEscaped(), address.toHtmlEscaped()));
    hledDXLink->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The label does not open links by itself, so a click emits linkActivated and the href goes to
    // URLOpen with the dialog as owner.
    connect(hledDXLink, &QLabel::linkActivated, this, [this](const QString &link) { URLOpen(link, this, true); });
    hledDXLink->setCursor(Qt::PointingHandCursor);

    btnOK->setDefault(true);
    // OK ends with mrOk; Escape and the close box go through QDialog's reject instead.
    connect(btnOK, &QPushButton::clicked, this, [this] { done(mrOk); });

    auto *grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->setHorizontalSpacing(16);
    // The icon spans rows 0 and 1 of column 0 and is aligned to the top, so both statements sit to
    // its right.
    grid->addWidget(imgIcon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(stxtRequired, 0, 1);
    grid->addWidget(stxtBrowsingMode, 1, 1);
    // Row 2 stays empty with an 8-pixel minimum height, which leaves a gap before the link lines.
    grid->setRowMinimumHeight(2, 8);
    grid->addWidget(lblLink, 3, 1);
    grid->addWidget(hledDXLink, 4, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addStretch(1);
    // The button row spans both columns, with a stretch on each side that centres OK under the
    // whole dialog.
    grid->addLayout(buttons, 5, 0, 1, 2);
}

void DXWarningDialogExecute()
{
    TfrmSV_DXWarningDialog dialog;
    dialog.exec();
}
