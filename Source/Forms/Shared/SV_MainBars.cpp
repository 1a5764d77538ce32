/*
 * Converts bar item lists to and from their stored text form, keeps the main menu's ordered
 * sub-menus with their item links, and reads and writes a whole bar layout in one settings
 * section. BarItemLinksText joins what BarItemLinksParse splits, trims and filters, so valid names
 * round-trip through BarLayoutWrite and BarLayoutRead. TSV_MenuLayout finds sub-menus by a linear
 * scan and raises on duplicate sub-menus or missing anchors. Callers must therefore add a sub-menu
 * before its items.
 */
#include "Source/Forms/Shared/SV_MainBars.h"

#include "Platform/Registry/Registry.h"
#include "Source/Base/SV_SettingsKeys.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// An item name can hold neither mark, since ItemNameValid allows only letters, digits and
// underscores, so joined text never has an ambiguous entry.
const QLatin1Char GroupMark('|');
const QLatin1Char Separator(',');

bool ItemNameValid(const QString &name)
{
    // Static, so the pattern is compiled once. "bbExit" and "_x1" pass; "2x", "bb Exit" and an
    // empty name fail.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return pattern.match(name).hasMatch();
}

} // namespace

QString BarItemLinksText(const TSV_BarItemLinks &links)
{
    QStringList entries;
    for (const TSV_BarItemLink &link : links)
        entries.append(link.beginGroup ? GroupMark + link.item : link.item);
    return entries.join(Separator);
}

TSV_BarItemLinks BarItemLinksParse(const QString &text)
{
    TSV_BarItemLinks links;
    // SkipEmptyParts drops the empty pieces of ",," or of an empty text. Example: " bbA ,|bbB,|"
    // gives bbA, then bbB beginning a group; the lone "|" is empty once its mark is removed and
    // fails the name check.
    for (QString entry : text.split(Separator, Qt::SkipEmptyParts)) {
        entry = entry.trimmed();
        const bool beginGroup = entry.startsWith(GroupMark);
        // Only one leading mark is removed, so "||bbA" leaves "|bbA", which fails the name check
        // and is skipped.
        if (beginGroup)
            entry.remove(0, 1);
        if (ItemNameValid(entry))
            links.append({entry, beginGroup});
    }
    return links;
}

// Returns the first match, or -1 when no sub-menu has that name.
qsizetype TSV_MenuLayout::MenuIndex(const QString &subItem) const
{
    for (qsizetype i = 0; i < m_menus.size(); ++i) {
        if (m_menus.at(i).first == subItem)
            return i;
    }
    return -1;
}

void TSV_MenuLayout::MenuAdd(const QString &subItem, const QString &before)
{
    if (MenuIndex(subItem) >= 0)
        throw Exception(QStringLiteral("The main menu holds %1 already").arg(subItem));
    // The default position is the end; inserting at before's index puts the new sub-menu just
    // ahead of it.
    qsizetype at = m_menus.size();
    if (!before.isEmpty()) {
        at = MenuIndex(before);
        if (at < 0)
            throw Exception(QStringLiteral("The main menu holds no %1").arg(before));
    }
    m_menus.insert(at, {subItem, {}});
}

void TSV_MenuLayout::ItemAdd(const QString &subItem, const QString &item, bool beginGroup, const QString &before)
{
    const qsizetype menu = MenuIndex(subItem);
    if (menu < 0)
        throw Exception(QStringLiteral("The main menu holds no %1").arg(subItem));
    TSV_BarItemLinks &links = m_menus[menu].second;
    qsizetype at = links.size();
    if (!before.isEmpty()) {
        // This yields the index of the first item named before, or links.size() when none matches,
        // which the next check turns into an exception.
        at = std::find_if(links.cbegin(), links.cend(), [&](const TSV_BarItemLink &l) { return l.item == before; })
             - links.cbegin();
        if (at == links.size())
            throw Exception(QStringLiteral("%1 holds no %2").arg(subItem, before));
    }
    links.insert(at, {item, beginGroup});
}

QStringList TSV_MenuLayout::Menus() const
{
    QStringList menus;
    for (const auto &menu : m_menus)
        menus.append(menu.first);
    return menus;
}

const TSV_BarItemLinks &TSV_MenuLayout::Items(const QString &subItem) const
{
    const qsizetype menu = MenuIndex(subItem);
    if (menu < 0)
        throw Exception(QStringLiteral("The main menu holds no %1").arg(subItem));
    // The reference points into m_menus, so a later MenuAdd, ItemAdd or Clear can invalidate it.
    return m_menus.at(menu).second;
}

QList<TSV_StoredBar> BarLayoutRead(TRegistryIniFile &settings, const QString &section, int maxBars, int &barCount)
{
    // A negative stored count is clamped to 0. The caller still gets the full stored count when
    // fewer bars are read. Example: BarCount 5 with maxBars 2 reads bars 0 and 1 and sets barCount
    // to 5.
    barCount = std::max(0, settings.ReadInteger(section, SV_Bounds::BarCount, SV_Bounds::BarCountDefault));
    QList<TSV_StoredBar> bars;
    for (int bar = 0; bar < std::min(barCount, maxBars); ++bar)
        bars.append({settings.ReadString(section, SV_Bounds::BarName(bar), QString()),
                     BarItemLinksParse(settings.ReadString(section, SV_Bounds::BarItems(bar), QString()))});
    return bars;
}

void BarLayoutWrite(TRegistryIniFile &settings, const QString &section, const QList<TSV_StoredBar> &bars)
{
    // The section is erased first so that bars from an earlier, longer layout do not linger beyond
    // the new count.
    settings.EraseSection(section);
    for (int bar = 0; bar < bars.size(); ++bar) {
        settings.WriteString(section, SV_Bounds::BarName(bar), bars.at(bar).name);
        settings.WriteString(section, SV_Bounds::BarItems(bar), BarItemLinksText(bars.at(bar).links));
    }
    settings.WriteInteger(section, SV_Bounds::BarCount, int(bars.size()));
}

QString BarCaptionPad(const QString &caption)
{
    // "Exit" becomes "Exit  " and "Exit  " stays as it is; "Exit " gets two more blanks and ends
    // with three.
    static const QString blanks = QStringLiteral("  ");
    return caption.endsWith(blanks) ? caption : caption + blanks;
}
