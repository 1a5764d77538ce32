/*
 * Provides helpers for lists: an in-place quicksort of pointer lists through a caller's compare
 * routine, removal of matching strings, copying a range of strings forwards or backwards, and
 * joining strings with a delimiter.
 */
#include "xuLib/Common/ClassesExt.h"

#include "Platform/Runtime/Exception.h"
#include "xuLib/Common/StringExt.h"

#include <utility>

namespace {

void quickSort(QList<void *> &items, qsizetype left, qsizetype right, TAOPCompare compare, void *userData)
{
    qsizetype i;
    do {
        i = left;
        qsizetype j = right;
        // The pivot value is copied out rather than indexed, so swaps that move its slot do not
        // change what is compared against.
        void *pivot = items[(left + right) / 2];
        do {
            while (compare(items[i], pivot, userData) < 0)
                ++i;
            while (compare(items[j], pivot, userData) > 0)
                --j;
            if (i <= j) {
                std::swap(items[i], items[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        // Only the left part is sorted by recursion; the right part becomes the next pass of the
        // outer loop.
        if (left < j)
            quickSort(items, left, j, compare, userData);
        left = i;
    } while (i < right);
}

} // namespace

void AOP_Sort2(QList<void *> &items, TAOPCompare compare, int start, int count, void *userData)
{
    if (!compare)
        throw Exception(QStringLiteral("AOP_Sort2(): ACompareFunc is not assigned"));
    int n = count;
    if (!RangeFromCountCheck(QStringLiteral("AOP_Sort2()"), int(items.size()), start, n) || n < 2)
        return;
    quickSort(items, start, start + n - 1, compare, userData);
}

bool StringsRemoveAll(QStringList &strings, const QString &text, bool firstOnly)
{
    const qsizetype before = strings.size();
    // The search resumes at the removed index, where the next string has moved. For a, x, x, b and
    // the text x, both x are removed and the result is true.
    for (qsizetype index = strings.indexOf(text); index >= 0; index = strings.indexOf(text, index)) {
        strings.removeAt(index);
        if (firstOnly)
            break;
    }
    return strings.size() != before;
}

QStringList StringsToAOS(const QStringList &strings, int start, int count, bool reverse)
{
    int n = count;
    QStringList result;
    if (!RangeFromCountCheck(QStringLiteral("StringsToAOS()"), int(strings.size()), start, n))
        return result;
    result.reserve(n);
    for (qsizetype k = 0; k < n; ++k)
        result.append(reverse ? strings.at(strings.size() - 1 - start - k) : strings.at(start + k));
    return result;
}

QString StringsToSectionString(const QStringList &strings, const QString &delimiter)
{
    return strings.join(delimiter);
}
