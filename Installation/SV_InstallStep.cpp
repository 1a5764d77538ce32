/*
 * Builds the frame shared by every installer page: a white top panel with a bold title, an
 * indented subtitle and a picture, an etched line, a stretching client area, a grey label beside a
 * second etched line, and a row of buttons. Subclasses fill the client and button layouts through
 * the protected accessors after this constructor has run. setVisible then fixes the window's size
 * each time the page is shown.
 */
#include "Installation/SV_InstallStep.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

// Outside any namespace, as Q_INIT_RESOURCE requires. Registering again changes nothing.
static void SetupResourcesRegister()
{
    Q_INIT_RESOURCE(SV_Installation);
}

namespace {

// The smallest window size of every page; setVisible only ever grows it.
constexpr int PageWidth = 660;
constexpr int PageHeight = 440;
constexpr int TopPanelHeight = 58;
constexpr int PictureMargin = 5;

QFrame *EtchedLine(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

TfrmSV_InstallStep::TfrmSV_InstallStep(QWidget *parent)
    : QDialog(parent),
      pnlTop(new QFrame(this)),
      lblStatus(new QLabel(pnlTop)),
      lblSubtitle(new QLabel(pnlTop)),
      imgPicture(new QLabel(pnlTop)),
      bvlBottom(EtchedLine(this)),
      lblInstallShield(new QLabel(QStringLiteral("InstallShield"), this)),
      m_clientLayout(new QVBoxLayout),
      m_buttonsLayout(new QHBoxLayout)
{
    SetupResourcesRegister();
    setObjectName(QStringLiteral("frmSV_InstallStep"));
    setWindowTitle(QStringLiteral("Setup"));
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblSubtitle->setObjectName(QStringLiteral("lblSubtitle"));
    imgPicture->setObjectName(QStringLiteral("imgPicture"));
    bvlBottom->setObjectName(QStringLiteral("bvlBottom"));
    lblInstallShield->setObjectName(QStringLiteral("lblInstallShield"));

    // Without autoFillBackground the panel would not paint its palette's Window colour, so the
    // white would not show.
    pnlTop->setAutoFillBackground(true);
    QPalette white = pnlTop->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    pnlTop->setPalette(white);
    pnlTop->setFixedHeight(TopPanelHeight);
    QFont bold = lblStatus->font();
    bold.setBold(true);
    lblStatus->setFont(bold);
    // With a 58-pixel panel and 5-pixel margins the picture is 58 - 2*5 = 48 pixels square, so it
    // fits the panel's height inside its margins.
    const int pictureSide = TopPanelHeight - 2 * PictureMargin;
    imgPicture->setPixmap(QPixmap(QStringLiteral(":/InstallStepPicture"))
                              .scaled(pictureSide, pictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    imgPicture->setAlignment(Qt::AlignCenter);
    imgPicture->setFixedSize(pictureSide, pictureSide);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(lblStatus);
    auto *subtitle = new QHBoxLayout;
    subtitle->addSpacing(15);
    subtitle->addWidget(lblSubtitle, 1);
    titles->addLayout(subtitle);
    titles->addStretch(1);
    auto *top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(12, 8, PictureMargin, PictureMargin);
    top->addLayout(titles, 1);
    top->addWidget(imgPicture, 0, Qt::AlignVCenter);

    // Disabled so that the label is drawn in the palette's grey disabled text colour.
    lblInstallShield->setEnabled(false);
    auto *bevel = new QHBoxLayout;
    bevel->setContentsMargins(8, 0, 8, 0);
    bevel->setSpacing(4);
    bevel->addWidget(lblInstallShield);
    bevel->addWidget(bvlBottom, 1);

    m_clientLayout->setContentsMargins(24, 12, 24, 8);
    m_buttonsLayout->setContentsMargins(8, 6, 12, 10);
    // The stretch goes in first, so the buttons a subclass adds later are pushed to the right.
    m_buttonsLayout->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlTop);
    layout->addWidget(EtchedLine(this));
    // Only the client layout has stretch, so extra height goes to the step's controls while the
    // panel, the lines and the buttons keep their size.
    layout->addLayout(m_clientLayout, 1);
    layout->addLayout(bevel);
    layout->addLayout(m_buttonsLayout);
}

void TfrmSV_InstallStep::setVisible(bool visible)
{
    if (visible)
        setFixedSize(sizeHint().expandedTo(QSize(PageWidth, PageHeight)));
    QDialog::setVisible(visible);
}
