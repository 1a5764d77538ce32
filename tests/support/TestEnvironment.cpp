/*
 * Keeps one sandbox root per process and points HOME, the XDG folders and TMPDIR at subfolders of
 * it. setUp makes the root with mkdtemp, nextTest moves the variables to a numbered folder for
 * each test, newFolder hands out numbered folders under the root, and tearDown deletes the whole
 * tree. setUp must run first, because the others build on g_root.
 */
#include "tests/support/TestEnvironment.h"

#include <QDir>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {
std::string g_root;
int g_counter = 0;

void makeAndSet(const char *variable, const std::string &path)
{
    std::filesystem::create_directories(path);
    // Owner-only permissions (0700) on every folder, including the one used as XDG_RUNTIME_DIR.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    setenv(variable, path.c_str(), 1);
}

void sandboxSet(const std::string &folder)
{
    makeAndSet("HOME", folder + "/home");
    makeAndSet("XDG_CONFIG_HOME", folder + "/config");
    makeAndSet("XDG_DATA_HOME", folder + "/data");
    makeAndSet("XDG_CACHE_HOME", folder + "/cache");
    makeAndSet("XDG_RUNTIME_DIR", folder + "/runtime");
    makeAndSet("TMPDIR", folder + "/tmp");
}
int g_tests = 0;
} // namespace

namespace TestEnvironment {

void nextTest()
{
    sandboxSet(g_root + "/test-" + std::to_string(++g_tests));
}

void setUp()
{
    const char *base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kivo-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create the test sandbox");
    g_root = pattern;
    sandboxSet(g_root);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

void tearDown()
{
    if (g_root.empty())
        return;
    std::error_code ignored;
    // This overload reports failure through the error code, so a partial removal leaves files
    // behind instead of throwing.
    std::filesystem::remove_all(g_root, ignored);
    g_root.clear();
}

QString root()
{
    return QString::fromStdString(g_root);
}

QString newFolder(const QString &hint)
{
    // The counter never resets, so names stay unique across tests: "smtp-sink-1", then
    // "smtp-sink-2".
    const QString path = root() + QStringLiteral("/folders/%1-%2").arg(hint).arg(++g_counter);
    QDir().mkpath(path);
    return path;
}

} // namespace TestEnvironment
