#pragma once

// The entry of the WebEngine page module (libkivo_webengine.so; see Platform/Browser/WebPageModule):
// the module is built with hidden symbols, and this is the one it exports.

#include "Platform/Browser/WebPage.h"

extern "C" __attribute__((visibility("default"))) TWebPage *KivoWebPageCreate();
