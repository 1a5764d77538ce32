#pragma once

#include <QString>

// Every test process runs in a private sandbox: HOME, XDG_* and TMPDIR point into a fresh
// temporary folder that is removed when the process ends. Each test gets new such folders inside it.
namespace TestEnvironment {

// Creates the sandbox and points the environment at it. Called by the test main before Qt starts.
void setUp();
// Points HOME, XDG_* and TMPDIR at new empty folders inside the sandbox. Called before each test.
void nextTest();
// Removes the sandbox.
void tearDown();
// The sandbox's root folder.
QString root();
// A new empty folder inside the sandbox, named after the given hint.
QString newFolder(const QString &hint);

} // namespace TestEnvironment
