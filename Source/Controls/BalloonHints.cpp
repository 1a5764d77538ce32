#include "Source/Controls/BalloonHints.h"

#include "Source/Controls/BalloonHintsCatalogue.h"
#include "Source/Controls/BalloonHintsGeometry.h"
#include "xuLib/Common/ModulesExt.h"
#include "xuLib/Common/StringStreamEx.h"
#include "xuLib/Common/XMLExt.h"
#include "xuLib/GUI/Common/FormsExt.h"

#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QtDebug>

namespace {

// The nearest enclosing form (a window) or frame (a widget of one of the program's form or frame
// classes, which it names "Tfr..." and "Tfrm...").
const QWidget *OwnerOf(const QWidget *control)
{
    for (const QWidget *parent = control->parentWidget(); parent; parent = parent->parentWidget())
        if (parent->isWindow() || qstrncmp(parent->metaObject()->className(), "Tfr", 3) == 0)
            return parent;
    return nullptr;
}

bool IsOrInside(const QWidget *control, const QWidget *widget)
{
    return widget == control || control->isAncestorOf(widget);
}

} // namespace

std::unique_ptr<TBalloonHints> TBalloonHints::Create(const QString &xmlText)
{
    return std::unique_ptr<TBalloonHints>(new TBalloonHints(xmlText));
}

std::unique_ptr<TBalloonHints> TBalloonHints::CreateFromStream(TStream &stream)
{
    return CreateFromBytes([&] { return StreamToString(stream); });
}

std::unique_ptr<TBalloonHints> TBalloonHints::CreateFromResource(const QString &resourceName)
{
    return CreateFromBytes([&] { return ResourceBytesGet(resourceName); });
}

std::unique_ptr<TBalloonHints> TBalloonHints::CreateFromBytes(const std::function<QByteArray()> &read)
{
    QByteArray bytes;
    try {
        bytes = read();
    } catch (const Exception &e) {
        qWarning().noquote() << QStringLiteral("Balloon hints are off: ") + e.message();
        return std::unique_ptr<TBalloonHints>(new TBalloonHints);
    }
    return Create(QString::fromUtf8(bytes));
}

TBalloonHints::TBalloonHints(const QString &xmlText) : m_window(std::make_unique<TfrmBalloonHints>())
{
    try {
        XMLDocumentLoad(m_document, xmlText, QStringLiteral("Balloon hints"));
    } catch (const EXMLLoadError &e) {
        qWarning().noquote() << e.message();
        m_document = QDomDocument();
    }
    m_clock.start();
    m_tmrReshow.setSingleShot(true);
    m_tmrReshow.setTimerType(Qt::PreciseTimer);
    connect(&m_tmrReshow, &QTimer::timeout, this, GuardedTickSlot(nullptr, [this] { ReshowAsk(); }));
    QCoreApplication::instance()->installEventFilter(this);
}

TBalloonHints::~TBalloonHints()
{
    if (m_window && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void TBalloonHints::SetEnabled(bool on)
{
    // An inert catalogue has nothing to switch; its owner switches the hints after every settings change.
    if (!m_window)
        return;
    m_enabled = on;
    if (!on)
        m_window->BalloonHide();
}

bool TBalloonHints::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (event->type() == QEvent::ToolTip) {
        bool suppressed = false;
        GuardedCall([&] { suppressed = HintRequest(widget, static_cast<QHelpEvent *>(event)->globalPos()); });
        // Taken here, the request goes on to no parent, so none shows its ordinary tooltip instead.
        return suppressed;
    }
    // Moves pass on to the control; Qt hands button-less moves to no object filter of a widget
    // without mouse tracking, and over a list or text box they land on its viewport.
    if (event->type() == QEvent::MouseMove && m_mouseMoveControl)
        MouseMoved(widget, static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
    return false;
}

bool TBalloonHints::HintRequest(QWidget *control, QPoint pointer)
{
    if (!m_enabled || control->objectName().isEmpty())
        return false;
    const QWidget *owner = OwnerOf(control);
    if (!owner)
        return false;
    const std::optional<TBalloonHint> hint =
        BalloonHintFind(m_document, control->objectName(), QString::fromLatin1(owner->metaObject()->className()),
                        owner->objectName());
    if (!hint)
        return false;

    QString title = hint->title;
    QString text = hint->text;
    bool allow = !OnQuery;
    if (OnQuery)
        OnQuery(control, title, allow, text);
    if (!allow)
        return true;

    if (m_arming.Request(pointer, m_clock.elapsed()) == TBalloonHintArming::rrArmed) {
        m_armedControl = control;
        m_tmrReshow.start(TBalloonHintArming::ReshowTimeout);
        return true;
    }
    m_armedControl = nullptr;
    m_window->BalloonShow(title, text, BalloonHintPosition(pointer));
    m_mouseMoveControl = control;
    return true;
}

void TBalloonHints::ReshowAsk()
{
    QWidget *control = m_armedControl;
    if (!control)
        return;
    const QPoint pointer = QCursor::pos();
    const qint64 delay = m_arming.ReaskDelay(pointer, m_clock.elapsed());
    // Moved: Qt asks afresh once the pointer rests again.
    if (delay < 0)
        return;
    if (delay > 0) {
        m_tmrReshow.start(int(delay));
        return;
    }
    const QWidget *under = QApplication::widgetAt(pointer);
    if (under && IsOrInside(control, under))
        HintRequest(control, pointer);
}

void TBalloonHints::MouseMoved(QWidget *receiver, QPoint pointer)
{
    if (!IsOrInside(m_mouseMoveControl, receiver) || !m_arming.MouseMove(pointer))
        return;
    m_mouseMoveControl = nullptr;
    m_window->BalloonHide();
}
