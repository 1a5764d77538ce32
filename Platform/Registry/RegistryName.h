#pragma once

// How key names appear in the store file's section lines ("[General\Sub]"): the characters that
// would split or end such a line, or make it ambiguous ("%", "\", "/", control characters), are
// written as "%XX". Value names and texts are quoted instead (RegistryText).

#include <QString>

QString RegistryNameEncode(const QString &name);
// The name of encoded text; a "%" without two hex digits after it stands for itself.
QString RegistryNameDecode(const QString &text);
// Raises ERegistryException "Can't store <what>: it is not valid Unicode text" for text the file
// cannot hold (UTF-8 has no form for a lone surrogate half).
void RegistryTextCheck(const QString &text, const QString &what);
