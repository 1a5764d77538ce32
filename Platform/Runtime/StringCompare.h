#pragma once

#include <QString>

// The run time's two name comparisons. Both return -1, 0 or 1 and compare code unit by code unit,
// a string that is a prefix of another coming first.

// Ordinal comparison.
inline int CompareStr(const QString &a, const QString &b)
{
    const int result = QString::compare(a, b, Qt::CaseSensitive);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// Folds only the letters a to z onto A to Z; everything else compares by its code, so "_" sorts
// after the letters and digits before them.
inline int CompareText(const QString &a, const QString &b)
{
    const auto fold = [](char16_t c) -> char16_t { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
    const qsizetype length = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t ca = fold(a.at(i).unicode());
        const char16_t cb = fold(b.at(i).unicode());
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}
