#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Compares an item with the pivot: -1 when it sorts before, 0 when equal, 1 when after.
using TAOPCompare = int (*)(void *item, void *pivot, void *userData);

// Sorts items[start, start + count) in place (count -1: to the end) by quicksort on the middle
// element; not stable, so equal items end in the order this exact algorithm leaves them.
void AOP_Sort2(QList<void *> &items, TAOPCompare compare, int start = 0, int count = -1, void *userData = nullptr);

// Deletes every occurrence of the text (or the first only); returns whether any was deleted.
bool StringsRemoveAll(QStringList &strings, const QString &text, bool firstOnly = false);
// Count strings from start (count -1: all from start on); reversed, start counts from the last
// string and the strings are taken backwards.
QStringList StringsToAOS(const QStringList &strings, int start = 0, int count = -1, bool reverse = false);
QString StringsToSectionString(const QStringList &strings, const QString &delimiter);
