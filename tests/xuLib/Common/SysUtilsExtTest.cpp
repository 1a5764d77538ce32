/*
 * Tests SysUtilsExt: exception classes and their texts, messages for errno codes, decorating a
 * caught exception with context, a divisibility check, checked casts, and library functions bound
 * by name but loaded at first call. Most checks compare a message with what ErrorOf gives for a
 * raising lambda. The library tests share the process-wide list of loaded libraries, so each one
 * empties it on leaving.
 */
#include "xuLib/Common/SysUtilsExt.h"

#include "tests/support/TestHelpers.h"

#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

// The virtual destructor makes the type polymorphic, which a run-time cast check needs.
struct TCastTestBase
{
    virtual ~TCastTestBase() = default;
};
struct TCastTestDerived : TCastTestBase
{
};

TEST(SysUtilsExt, ExceptionClassesCarryTheirTexts)
{
    struct Case
    {
        std::function<void()> raise;
        QString message;
        QString className;
    };
    // Besides the message, className names the class really thrown: InternalErrorRaise gives a
    // plain Exception with an "Internal Error: " prefix, and NotImplementedRaise gives the same
    // text as ENotImplemented.
    const Case cases[] = {
        {[] { throw ENotImplemented(QStringLiteral("Disc burning")); }, "Disc burning not implemented", "ENotImplemented"},
        {[] { throw ENotSupported(QStringLiteral("Format")); }, "Format not supported", "ENotSupported"},
        {[] { throw ENotHandledCaseExpression(7); }, "Case expression 7 is not handled", "ENotHandledCaseExpression"},
        {[] { throw ECustomException(QStringLiteral("List error"), 3); }, "List error", "ECustomException"},
        {[] { throw ERTTI(QStringLiteral("No type info")); }, "No type info", "ERTTI"},
        {[] { InternalErrorRaise(QStringLiteral("bad state")); }, "Internal Error: bad state", "Exception"},
        {[] { NotImplementedRaise(QStringLiteral("Zoom")); }, "Zoom not implemented", "ENotImplemented"},
    };
    for (const Case &c : cases) {
        try {
            c.raise();
            // ADD_FAILURE, unlike FAIL, lets the loop go on to the other cases.
            ADD_FAILURE() << "nothing raised for " << c.message.toStdString();
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(e.className(), c.className);
        }
    }
    try {
        throw ECustomException(QStringLiteral("x"), 42);
    } catch (const ECustomException &e) {
        EXPECT_EQ(e.errorCode(), 42);
    }
}

TEST(SysUtilsExt, SystemErrorTextsNameUnitRoutineAndOperation)
{
    // Taken from the system rather than written out, so the expected texts follow its wording; it
    // must be non-empty for the checks to mean anything.
    const QString noEntry = SystemErrorMessageGet(ENOENT);
    ASSERT_FALSE(noEntry.isEmpty());
    struct Case
    {
        QString unit, routine, operation, expected;
    };
    // An empty unit drops only "Unit.", but an empty routine drops the whole prefix, so a unit
    // never shows on its own.
    const Case cases[] = {
        {"StreamVariantRead", "LDynamicElementRead", "MultiByteToWideChar",
         "StreamVariantRead.LDynamicElementRead: MultiByteToWideChar failed. " + noEntry},
        {"", "FileCopy", "open", "FileCopy: open failed. " + noEntry},
        {"FileSystemExt", "", "rename", "rename failed. " + noEntry},
        {"", "", "mkdir", "mkdir failed. " + noEntry},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ErrorOf([&] { Win32ErrorRaise(ENOENT, c.unit, c.routine, c.operation); }), c.expected);

    // These overloads take the code from errno, so errno is set right before each call.
    errno = EACCES;
    EXPECT_EQ(ErrorOf([] { Win32ErrorRaise(QStringLiteral("open")); }),
              "open failed. " + SystemErrorMessageGet(EACCES));
    errno = EACCES;
    EXPECT_EQ(ErrorOf([] { Win32ErrorRaise(QStringLiteral("U"), QStringLiteral("R"), QStringLiteral("open")); }),
              "U.R: open failed. " + SystemErrorMessageGet(EACCES));
}

