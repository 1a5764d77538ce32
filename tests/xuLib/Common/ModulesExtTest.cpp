/*
 * Checks the module and memory queries against the process's own mappings: which ranges are
 * readable or executable, which image holds this test's code, and the file names of loaded
 * modules. Two pages from mmap, one made inaccessible, give ranges whose answers are known in
 * advance.
 */
#include "xuLib/Common/ModulesExt.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Its address lies in the test program's code.
int FunctionInThisModule()
{
    return 1;
}

} // namespace

TEST(ModulesExt, MemoryChecksFollowTheMappings)
{
    const long page = sysconf(_SC_PAGESIZE);
    auto *pages = static_cast<char *>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    // The second page becomes inaccessible, so a range crossing into it fails as a whole.
    ASSERT_EQ(mprotect(pages + page, page, PROT_NONE), 0);
    const int onStack = 0;
    const auto heap = std::make_unique<int>(0);
    const void *code = reinterpret_cast<const void *>(&FunctionInThisModule);

    struct Case
    {
        const char *what;
        const void *address;
        std::ptrdiff_t size;
        bool readable;
        bool executable;
    };
    // A negative size, a range wrapping past the top of the address space and null are all
    // rejected; only the code address is executable.
    const Case cases[] = {
        {"null", nullptr, 1, false, false},
        {"stack", &onStack, sizeof onStack, true, false},
        {"heap", heap.get(), sizeof(int), true, false},
        {"code", code, 1, true, true},
        {"negative size", &onStack, -1, false, false},
        {"wrapping range", reinterpret_cast<const void *>(UINTPTR_MAX - 4), 16, false, false},
        {"readable page", pages, page, true, false},
        {"readable then inaccessible page", pages + page - 8, 16, false, false},
        {"inaccessible page", pages + page, 1, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MemoryIsReadable(c.address, c.size), c.readable) << c.what;
        EXPECT_EQ(MemoryIsExecutable(c.address, c.size), c.executable) << c.what;
    }
    munmap(pages, 2 * page);
}

TEST(ModulesExt, CurrentModuleIsTheImageHoldingTheCode)
{
    const TModuleInfo &info = CurrentModuleInfoGet();
    const auto base = reinterpret_cast<uintptr_t>(info.base);
    const auto code = reinterpret_cast<uintptr_t>(&FunctionInThisModule);
    EXPECT_EQ(info.base, CurrentModuleGet());
    EXPECT_EQ(ModuleBaseAddrGet(CurrentModuleGet()), info.base);
    EXPECT_LE(base, code);
    EXPECT_LT(code, base + info.imageSize);
    // AT_ENTRY in the auxiliary vector is the program's entry point, which matches because this
    // code is linked into the program.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(info.entryPoint), getauxval(AT_ENTRY));

    EXPECT_TRUE(AddressInCurrentModule(reinterpret_cast<const void *>(&FunctionInThisModule), 1));
    const auto heap = std::make_unique<int>(0);
    EXPECT_FALSE(AddressInCurrentModule(heap.get(), sizeof(int)));

    TModuleHandle module = nullptr;
    // write lies in another loaded module, so the handle differs; a heap address belongs to no
    // module.
    ASSERT_TRUE(ModuleHandleByAddrGet(reinterpret_cast<const void *>(&write), module));
    EXPECT_NE(module, CurrentModuleGet());
    EXPECT_FALSE(ModuleHandleByAddrGet(heap.get(), module));
}

TEST(ModulesExt, ModuleFileNames)
{
    const QString program = QCoreApplication::applicationFilePath();
    EXPECT_EQ(ModuleFileNameGet(), program);
    EXPECT_EQ(ModuleFileNameGet(QCoreApplication::applicationName()), program);
    // This code is linked into the test program; a shared library would name its own file.
    EXPECT_EQ(CurrentModuleFileNameGet(), program);
    EXPECT_TRUE(ModuleFileNameGet(QStringLiteral("libc.so.6")).endsWith(QStringLiteral("/libc.so.6")));
    // An empty name or the application name gives the program; a library not loaded gives an empty
    // string.
    EXPECT_TRUE(ModuleFileNameGet(QStringLiteral("libkivo-not-loaded.so")).isEmpty());
}
