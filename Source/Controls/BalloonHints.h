#pragma once

// The balloon hints ("On-Screen Help"): for controls listed in a catalogue (BalloonHintsCatalogue),
// a balloon window (BalloonHintsFrm) with a title and a text takes the place of the ordinary
// tooltip. The catalogue watches the application's tooltip requests through an application-wide
// event filter. A catalogued control's request arms the balloon at the pointer; a timer asks again
// ReshowTimeout later and the balloon shows when the pointer has not moved (BalloonHintsArming).
// The first pointer move over the shown balloon's control hides it. A control's owner is its
// nearest enclosing form (a window) or frame (a widget of a class the program names "Tfr..."),
// matched by its class name (metaObject()->className()) or its object name.
// Main thread only. The owner (the main window, the player) creates one and keeps it. The
// catalogue is the program's own resource; a load error leaves it empty.

#include "Source/Controls/BalloonHintsArming.h"
#include "Source/Controls/BalloonHintsFrm.h"

#include <QByteArray>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QWidget;
class TStream;

class TBalloonHints : public QObject
{
    Q_OBJECT

public:
    // Asked before a balloon shows, with the control and the catalogue's title and text, which the
    // handler may change. allow comes in false: the balloon shows only when the handler sets it.
    using TQueryEvent = std::function<void(QWidget *control, QString &title, bool &allow, QString &text)>;

    // Each makes the balloon window and the catalogue of the XML text, and starts watching the
    // application's tooltip requests (disabled until SetEnabled). A stream or resource that
    // cannot be read raises nothing: the object is inert (no balloon window, no catalogue, no
    // watching), so every control keeps its ordinary tooltip.
    static std::unique_ptr<TBalloonHints> Create(const QString &xmlText);
    // Reads the whole stream as UTF-8 text.
    static std::unique_ptr<TBalloonHints> CreateFromStream(TStream &stream);
    // Reads the program's named resource.
    static std::unique_ptr<TBalloonHints> CreateFromResource(const QString &resourceName);

    ~TBalloonHints() override;

    bool Enabled() const { return m_enabled; }
    // Switching off hides a shown balloon. An inert object ignores it.
    void SetEnabled(bool on);

    // The balloon window, or none when inert.
    TfrmBalloonHints *BalloonWindow() const { return m_window.get(); }

    TQueryEvent OnQuery;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TBalloonHints() = default;
    explicit TBalloonHints(const QString &xmlText);
    // The catalogue of the bytes read as UTF-8 text, or an inert object when reading raises.
    static std::unique_ptr<TBalloonHints> CreateFromBytes(const std::function<QByteArray()> &read);

    // A tooltip request of the control with the pointer there; true when the ordinary tooltip is
    // suppressed.
    bool HintRequest(QWidget *control, QPoint pointer);
    // The re-show timer: asks again while the pointer rests where the balloon was armed.
    void ReshowAsk();
    void MouseMoved(QWidget *receiver, QPoint pointer);

    std::unique_ptr<TfrmBalloonHints> m_window;
    QDomDocument m_document;
    bool m_enabled = false;
    TBalloonHintArming m_arming;
    QElapsedTimer m_clock;
    QTimer m_tmrReshow;
    // The control whose request armed the balloon, and the shown balloon's (watched) control.
    QPointer<QWidget> m_armedControl;
    QPointer<QWidget> m_mouseMoveControl;
};
