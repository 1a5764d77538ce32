/*
 * Paints a pane header: a fixed-height bevelled panel holding a paint box that shows a horizontal
 * colour gradient with a bold caption over it. The colour set is chosen once in the constructor
 * from the skin state and palette. The active flag picks the left/right pair and the caption
 * colour. CaptionSet and ActiveSet store their value and call HeaderRepaint, which recolours the
 * panel's background and asks the paint box to repaint. The paint handler runs DoRepaint, logs any
 * exception, and reports the first one later through a queued GuardedCall.
 */
#include "Source/Controls/SV_GradientPanel.h"

#include "Source/Base/SV_Logger.h"
#include "xuLib/GUI/Common/FormsExt.h"
#include "xuLib/GUI/Common/SkinExt.h"

#include <QPainter>
#include <QPalette>
#include <QVBoxLayout>

#include <exception>

namespace {

constexpr int HeaderHeight = 22;

// Halfway between the two colours: the lighter end of a palette-made header.
QColor Blend(const QColor &from, const QColor &to)
{
    // Each channel is averaged with integer division, e.g. (0, 120, 215) and (255, 255, 255) give
    // (127, 187, 235); alpha is not carried over.
    return QColor((from.red() + to.red()) / 2, (from.green() + to.green()) / 2, (from.blue() + to.blue()) / 2);
}

int Channel(int left, int right, int x, int width)
{
    // Integer arithmetic: with left 0, right 255 and width 4, x = 0..3 gives 0, 63, 127, 191.
    // Since x stays below width, the right value is reached only when both ends are equal.
    return left + (right - left) * x / width;
}

QString ExceptionText()
{
    // The bare throw rethrows the exception being handled, so this must be called only from inside
    // a catch block.
    try {
        throw;
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}

} // namespace

THeaderColors HeaderColorsGet(bool skinActive, const QPalette &palette)
{
    THeaderColors colors;
    if (skinActive) {
        colors.activeLeft = QColor(207, 225, 248);
        colors.activeRight = QColor(227, 238, 253);
        colors.inactiveLeft = QColor(219, 227, 237);
        colors.inactiveRight = QColor(221, 228, 237);
        colors.captionActive = palette.color(QPalette::Active, QPalette::WindowText);
        colors.captionInactive = palette.color(QPalette::Active, QPalette::Mid);
        return colors;
    }
    const QColor activeCaption = palette.color(QPalette::Active, QPalette::Highlight);
    const QColor inactiveCaption = palette.color(QPalette::Active, QPalette::Mid);
    colors.activeLeft = activeCaption;
    colors.activeRight = Blend(activeCaption, palette.color(QPalette::Active, QPalette::Base));
    colors.inactiveLeft = inactiveCaption;
    colors.inactiveRight = Blend(inactiveCaption, palette.color(QPalette::Active, QPalette::Window));
    colors.captionActive = palette.color(QPalette::Active, QPalette::HighlightedText);
    colors.captionInactive = palette.color(QPalette::Active, QPalette::Light);
    return colors;
}

void GradientRowFill(QRgb left, QRgb right, int width, QRgb *row)
{
    for (int x = 0; x < width; ++x)
        row[x] = qRgb(Channel(qRed(left), qRed(right), x, width), Channel(qGreen(left), qGreen(right), x, width),
                      Channel(qBlue(left), qBlue(right), x, width));
}

void HeaderGradientPaint(QPainter &canvas, QSize size, const QColor &left, const QColor &right, int depth,
                         QImage &row)
{
    if (size.isEmpty())
        return;
    if (depth <= 8) {
        canvas.fillRect(QRect(QPoint(0, 0), size), left);
        return;
    }
    // The one-pixel-high buffer is rebuilt only when the width changes, so repaints at the same
    // width reuse it.
    if (row.width() != size.width())
        row = QImage(size.width(), 1, QImage::Format_RGB32);
    // Format_RGB32 stores each pixel as one 32-bit QRgb, so the scan line can be written as a QRgb
    // array of the row's width.
    GradientRowFill(left.rgb(), right.rgb(), size.width(), reinterpret_cast<QRgb *>(row.scanLine(0)));
    // The one row stretched down copies it onto every row.
    canvas.drawImage(QRect(QPoint(0, 0), size), row);
}

TfrSV_GradientPanel::TfrSV_GradientPanel(QWidget *parent)
    : QFrame(parent), pnlHeader(new QFrame(this)), pbHeader(new TPaintBox(pnlHeader)), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("frSV_GradientPanel"));
    m_colors = HeaderColorsGet(SkinActiveGet() != nullptr, palette());

    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    // Lowered outer and raised inner bevel.
    pnlHeader->setFrameStyle(QFrame::Box | QFrame::Sunken);
    pnlHeader->setLineWidth(1);
    pnlHeader->setMidLineWidth(0);
    pnlHeader->setFixedHeight(HeaderHeight);
    pnlHeader->setAutoFillBackground(true);
    auto *headerLayout = new QVBoxLayout(pnlHeader);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    pbHeader->setObjectName(QStringLiteral("pbHeader"));
    pbHeader->OnPaint = [this](QPainter &canvas) { pbHeaderPaint(canvas); };
    headerLayout->addWidget(pbHeader);
    m_layout->addWidget(pnlHeader);
    // Applies the initial inactive background before the first paint.
    HeaderRepaint();
}

