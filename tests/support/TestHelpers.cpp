/*
 * Small helpers for tests. They capture an Exception's message, read and write files with markers
 * instead of errors, join log files and set the time zone. Two guards, FileSizeLimit and
 * ScopedEnvironment, restore process state in their destructors.
 */
#include "tests/support/TestHelpers.h"

#include "Platform/Runtime/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>

QString ErrorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Exception &e) {
        // Only Exception is caught; any other exception type propagates to the test.
        return e.message();
    }
    return QStringLiteral("<none>");
}

QByteArray FileRead(const QString &path)
{
    QFile file(path);
    // The marker turns an unreadable file into a readable mismatch in a test's comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString FileWrite(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // The checks are non-fatal, so the test goes on and the path is still returned.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    EXPECT_EQ(file.write(bytes), bytes.size()) << path.toStdString();
    return path;
}

QString LogFilesText(const QString &folder, const QString &prefix)
{
    QString text;
    const QDir logs(folder);
    for (const QString &name : logs.entryList({prefix + QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
        QFile file(logs.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromLatin1(file.readAll());
    }
    return text;
}

void TimeZoneSet(const char *zone)
{
    qputenv("TZ", zone);
    // tzset makes the C library re-read TZ, so later local-time conversions use the new zone.
    tzset();
}

FileSizeLimit::FileSizeLimit(rlim_t limit)
{
    getrlimit(RLIMIT_FSIZE, &m_saved);
    // With SIGXFSZ ignored, a write past the limit fails instead of killing the process. The
    // previous handler is kept so the destructor can restore it.
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = m_saved;
    lowered.rlim_cur = limit;
    // Only the soft limit is lowered. The hard limit is left as it was, so the destructor can
    // raise the soft limit back.
    setrlimit(RLIMIT_FSIZE, &lowered);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, m_handler);
}

ScopedEnvironment::ScopedEnvironment(const char *name, const std::optional<QByteArray> &value) : m_name(name)
{
    // The value is saved only when the variable is set. A variable set to an empty value is
    // therefore restored as empty, and an unset one is unset again.
    if (qEnvironmentVariableIsSet(name))
        m_saved = qgetenv(name);
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (m_saved)
        qputenv(m_name, *m_saved);
    else
        qunsetenv(m_name);
}
