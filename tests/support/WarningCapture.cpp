/*
 * Sends Qt's warning and critical messages into one list, shared through a global handler and
 * guarded by a mutex because messages can come from any thread. The constructor empties the list
 * and then installs the handler; the destructor puts back the handler it replaced.
 */
#include "tests/support/WarningCapture.h"

#include <mutex>

namespace {
std::mutex g_lock;
QStringList g_texts;

void collect(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // Debug and info messages never reach the list.
    if (type != QtWarningMsg && type != QtCriticalMsg)
        return;
    std::lock_guard lock(g_lock);
    g_texts.append(text);
}
} // namespace

WarningCapture::WarningCapture()
{
    {
        std::lock_guard lock(g_lock);
        g_texts.clear();
    }
    // The list is emptied before the handler goes in.
    m_previous = qInstallMessageHandler(&collect);
}

WarningCapture::~WarningCapture()
{
    qInstallMessageHandler(m_previous);
}

QStringList WarningCapture::texts() const
{
    std::lock_guard lock(g_lock);
    return g_texts;
}

bool WarningCapture::contains(const QString &text) const
{
    std::lock_guard lock(g_lock);
    for (const QString &line : g_texts) {
        if (line.contains(text))
            return true;
    }
    return false;
}
