#pragma once

// Control characters (U+0000 to U+001F and U+007F) in text that others read line by line: names
// users type are refused when they hold one, and values written into files and logs drop them, so
// no value can end a line or start a forged one.

#include <QString>

bool ControlCharsContain(const QString &text);
// The text without its control characters.
QString ControlCharsRemove(const QString &text);
