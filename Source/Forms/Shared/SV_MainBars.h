#pragma once

// The main window's bars as data, without widgets: the main menu's sub-menus in order with the
// items of each, the toolbar's items, the stored bar layout under a program's "Bounds\BarManager"
// section, and the caption rule of bar buttons. The main form base (SV_MainCommon) builds its menu
// bar and toolbar from it; the main program's window extends the menus. Main thread. The stored
// layout is the program's own settings; names in it that the form does not know are skipped there.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class TRegistryIniFile;

// One item on a bar or in a sub-menu, with a separator line before it when it begins a group.
struct TSV_BarItemLink
{
    QString item;
    bool beginGroup = false;

    bool operator==(const TSV_BarItemLink &other) const = default;
};
using TSV_BarItemLinks = QList<TSV_BarItemLink>;

// Item names joined by ",", each with "|" before it when it begins a group: "bbStartAll,|bbArchive".
QString BarItemLinksText(const TSV_BarItemLinks &links);
// The links of such a text; entries that are no item names are skipped.
TSV_BarItemLinks BarItemLinksParse(const QString &text);

// The main menu: sub-menus (by item name) in order, each with its item links.
class TSV_MenuLayout
{
public:
    void Clear() { m_menus.clear(); }
    // Adds the sub-menu at the end, or before the sub-menu `before`; raises when it is there already
    // or `before` is not.
    void MenuAdd(const QString &subItem, const QString &before = QString());
    // Adds the item to the sub-menu's end, or before its item `before`; raises for a sub-menu or a
    // `before` that is not there.
    void ItemAdd(const QString &subItem, const QString &item, bool beginGroup = false,
                 const QString &before = QString());
    QStringList Menus() const;
    // Raises for a sub-menu that is not there.
    const TSV_BarItemLinks &Items(const QString &subItem) const;

private:
    qsizetype MenuIndex(const QString &subItem) const;

    QList<QPair<QString, TSV_BarItemLinks>> m_menus;
};

// One bar of a stored layout.
struct TSV_StoredBar
{
    QString name;
    TSV_BarItemLinks links;

    bool operator==(const TSV_StoredBar &other) const = default;
};

// The stored layout of the section: barCount is its "BarCount" (0 when absent, negative or no
// number: nothing stored); only the first maxBars bars are read, the others are ignored.
QList<TSV_StoredBar> BarLayoutRead(TRegistryIniFile &settings, const QString &section, int maxBars, int &barCount);
// Replaces whatever the section held by the bars, with their count as "BarCount".
void BarLayoutWrite(TRegistryIniFile &settings, const QString &section, const QList<TSV_StoredBar> &bars);

// A bar button's caption ends with two blanks: they are appended unless it ends so already.
QString BarCaptionPad(const QString &caption);
