/*
 * Answers questions about this process's own loaded ELF objects by walking them with
 * dl_iterate_phdr, matching addresses with dladdr and reading /proc. A module handle is the
 * page-aligned start of an object's lowest loadable segment, so each lookup recomputes that range
 * and compares it with the handle. The callbacks get a small search record through the walk's data
 * pointer and return 1 to stop it or 0 to go on. The current module's handle and information are
 * computed once and kept in function-local statics.
 */
#include "xuLib/Common/ModulesExt.h"

#include "xuLib/Common/SysUtilsExt.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace {

// The handle sought and, once a loaded object's base equals it, that object's information.
struct TModuleSearch
{
    TModuleHandle module;
    std::optional<TModuleInfo> info;
};

// The page-aligned start and the end of a loaded object's image; false for an object with nothing
// loaded.
bool ObjectRangeGet(const dl_phdr_info *object, uintptr_t &base, uintptr_t &high)
{
    // Starting at the largest value lets the first loadable segment set the minimum; still at it
    // afterwards means no PT_LOAD segment was seen.
    uintptr_t low = UINTPTR_MAX;
    high = 0;
    for (int i = 0; i < object->dlpi_phnum; ++i) {
        const ElfW(Phdr) &segment = object->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
            continue;
        low = std::min<uintptr_t>(low, object->dlpi_addr + segment.p_vaddr);
        high = std::max<uintptr_t>(high, object->dlpi_addr + segment.p_vaddr + segment.p_memsz);
    }
    if (low == UINTPTR_MAX)
        return false;
    // Rounds down to the page: with 4096-byte pages, a lowest segment at 0x401234 gives a base of
    // 0x401000.
    base = low & ~(uintptr_t(sysconf(_SC_PAGESIZE)) - 1);
    return true;
}

// Fills the information of the loaded object whose base address is the searched module.
int ModuleInfoCallback(dl_phdr_info *object, size_t, void *data)
{
    auto *search = static_cast<TModuleSearch *>(data);
    uintptr_t base = 0;
    uintptr_t high = 0;
    if (!ObjectRangeGet(object, base, high) || reinterpret_cast<TModuleHandle>(base) != search->module)
        return 0;
    TModuleInfo info;
    info.base = search->module;
    info.imageSize = high - base;
    // The ELF header is mapped at the start of the image.
    const auto *header = static_cast<const ElfW(Ehdr) *>(search->module);
    // A zero entry leaves entryPoint null; otherwise the header's entry is shifted by the object's
    // load offset dlpi_addr.
    if (header->e_entry != 0)
        info.entryPoint = reinterpret_cast<const void *>(object->dlpi_addr + header->e_entry);
    search->info = info;
    return 1;
}

std::optional<TModuleInfo> ModuleInfoFind(TModuleHandle module)
{
    TModuleSearch search{module, std::nullopt};
    // The result stays empty unless a loaded object's page-aligned base equals the handle, so a
    // pointer into the middle of a module is not a handle.
    dl_iterate_phdr(ModuleInfoCallback, &search);
    return search.info;
}

// The first object listed is the program.
int ProgramBaseCallback(dl_phdr_info *object, size_t, void *data)
{
    uintptr_t high = 0;
    // Returning 1 stops the walk after the first object; an object without loadable segments
    // leaves the caller's zero in place.
    ObjectRangeGet(object, *static_cast<uintptr_t *>(data), high);
    return 1;
}

struct TFileNameSearch
{
    QString name;
    QString found;
};

int FileNameCallback(dl_phdr_info *object, size_t, void *data)
{
    auto *search = static_cast<TFileNameSearch *>(data);
    // Unnamed entries are skipped; a name matches as the full path or as its file name alone, and
    // the first match ends the walk.
    if (!object->dlpi_name || !*object->dlpi_name)
        return 0;
    const QString path = QString::fromLocal8Bit(object->dlpi_name);
    if (path != search->name && QFileInfo(path).fileName() != search->name)
        return 0;
    search->found = path;
    return 1;
}

// Whether every byte of [address, address + size) lies in mappings whose permissions hold the flag
// ('r' or 'x').
bool MemoryHasPermission(const void *address, std::ptrdiff_t size, char flag)
{
    if (!address || size < 0)
        return false;
    const uintptr_t start = reinterpret_cast<uintptr_t>(address);
    // A zero size checks the single byte at the address; the next test refuses a range that would
    // wrap past the top of the address space.
    const uintptr_t length = size == 0 ? 1 : uintptr_t(size);
    if (start > UINTPTR_MAX - length)
        return false;
    const uintptr_t end = start + length;
    FILE *maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return false;
    uintptr_t covered = start;
    bool result = false;
    char line[512];
    // Mappings are listed in rising address order, so covered moves forward; a gap or a mapping
    // without the flag ends with false. Example: 0x1000..0x3000 against readable 0x1000-0x2000 and
    // 0x2000-0x3000 moves covered to 0x2000, then 0x3000, which reaches the end.
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long low = 0;
        unsigned long high = 0;
        char permissions[5] = {};
        if (std::sscanf(line, "%lx-%lx %4s", &low, &high, permissions) != 3)
            continue;
        if (high <= covered)
            continue;
        if (low > covered || std::strchr(permissions, flag) == nullptr)
            break;
        covered = high;
        if (covered >= end) {
            result = true;
            break;
        }
    }
    std::fclose(maps);
    return result;
}

} // namespace

