/*
 * Stands in for the tray icon interface in tests: each setter stores its argument in a public
 * field a test can read, Available reports the constructor's flag, and Click forwards to the
 * registered handler.
 */
#pragma once

// A tray icon for tests: records what the window gives it and lets the test click it.

#include "Source/Forms/Main/SV_TrayIcon.h"

#include <QMenu>
#include <QPointer>

class TFakeTrayIcon final : public ISV_TrayIcon
{
public:
    explicit TFakeTrayIcon(bool available = true) : m_available(available) {}

    bool Available() const override { return m_available; }
    void ImageSet(int index) override { image = index; }
    void TipSet(const QString &text) override { tip = text; }
    void MenuSet(QMenu *value) override { menu = value; }
    void Show() override { shown = true; }
    void Hide() override { shown = false; }
    void ClickHandlerSet(TClickHandler handler) override { m_handler = std::move(handler); }

    void Click(TClick click)
    {
        // Without a registered handler a click does nothing.
        if (m_handler)
            m_handler(click);
    }

    int image = -1;
    QString tip;
    // A QPointer, so it reads null once the menu is deleted.
    QPointer<QMenu> menu;
    bool shown = false;

private:
    bool m_available;
    TClickHandler m_handler;
};
