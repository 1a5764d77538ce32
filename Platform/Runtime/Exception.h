#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Base of every exception the system raises: a message text, shown to the user or logged.
class Exception : public std::exception
{
public:
    explicit Exception(const QString &message) : m_message(message), m_utf8(message.toUtf8()) {}

    const QString &message() const noexcept { return m_message; }
    void setMessage(const QString &message)
    {
        m_message = message;
        m_utf8 = message.toUtf8();
    }

    // The designed class name ("Exception", "ENotImplemented", ...), used in decorated messages.
    virtual QString className() const { return QStringLiteral("Exception"); }

    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Declares an exception class that only adds its designed name to its base.
#define KIVO_DECLARE_EXCEPTION(Name, Base)                                      \
    class Name : public Base                                                    \
    {                                                                           \
    public:                                                                     \
        using Base::Base;                                                       \
        QString className() const override { return QStringLiteral(#Name); }    \
    }

// The silent exception: ends an operation the user has already been told about.
KIVO_DECLARE_EXCEPTION(EAbort, Exception);
// The run time's range and list errors ("Range check error", "List index out of bounds (%d)").
KIVO_DECLARE_EXCEPTION(ERangeError, Exception);
KIVO_DECLARE_EXCEPTION(EListError, Exception);
