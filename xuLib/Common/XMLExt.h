#pragma once

#include "Platform/Runtime/Exception.h"

#include <QDomDocument>
#include <QString>

KIVO_DECLARE_EXCEPTION(EXMLLoadError, Exception);

// Parses the text into the document; on failure raises EXMLLoadError, prefixed with the context and
// ": " unless the context is empty.
void XMLDocumentLoad(QDomDocument &document, const QString &text, const QString &context = QString());
