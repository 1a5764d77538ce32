#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include <sys/resource.h>

// The message of the exception a call raises, or "<none>" when it raises none.
QString ErrorOf(const std::function<void()> &call);

// The bytes of a file, or "<missing>" when it can not be read.
QByteArray FileRead(const QString &path);
// Writes a file, making its folder first; returns the path.
QString FileWrite(const QString &path, const QByteArray &bytes);
// Every ".log" file of the folder whose name starts with the prefix, joined in name order.
QString LogFilesText(const QString &folder, const QString &prefix);

// Points the process's local time at the given zone ("Europe/Berlin", "UTC", ...).
void TimeZoneSet(const char *zone);

// Lets writes of this process grow a file to at most `limit` bytes while alive, so that a write
// stops part-way whoever runs the test.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t limit);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_saved{};
    void (*m_handler)(int);
};

// Sets an environment variable (none: unsets it) while it lives, restoring the earlier state after.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char *name, const std::optional<QByteArray> &value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    const char *m_name;
    std::optional<QByteArray> m_saved;
};