TEST(SysUtilsExt, LastErrorMessageIsEmptyWithoutError)
{
    errno = 0;
    EXPECT_TRUE(LastWin32ErrorMessageGet().isEmpty());
    errno = ENOENT;
    EXPECT_EQ(LastWin32ErrorMessageGet(), SystemErrorMessageGet(ENOENT));
}

TEST(SysUtilsExt, ExceptionMessageDecorateIndentsAndNamesTheClass)
{
    struct Case
    {
        std::function<void()> raise;
        QString context, suffix, expected;
    };
    // The context and a colon come first, followed by CRLF, then each message line indented by two
    // spaces; a trailing CRLF gets no indented empty line, an empty message leaves only the
    // header, and a subclass adds its class in braces and the suffix on its own line.
    const Case cases[] = {
        {[] { throw Exception(QStringLiteral("line 1\r\nline 2")); }, "Ctx", "",
         "Ctx:\r\n  line 1\r\n  line 2"},
        {[] { throw Exception(QStringLiteral("ends\r\n")); }, "Ctx", "", "Ctx:\r\n  ends\r\n"},
        {[] { throw Exception(QString()); }, "Ctx", "", "Ctx:\r\n"},
        {[] { throw ENotImplemented(QStringLiteral("X")); }, "Reader/sdLoad", "Probably Value is Null",
         "{ENotImplemented} Reader/sdLoad:\r\n  X not implemented\r\nProbably Value is Null"},
    };
    for (const Case &c : cases) {
        try {
            c.raise();
        } catch (Exception &e) {
            ExceptionMessageDecorate(e, c.context, c.suffix);
            EXPECT_EQ(e.message(), c.expected);
            EXPECT_EQ(QString::fromUtf8(e.what()), c.expected);
        }
    }
}

TEST(SysUtilsExt, ExceptionMessageDecorateNestsLevels)
{
    Exception e(QStringLiteral("value"));
    ExceptionMessageDecorate(e, QStringLiteral("inner"));
    ExceptionMessageDecorate(e, QStringLiteral("outer"));
    // The outer call indents the whole inner text again, so each level adds two spaces and the
    // value ends up at four.
    EXPECT_EQ(e.message(), QStringLiteral("outer:\r\n  inner:\r\n    value"));
}

TEST(SysUtilsExt, AliquantValueCheckRaisesOnRemainder)
{
    struct Case
    {
        qint64 value;
        bool raises;
    };
    // A negative value with a remainder (-3) raises as well; 0 does not.
    for (const Case c : {Case{5, true}, Case{0, false}, Case{4, false}, Case{-3, true}}) {
        bool raised = false;
        try {
            AliquantValueCheck<EOddValue>(c.value, 2, QStringLiteral("Count of names and values"));
        } catch (const EAliquantValue &e) {
            raised = true;
            EXPECT_EQ(e.className(), QStringLiteral("EOddValue"));
            EXPECT_EQ(e.message(), QStringLiteral("Count of names and values should be divisible by 2"));
        }
        EXPECT_EQ(raised, c.raises) << c.value;
    }
    EXPECT_EQ(ErrorOf([] { AliquantValueCheck(10, 4, QStringLiteral("Size")); }), "Size should be divisible by 4");
    // A zero divisor raises an internal error instead of dividing.
    EXPECT_EQ(ErrorOf([] { AliquantValueCheck(10, 0, QStringLiteral("Size")); }),
              "Internal Error: AliquantValueCheck: divisor of Size is 0");
}

