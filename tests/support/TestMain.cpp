#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#ifdef KIVO_TEST_GUI
#include "xuLib/GUI/Common/FormsExt.h"
using TestApplication = TApplicationExt;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace {

// A suite runs in one process: each test starts on empty HOME and XDG folders of its own.
class TSandboxPerTest : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo &) override { TestEnvironment::nextTest(); }
};

} // namespace

// Each test process gets its own sandboxed environment and a Qt application object, so tests may
// use the main thread's event loop. GUI tests run the programs' application class.
int main(int argc, char **argv)
{
    TestEnvironment::setUp();
    int result = 0;
    {
#ifdef KIVO_TEST_GUI
        // Set before the application exists, for the tests that show web pages.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#endif
        TestApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        ::testing::UnitTest::GetInstance()->listeners().Append(new TSandboxPerTest);
        result = RUN_ALL_TESTS();
    }
    TestEnvironment::tearDown();
    return result;
}
