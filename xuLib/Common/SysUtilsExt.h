#pragma once

// The library's exception classes, the routines that raise its standard texts, the checked class
// cast and the lazy binding of optional library functions.

#include "Platform/Runtime/Exception.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <typeinfo>

class ENotImplemented : public Exception
{
public:
    explicit ENotImplemented(const QString &text) : Exception(text + QStringLiteral(" not implemented")) {}
    QString className() const override { return QStringLiteral("ENotImplemented"); }
};

class ENotSupported : public Exception
{
public:
    explicit ENotSupported(const QString &text) : Exception(text + QStringLiteral(" not supported")) {}
    QString className() const override { return QStringLiteral("ENotSupported"); }
};

class ENotHandledCaseExpression : public Exception
{
public:
    explicit ENotHandledCaseExpression(int value)
        : Exception(QStringLiteral("Case expression %1 is not handled").arg(value)) {}
    QString className() const override { return QStringLiteral("ENotHandledCaseExpression"); }
};

// A message with an error code kept beside it (named-list errors, HTTP client).
class ECustomException : public Exception
{
public:
    ECustomException(const QString &message, int errorCode) : Exception(message), m_errorCode(errorCode) {}
    int errorCode() const { return m_errorCode; }
    QString className() const override { return QStringLiteral("ECustomException"); }

private:
    int m_errorCode;
};

KIVO_DECLARE_EXCEPTION(EAliquantValue, Exception);
KIVO_DECLARE_EXCEPTION(EOddValue, EAliquantValue);
KIVO_DECLARE_EXCEPTION(ERTTI, Exception);

// Raises Exception "[unit.]routine: operation failed. <system text>" for the errno value.
// The unit alone gives no prefix.
[[noreturn]] void Win32ErrorRaise(int errorCode, const QString &unitName, const QString &routineName,
                                  const QString &operation);
// As above with the calling thread's errno.
[[noreturn]] void Win32ErrorRaise(const QString &operation);
[[noreturn]] void Win32ErrorRaise(const QString &unitName, const QString &routineName, const QString &operation);

// The system's text for errno, or empty when errno is 0.
QString LastWin32ErrorMessageGet();
// The system's text for an errno value.
QString SystemErrorMessageGet(int errorCode);

[[noreturn]] void InternalErrorRaise(const QString &text);
[[noreturn]] void NotImplementedRaise(const QString &text);

// Raises E with "<name> should be divisible by <divisor>" when value is not a multiple of divisor.
template <class E = EAliquantValue>
void AliquantValueCheck(qint64 value, qint64 divisor, const QString &name)
{
    if (divisor == 0)
        InternalErrorRaise(QStringLiteral("AliquantValueCheck: divisor of %1 is 0").arg(name));
    if (value % divisor != 0)
        throw E(name + QStringLiteral(" should be divisible by ") + QString::number(divisor));
}

// Rewrites a passing exception's message: "{Class} context:" CR LF, the old message indented by two
// blanks, then CR LF + suffix when a suffix is given. No braces for a plain Exception.
void ExceptionMessageDecorate(Exception &exception, const QString &context, const QString &suffix = QString());

// "Invalid class typecast (<object's class> as <target class or Nil>)", raised as plain Exception.
[[noreturn]] void InvalidCastRaise(const QObject *object, const QMetaObject *target);
[[noreturn]] void InvalidCastRaise(const std::type_info &objectClass, const std::type_info &targetClass);

// Readable name of a C++ class (demangled).
QString TypeNameGet(const std::type_info &type);

// Checked cast to a class given at run time: null gives null, a match gives the object, anything
// else (a null target included) raises the failed-cast text.
QObject *AsClass(QObject *object, const QMetaObject *target);

// Checked cast of a polymorphic object.
template <class T, class S>
T *AsClass(S *object)
{
    if (!object)
        return nullptr;
    if (T *result = dynamic_cast<T *>(object))
        return result;
    InvalidCastRaise(typeid(*object), typeid(T));
}

// The process-wide lock that serialises binding, resolving and unloading library functions.
std::recursive_mutex &LibraryBindingLock();
// The process-wide lock under which the library's one-time set-ups run.
std::recursive_mutex &OneTimeInitializationLock();

// One bound function: library, function and the resolved address (null until the first call).
struct TLibraryFunctionEntry
{
    QString libraryName;
    QString functionName;
    std::atomic<void *> address{nullptr};
};

TLibraryFunctionEntry *LibraryFunctionEntryAdd(const QString &libraryName, const QString &functionName);
// Loads the entry's library (once per process, names compared ignoring case) and finds the function.
void *LibraryFunctionResolve(TLibraryFunctionEntry *entry);

// A function variable bound to a library function that is loaded on its first call.
template <class Signature>
class TLibraryFunction;

template <class R, class... Args>
class TLibraryFunction<R(Args...)>
{
public:
    R operator()(Args... args) const
    {
        void *address = m_entry ? m_entry->address.load(std::memory_order_acquire) : nullptr;
        if (!address)
            address = resolve();
        return reinterpret_cast<R (*)(Args...)>(address)(args...);
    }

    bool isBound() const { return m_entry && m_entry->address.load(std::memory_order_acquire); }

private:
    void *resolve() const
    {
        if (!m_entry)
            InternalErrorRaise(QStringLiteral("TLibraryFunction: called before LibraryFunctionBind"));
        return LibraryFunctionResolve(m_entry);
    }

    template <class S>
    friend void LibraryFunctionBind(TLibraryFunction<S> &function, const QString &libraryName,
                                    const QString &functionName);
    TLibraryFunctionEntry *m_entry = nullptr;
};

// Binds the variable to libraryName's functionName; nothing is loaded until the first call, which
// raises "Can not load library '...'" or "Function '...' not found in library '...'".
template <class S>
void LibraryFunctionBind(TLibraryFunction<S> &function, const QString &libraryName, const QString &functionName)
{
    function.m_entry = LibraryFunctionEntryAdd(libraryName, functionName);
}

// Names of the libraries loaded through the binding, in load order.
QStringList LibrariesLoadedGet();
// Frees the libraries the binding loaded, last loaded first; their functions bind again on next call.
void LibrariesUnload();