TEST(SysUtilsExt, CheckedCastGivesObjectNullOrFailedCastText)
{
    QTimer timer;
    // A null object passes for any class, and a base class's meta-object accepts the object; a
    // failed cast names both classes, with a null target named Nil.
    EXPECT_EQ(AsClass(nullptr, &QThread::staticMetaObject), nullptr);
    EXPECT_EQ(AsClass(&timer, &QObject::staticMetaObject), &timer);
    EXPECT_EQ(AsClass(&timer, &QTimer::staticMetaObject), &timer);
    EXPECT_EQ(ErrorOf([&] { AsClass(&timer, &QThread::staticMetaObject); }),
              "Invalid class typecast (QTimer as QThread)");
    EXPECT_EQ(ErrorOf([&] { AsClass(&timer, nullptr); }), "Invalid class typecast (QTimer as Nil)");

    QObject *object = &timer;
    EXPECT_EQ(AsClass<QTimer>(object), &timer);
    EXPECT_EQ(AsClass<QThread>(static_cast<QObject *>(nullptr)), nullptr);
    EXPECT_EQ(ErrorOf([&] { AsClass<QThread>(object); }), "Invalid class typecast (QTimer as QThread)");

    TCastTestBase base;
    TCastTestDerived derived;
    TCastTestBase *asBase = &derived;
    EXPECT_EQ(AsClass<TCastTestDerived>(asBase), &derived);
    EXPECT_EQ(ErrorOf([&] { AsClass<TCastTestDerived>(&base); }),
              "Invalid class typecast (TCastTestBase as TCastTestDerived)");
}

namespace {

// Unloads the libraries a test loaded, so the next test starts with none loaded.
struct TLibrariesUnloadAtEnd
{
    ~TLibrariesUnloadAtEnd() { LibrariesUnload(); }
};

} // namespace

TEST(SysUtilsExt, MissingLibraryRaisesAtFirstCallNotAtBinding)
{
    TLibrariesUnloadAtEnd unload;
    // Static so that the capture-free lambdas given to ErrorOf can call it.
    static TLibraryFunction<int(int)> missing;
    // Binding only records the names; nothing is loaded, so the missing file goes unnoticed here.
    LibraryFunctionBind(missing, QStringLiteral("libkivo-missing.so.0"), QStringLiteral("f"));
    EXPECT_FALSE(missing.isBound());
    // The load failure is raised again on each call, and the library never enters the loaded list.
    for (int call = 0; call < 2; ++call)
        EXPECT_EQ(ErrorOf([] { missing(1); }), "Can not load library 'libkivo-missing.so.0'");
    EXPECT_TRUE(LibrariesLoadedGet().isEmpty());
}

TEST(SysUtilsExt, MissingFunctionNamesFunctionAndLibrary)
{
    TLibrariesUnloadAtEnd unload;
    static TLibraryFunction<int()> missing;
    LibraryFunctionBind(missing, QStringLiteral("libm.so.6"), QStringLiteral("kivo_no_such_function"));
    // The library loads but the symbol does not, and the message names both; the function stays
    // unbound.
    EXPECT_EQ(ErrorOf([] { missing(); }),
              "Function 'kivo_no_such_function' not found in library 'libm.so.6'");
    EXPECT_FALSE(missing.isBound());
}

TEST(SysUtilsExt, LibraryIsLoadedOnceIgnoringCase)
{
    TLibrariesUnloadAtEnd unload;
    static TLibraryFunction<double(double)> cosine;
    static TLibraryFunction<double(double)> sine;
    LibraryFunctionBind(cosine, QStringLiteral("libm.so.6"), QStringLiteral("cos"));
    // Names that differ only in case share one load, listed under the spelling of the first call
    // that loads it.
    LibraryFunctionBind(sine, QStringLiteral("LIBM.so.6"), QStringLiteral("sin"));
    // Nothing loads until a function is first called.
    EXPECT_TRUE(LibrariesLoadedGet().isEmpty());
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_DOUBLE_EQ(sine(0.0), 0.0);
    EXPECT_TRUE(cosine.isBound());
    EXPECT_EQ(LibrariesLoadedGet(), QStringList{QStringLiteral("libm.so.6")});

    // Unloading unbinds the functions, as sine shows; the next call loads the library again on
    // demand.
    LibrariesUnload();
    EXPECT_TRUE(LibrariesLoadedGet().isEmpty());
    EXPECT_FALSE(sine.isBound());
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(LibrariesLoadedGet(), QStringList{QStringLiteral("libm.so.6")});
}