TModuleHandle CurrentModuleGet()
{
    // The address of this very function locates the module holding this code; a throwing
    // initialiser stores nothing, so a later call tries again.
    static const TModuleHandle module = [] {
        TModuleHandle found = nullptr;
        if (!ModuleHandleByAddrGet(reinterpret_cast<const void *>(&CurrentModuleGet), found))
            Win32ErrorRaise(EINVAL, QString(), QStringLiteral("CurrentModuleGet"), QStringLiteral("ModuleHandleByAddrGet"));
        return found;
    }();
    return module;
}

const TModuleInfo &CurrentModuleInfoGet()
{
    static TModuleInfo info;
    static bool known = false;
    // The lock is taken on every call; a failed lookup raises and leaves known false, so a later
    // call retries.
    std::lock_guard guard(OneTimeInitializationLock());
    if (!known) {
        const std::optional<TModuleInfo> found = ModuleInfoFind(CurrentModuleGet());
        if (!found)
            Win32ErrorRaise(EINVAL, QString(), QStringLiteral("CurrentModuleInfoGet"),
                            QStringLiteral("GetModuleInformation"));
        info = *found;
        known = true;
    }
    return info;
}

const void *ModuleBaseAddrGet(TModuleHandle module)
{
    const std::optional<TModuleInfo> found = ModuleInfoFind(module);
    if (!found)
        Win32ErrorRaise(EINVAL, QString(), QStringLiteral("ModuleBaseAddrGet"), QStringLiteral("GetModuleInformation"));
    return found->base;
}

bool ModuleHandleByAddrGet(const void *address, TModuleHandle &module)
{
    Dl_info info;
    if (!address || dladdr(address, &info) == 0 || !info.dli_fbase)
        return false;
    // dladdr's object base is accepted only when it is also a loaded object's page-aligned start;
    // module stays untouched on false.
    if (!ModuleInfoFind(info.dli_fbase))
        return false;
    module = info.dli_fbase;
    return true;
}

QString ModuleFileNameGet(const QString &moduleName)
{
    char path[PATH_MAX];
    // readlink adds no terminating zero, so only length bytes are taken; on failure the program
    // name is empty and an empty moduleName returns empty.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    const QString program = length > 0 ? QString::fromLocal8Bit(path, length) : QString();
    if (moduleName.isEmpty() || moduleName == program || moduleName == QFileInfo(program).fileName())
        return program;
    TFileNameSearch search{moduleName, QString()};
    dl_iterate_phdr(FileNameCallback, &search);
    return search.found;
}

QString CurrentModuleFileNameGet()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<const void *>(&CurrentModuleFileNameGet), &info) == 0 || !info.dli_fname)
        return QString();
    // The program's own entry names it as it was started (argv[0]); /proc names it exactly.
    uintptr_t program = 0;
    dl_iterate_phdr(ProgramBaseCallback, &program);
    if (reinterpret_cast<uintptr_t>(info.dli_fbase) == program)
        return ModuleFileNameGet();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
}

bool MemoryIsReadable(const void *address, std::ptrdiff_t size)
{
    return MemoryHasPermission(address, size, 'r');
}

bool MemoryIsExecutable(const void *address, std::ptrdiff_t size)
{
    return MemoryHasPermission(address, size, 'x');
}

bool AddressInCurrentModule(const void *address, std::ptrdiff_t size)
{
    // The readability check also refuses null, negative sizes and wrapping ranges before the
    // bounds are compared.
    if (!MemoryIsReadable(address, size))
        return false;
    const TModuleInfo &module = CurrentModuleInfoGet();
    const uintptr_t base = reinterpret_cast<uintptr_t>(module.base);
    const uintptr_t start = reinterpret_cast<uintptr_t>(address);
    // Example: base 0x1000 and imageSize 0x2000 admit start 0x2000 with size 0x1000, since its end
    // 0x3000 equals base plus imageSize.
    return start >= base && start + uintptr_t(size) <= base + module.imageSize;
}

QByteArray ResourceBytesGet(const QString &name)
{
    QFile resource(QStringLiteral(":/") + name);
    if (!resource.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("The resource \"%1\" is missing").arg(name));
    return resource.readAll();
}
