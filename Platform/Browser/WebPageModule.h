#pragma once

// Web pages from a module loaded on the first page rather than at start: the web engine's libraries
// are most of what the dynamic loader would otherwise map and relocate each time a program starts,
// while most runs show no web page. The module exports one C function, WebPageModuleEntry, that
// makes a page (the caller owns it). Main thread only. The module's file name comes from the
// program, never from outside.

#include <QString>

// The function a page module exports: TWebPage *KivoWebPageCreate().
inline constexpr char WebPageModuleEntry[] = "KivoWebPageCreate";

// The WebEngine page module's file: beside the program when it is there, else in the build's
// program folder (a program run from elsewhere in the build tree, such as a test).
QString WebEngineModuleFileGet();

// Installs a factory for WebPageCreate that loads the module file on the first page it makes (the
// module then stays loaded). It first makes the OpenGL context that the web engine shares, so its
// host does not call WebEngineApplicationPrepare. A module that cannot be loaded, or has no entry,
// raises an exception with the loader's reason at each page asked for.
void WebPageModuleFactoryInstall(const QString &fileName);

// A host that links the web engine calls this before it creates its QApplication: the web engine
// shares OpenGL contexts.
void WebEngineApplicationPrepare();
