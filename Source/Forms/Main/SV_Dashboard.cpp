/*
 * Builds the dashboard line: a margin-padded layout holding one label styled as a link, fed from
 * the model the widget owns. The model's OnChange is set to ViewUpdate, so every model change
 * rewrites the label's caption and tooltip, the line's visibility and the borrowed connection
 * panel's text. An event filter on the label turns a left-button release inside it into a click,
 * which is handed to the model through GuardedCall.
 */
#include "Source/Forms/Main/SV_Dashboard.h"

#include "xuLib/GUI/Common/FormsExt.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTextDocument>

TfrSV_Dashboard::TfrSV_Dashboard(QLabel *connectionPanel, QWidget *parent)
    : QWidget(parent), m_connectionPanel(connectionPanel)
{
    setObjectName(QStringLiteral("pnlDashboard"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    lblDashboard = new QLabel(this);
    lblDashboard->setObjectName(QStringLiteral("lblDashboard"));
    lblDashboard->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Plain text, so a caption that carries the service's status text is never read as rich text.
    lblDashboard->setTextFormat(Qt::PlainText);
    lblDashboard->setCursor(Qt::PointingHandCursor);
    QFont font = lblDashboard->font();
    font.setUnderline(true);
    lblDashboard->setFont(font);
    QPalette palette = lblDashboard->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    lblDashboard->setPalette(palette);
    // The label gets no clicked signal of its own; the filter installed here supplies it.
    lblDashboard->installEventFilter(this);
    layout->addWidget(lblDashboard);

    // Set before the first ViewUpdate so that the design state shows now and every later change
    // follows it.
    m_model.OnChange = [this] { ViewUpdate(); };
    ViewUpdate();
}

void TfrSV_Dashboard::ViewUpdate()
{
    lblDashboard->setText(m_model.Caption());
    // The hint may hold the service's text: shown as plain text.
    lblDashboard->setToolTip(m_model.Hint().isEmpty() ? QString() : Qt::convertFromPlainText(m_model.Hint()));
    setVisible(m_model.Visible());
    // The panel may be null (no status bar panel given); then only the line itself is updated.
    if (m_connectionPanel)
        m_connectionPanel->setText(m_model.ConnectionText());
}

bool TfrSV_Dashboard::eventFilter(QObject *watched, QEvent *event)
{
    // A release outside the label's rectangle, as when a press is dragged off the label, does not
    // count as a click.
    if (watched == lblDashboard && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton &&
        lblDashboard->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
        lblDashboardClick();
        // Returning true consumes the release, so the label does not handle it further.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrSV_Dashboard::lblDashboardClick()
{
    // Any message box or callback the click leads to runs inside GuardedCall, with this widget
    // still on the stack.
    GuardedCall([this] { m_model.Click(); });
}
