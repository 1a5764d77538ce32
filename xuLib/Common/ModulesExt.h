#pragma once

// Queries about the running program's own image, memory and resources. A module is an ELF object
// loaded in this process (the program or a shared library); its handle is its base address.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

using TModuleHandle = const void *;

struct TModuleInfo
{
    TModuleHandle base = nullptr;
    std::size_t imageSize = 0;
    const void *entryPoint = nullptr;
};

// The module that holds the library's code (the program, or the shared library it is linked into).
TModuleHandle CurrentModuleGet();
// The current module's information, asked once per process.
const TModuleInfo &CurrentModuleInfoGet();
// The base address of a module of this process.
const void *ModuleBaseAddrGet(TModuleHandle module);
// True when the address lies in a loaded module, which is returned.
bool ModuleHandleByAddrGet(const void *address, TModuleHandle &module);
// Full file name of the loaded module with that file name (empty: the program), or empty when unknown.
QString ModuleFileNameGet(const QString &moduleName = QString());
// Full file name of the module that holds the library's code (the program, or the shared library
// it is linked into).
QString CurrentModuleFileNameGet();
// Every byte of the range lies in readable (executable) mappings of this process.
bool MemoryIsReadable(const void *address, std::ptrdiff_t size);
bool MemoryIsExecutable(const void *address, std::ptrdiff_t size);
// The range is readable and lies wholly within the current module's image.
bool AddressInCurrentModule(const void *address, std::ptrdiff_t size);

// The bytes of the program's named resource (":/" and the name); raises Exception
// "The resource \"<name>\" is missing".
QByteArray ResourceBytesGet(const QString &name);
