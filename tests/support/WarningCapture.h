#pragma once

#include <QStringList>
#include <QtGlobal>

// Collects the warnings that Qt's message handler receives while it lives (from any thread).
class WarningCapture
{
public:
    WarningCapture();
    ~WarningCapture();

    WarningCapture(const WarningCapture &) = delete;
    WarningCapture &operator=(const WarningCapture &) = delete;

    QStringList texts() const;
    // Whether some warning contains the text.
    bool contains(const QString &text) const;

private:
    QtMessageHandler m_previous;
};
