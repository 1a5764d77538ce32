/*
 * Raises the library's standard error texts, builds system error messages from errno, checks class
 * casts and binds functions of shared libraries on first use. Each bound function is a
 * TLibraryFunctionEntry kept for the life of the process. Its address is filled by
 * LibraryFunctionResolve, which loads each library once with dlopen and records it in a list.
 * LibrariesUnload walks that list backwards, clears the addresses of the affected entries so that
 * the next call resolves again, and closes the libraries. All binding state is touched under the
 * recursive LibraryBindingLock.
 */
#include "xuLib/Common/SysUtilsExt.h"

#include "xuLib/Common/StringExt.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <deque>
#include <dlfcn.h>
#include <memory>
#include <vector>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// A library opened by LibraryFunctionResolve, kept under the name given by the first entry that
// requested it.
struct TLoadedLibrary
{
    QString name;
    void *handle;
};

// Bound entries live as long as the process: function variables keep pointers to them.
std::deque<std::unique_ptr<TLibraryFunctionEntry>> &BoundFunctions()
{
    static std::deque<std::unique_ptr<TLibraryFunctionEntry>> entries;
    return entries;
}

// Kept in load order, which LibrariesUnload reverses.
std::vector<TLoadedLibrary> &LoadedLibraries()
{
    static std::vector<TLoadedLibrary> libraries;
    return libraries;
}

QString DlErrorText()
{
    const char *text = dlerror();
    // dlerror gives null when no error is pending, which becomes an empty text.
    return text ? QString::fromLocal8Bit(text) : QString();
}

} // namespace

void Win32ErrorRaise(int errorCode, const QString &unitName, const QString &routineName, const QString &operation)
{
    QString prefix;
    // Example: unit Net, routine Open and operation socket give "Net.Open: socket failed. " plus
    // the system text. An empty routine drops the prefix even when a unit is given.
    if (!routineName.isEmpty())
        prefix = (unitName.isEmpty() ? routineName : unitName + QLatin1Char('.') + routineName) + QStringLiteral(": ");
    throw Exception(prefix + operation + QStringLiteral(" failed. ") + SystemErrorMessageGet(errorCode));
}

void Win32ErrorRaise(const QString &operation)
{
    Win32ErrorRaise(errno, QString(), QString(), operation);
}

void Win32ErrorRaise(const QString &unitName, const QString &routineName, const QString &operation)
{
    Win32ErrorRaise(errno, unitName, routineName, operation);
}

QString SystemErrorMessageGet(int errorCode)
{
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not live in the buffer.
    return QString::fromLocal8Bit(strerror_r(errorCode, buffer, sizeof buffer));
}

QString LastWin32ErrorMessageGet()
{
    // errno is read once into a local, so the test and the message use the same value.
    const int code = errno;
    return code == 0 ? QString() : SystemErrorMessageGet(code);
}

void InternalErrorRaise(const QString &text)
{
    throw Exception(QStringLiteral("Internal Error: ") + text);
}

void NotImplementedRaise(const QString &text)
{
    throw ENotImplemented(text);
}

void ExceptionMessageDecorate(Exception &exception, const QString &context, const QString &suffix)
{
    const QString className = exception.className();
    QString message;
    // Example: an EFoo with message bad and context Loading becomes "{EFoo} Loading:", then CR LF,
    // then "  bad".
    if (className != QLatin1String("Exception"))
        message = QLatin1Char('{') + className + QStringLiteral("} ");
    message += context + QLatin1Char(':') + CRLF + TextLinesPrefixAdd(exception.message(), QStringLiteral("  "));
    if (!suffix.isEmpty())
        message += CRLF + suffix;
    exception.setMessage(message);
}

void InvalidCastRaise(const QObject *object, const QMetaObject *target)
{
    const QString objectClass = QString::fromLatin1(object->metaObject()->className());
    const QString targetClass = target ? QString::fromLatin1(target->className()) : QStringLiteral("Nil");
    throw Exception(QStringLiteral("Invalid class typecast (%1 as %2)").arg(objectClass, targetClass));
}