void TfrSV_GradientPanel::CaptionSet(const QString &caption)
{
    m_caption = caption;
    HeaderRepaint();
}

void TfrSV_GradientPanel::ActiveSet(bool active)
{
    m_active = active;
    HeaderRepaint();
}

void TfrSV_GradientPanel::HeaderTextDraw(QPainter &canvas, const QString &caption)
{
    HeaderCaptionDraw(canvas, caption, pbHeader->width());
}

void TfrSV_GradientPanel::HeaderCaptionDraw(QPainter &canvas, const QString &caption, int width)
{
    QFont font = canvas.font();
    font.setBold(true);
    canvas.setFont(font);
    canvas.setPen(m_active ? m_colors.captionActive : m_colors.captionInactive);
    // Width less the 2-pixel left inset, never negative; height less the 1-pixel top inset. The
    // caption is elided to this width.
    const QRect box(2, 1, qMax(0, width - 2), pbHeader->height() - 1);
    canvas.drawText(box, Qt::AlignLeft | Qt::AlignTop,
                    canvas.fontMetrics().elidedText(caption, Qt::ElideRight, box.width()));
}

void TfrSV_GradientPanel::HeaderRepaint()
{
    // The panel takes the right colour; its bevel shows it around the paint box.
    QPalette headerPalette = pnlHeader->palette();
    headerPalette.setColor(QPalette::Window, m_active ? m_colors.activeRight : m_colors.inactiveRight);
    pnlHeader->setPalette(headerPalette);
    pbHeader->update();
}

void TfrSV_GradientPanel::pbHeaderPaint(QPainter &canvas)
{
    try {
        DoRepaint(canvas);
    } catch (...) {
        ThreadLogWrite(QString::fromLatin1(metaObject()->className()) + QStringLiteral(".DoRepaint: ")
                       + ExceptionText());
        // Every failing paint is logged, but only the first reaches the guard, so repeated paints
        // do not queue a stream of reports.
        if (m_paintErrorReported)
            return;
        m_paintErrorReported = true;
        // Shown once, after the paint event, through the guard.
        QMetaObject::invokeMethod(
            this, [error = std::current_exception()] { GuardedCall([&] { std::rethrow_exception(error); }); },
            Qt::QueuedConnection);
    }
}

void TfrSV_GradientPanel::DoRepaint(QPainter &canvas)
{
    const QColor &left = m_active ? m_colors.activeLeft : m_colors.inactiveLeft;
    const QColor &right = m_active ? m_colors.activeRight : m_colors.inactiveRight;
    // depth() is the paint box's colour depth, which chooses between the gradient and the flat
    // fill.
    HeaderGradientPaint(canvas, pbHeader->size(), left, right, pbHeader->depth(), m_row);
    HeaderTextDraw(canvas, m_caption);
}
