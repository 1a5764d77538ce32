#include "xuLib/Common/ClassesExt.h"

#include "Platform/Runtime/Exception.h"

#include <utility>

namespace {

// The library's range convention: a start and a count, count -1 meaning to the end. Returns
// whether there is anything to do.
bool rangeFromCountCheck(const QString &caller, qsizetype length, qsizetype from, qsizetype &count)
{
    if (count < -1)
        throw Exception(caller + QStringLiteral(": ACount should be either -1 or >= 0"));
    if (!((from >= 0 && from < length) || (from == 0 && length == 0)))
        throw Exception(caller + QStringLiteral(": Invalid AIndex parameter (ALength: %1, AIndex: %2)")
                                     .arg(length)
                                     .arg(from));
    if (count == -1)
        count = length - from;
    else if (from + count > length)
        throw Exception(caller + QStringLiteral(": Result is not within passed range (ALength: %1, AFrom: %2, ACount: %3)")
                                     .arg(length)
                                     .arg(from)
                                     .arg(count));
    return length != 0 && count != 0;
}

void quickSort(QList<void *> &items, qsizetype left, qsizetype right, TAOPCompare compare, void *userData)
{
    qsizetype i;
    do {
        i = left;
        qsizetype j = right;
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
    qsizetype n = count;
    if (!rangeFromCountCheck(QStringLiteral("AOP_Sort2()"), items.size(), start, n) || n < 2)
        return;
    quickSort(items, start, start + n - 1, compare, userData);
}

bool StringsRemoveAll(QStringList &strings, const QString &text, bool firstOnly)
{
    const qsizetype before = strings.size();
    for (qsizetype index = strings.indexOf(text); index >= 0; index = strings.indexOf(text, index)) {
        strings.removeAt(index);
        if (firstOnly)
            break;
    }
    return strings.size() != before;
}

QStringList StringsToAOS(const QStringList &strings, int start, int count, bool reverse)
{
    qsizetype n = count;
    QStringList result;
    if (!rangeFromCountCheck(QStringLiteral("StringsToAOS()"), strings.size(), start, n))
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