void InvalidCastRaise(const std::type_info &objectClass, const std::type_info &targetClass)
{
    throw Exception(QStringLiteral("Invalid class typecast (%1 as %2)")
                        .arg(TypeNameGet(objectClass), TypeNameGet(targetClass)));
}

QString TypeNameGet(const std::type_info &type)
{
    int status = 0;
    // __cxa_demangle allocates with malloc, hence std::free as the deleter. On any failure the
    // mangled name is returned instead.
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     &std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : type.name());
}

QObject *AsClass(QObject *object, const QMetaObject *target)
{
    if (!object)
        return nullptr;
    if (target && object->metaObject()->inherits(target))
        return object;
    // InvalidCastRaise never returns, so no return statement follows.
    InvalidCastRaise(object, target);
}

std::recursive_mutex &LibraryBindingLock()
{
    static std::recursive_mutex lock;
    return lock;
}

std::recursive_mutex &OneTimeInitializationLock()
{
    static std::recursive_mutex lock;
    return lock;
}

TLibraryFunctionEntry *LibraryFunctionEntryAdd(const QString &libraryName, const QString &functionName)
{
    std::lock_guard guard(LibraryBindingLock());
    auto entry = std::make_unique<TLibraryFunctionEntry>();
    entry->libraryName = libraryName;
    entry->functionName = functionName;
    // A deque of unique_ptr keeps every returned pointer valid while more entries are added.
    // Binding the same names twice adds a second entry.
    BoundFunctions().push_back(std::move(entry));
    return BoundFunctions().back().get();
}

void *LibraryFunctionResolve(TLibraryFunctionEntry *entry)
{
    std::lock_guard guard(LibraryBindingLock());
    std::vector<TLoadedLibrary> &libraries = LoadedLibraries();
    void *handle = nullptr;
    for (const TLoadedLibrary &library : libraries)
        if (library.name.compare(entry->libraryName, Qt::CaseInsensitive) == 0) {
            handle = library.handle;
            break;
        }
    if (!handle) {
        // RTLD_NOW resolves all of the library's symbols at load time, so a library with
        // unresolved symbols fails here rather than at a later call.
        handle = dlopen(entry->libraryName.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            throw Exception(QStringLiteral("Can not load library '") + entry->libraryName + QLatin1Char('\''));
        // The library stays listed even if the function lookup below then fails.
        libraries.push_back({entry->libraryName, handle});
    }
    // Clears any stale error before the lookup.
    dlerror();
    void *address = dlsym(handle, entry->functionName.toLatin1().constData());
    if (!address)
        throw Exception(QStringLiteral("Function '") + entry->functionName + QStringLiteral("' not found in library '")
                        + entry->libraryName + QLatin1Char('\''));
    // The release store pairs with the acquire load in TLibraryFunction, so a thread that sees the
    // address also sees the loaded library. Concurrent first calls each resolve under the lock and
    // store the same address.
    entry->address.store(address, std::memory_order_release);
    return address;
}

QStringList LibrariesLoadedGet()
{
    std::lock_guard guard(LibraryBindingLock());
    QStringList names;
    for (const TLoadedLibrary &library : LoadedLibraries())
        names << library.name;
    return names;
}

void LibrariesUnload()
{
    std::lock_guard guard(LibraryBindingLock());
    std::vector<TLoadedLibrary> &libraries = LoadedLibraries();
    while (!libraries.empty()) {
        // A copy, because the element is popped from the vector below.
        const TLoadedLibrary library = libraries.back();
        // Functions of the library go back to binding on their next call instead of jumping into freed code.
        for (const auto &entry : BoundFunctions())
            if (entry->libraryName.compare(library.name, Qt::CaseInsensitive) == 0)
                entry->address.store(nullptr, std::memory_order_release);
        // If a close fails, the exception leaves this library and the earlier ones listed, with
        // this library's entries already cleared.
        if (dlclose(library.handle) != 0)
            throw Exception(QStringLiteral("LibrariesUnload: FreeLibrary failed for '") + library.name
                            + QStringLiteral("'. ") + DlErrorText());
        libraries.pop_back();
    }
}
