/*
 * Makes a new TWebEnginePage for each call; the caller owns it.
 */
#include "Platform/Browser/WebEngine/WebEngineModule.h"

#include "Platform/Browser/WebEngine/WebEnginePage.h"

TWebPage *KivoWebPageCreate()
{
    return new TWebEnginePage;
}
