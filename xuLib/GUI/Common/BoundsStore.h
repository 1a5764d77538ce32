#pragma once

// Size, place and window state of forms and chosen controls, kept between runs. A form registers a
// named group (itself and some of its controls, each with the items to keep); the store keeps one
// text per group and loads and saves all texts as the string values of one settings section.
//
// The text of a group: for each control "#" path "#", then "item:value|" for each item in
// ascending order; the whole text ends with "#". Example: "#frmMain#0:600|1:120|2:80|3:800|5:0|#".

#include "Platform/Runtime/Exception.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QRect>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>

class QMetaObject;
class QWidget;
class TRegistryIniFile;
class TNamedStringList;

KIVO_DECLARE_EXCEPTION(EBoundsStore, Exception);

enum TBoundsSetItem : int {
    bsiHeight = 0,
    bsiLeft = 1,
    bsiTop = 2,
    bsiWidth = 3,
    bsiColumns = 4,
    bsiWindowState = 5,
    bsiPosition = 6,
    bsiVisibility = 7,
};

// A set of bound items.
class TBoundsSetItems
{
public:
    TBoundsSetItems() = default;
    TBoundsSetItems(std::initializer_list<TBoundsSetItem> items);
    bool contains(int item) const { return item >= 0 && item < 32 && (m_bits & (1u << item)) != 0; }
    void insert(TBoundsSetItem item) { m_bits |= 1u << item; }
    bool isEmpty() const { return m_bits == 0; }
    // The items in ascending order.
    QList<int> items() const;
    bool operator==(const TBoundsSetItems &other) const { return m_bits == other.m_bits; }

private:
    quint32 m_bits = 0;
};

// "Height", "Left", "Top", "Width", "Columns", "WindowState", "Position", "Visibility"; raises
// EBoundsStore "BoundsSetItem is not registered" for any other number.
QString BoundsSetItemName(int item);

// The alignment a control follows inside its parent, read from its property "Align" (none when
// the control has no such property).
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
QString AlignName(TAlign align);

// Reads and writes items of controls of a class and its descendants.
using TBoundsItemGet = std::function<QString(QWidget *control, TBoundsSetItem item)>;
using TBoundsItemSet = std::function<void(QWidget *control, TBoundsSetItem item, const QString &value)>;
// Adds a handler; the latest registered one for the most derived class wins. Raises EBoundsStore
// for a class that has a handler already.
void BoundsItemHandlerRegister(const QMetaObject *controlClass, TBoundsSetItems items, TBoundsItemGet get,
                               TBoundsItemSet set);

// One control of a group and the items kept for it.
struct TBoundsControlItem
{
    QWidget *control = nullptr;
    TBoundsSetItems items;
};
using TBoundsControlItems = QList<TBoundsControlItem>;

void BoundsControlItemMake(QWidget *control, TBoundsSetItems items, TBoundsControlItem &entry);

// The entries of a group's text, parsed by path: ("path", [(item, value)]).
struct TBoundsTextEntry
{
    QString path;
    QList<QPair<int, QString>> items;
};
QList<TBoundsTextEntry> BoundsTextParse(const QString &text);

// The window state (0 normal, 1 minimised, 2 maximised) the form's bounds keep in place of its own:
// for a form whose own state is not the one it shows in again, as a window hidden into a tray,
// which the window system still holds minimised. A negative state: its own again.
void BoundsKeptWindowStateSet(QWidget *form, int state);

// The bounds moved (and shrunk when needed) onto the first of the screens unless at least a
// 50 × 50 pixel part (or the whole, when smaller) already lies on one of them.
QRect BoundsKeepOnScreen(const QRect &bounds, const QList<QRect> &screens);

class TBoundsStore
{
public:
    TBoundsStore();
    ~TBoundsStore();
    TBoundsStore(const TBoundsStore &) = delete;
    TBoundsStore &operator=(const TBoundsStore &) = delete;

    // Registers or replaces the group's definition.
    void BoundsGroupAdd(const QString &groupName, QWidget *form, const TBoundsControlItems &entries);
    // Applies the stored items of the group's controls; false (and nothing changed) without a
    // definition or a stored text.
    bool BoundsRestore(const QString &groupName, QWidget *form);
    bool BoundsGroupAddAndRestore(const QString &groupName, QWidget *form, const TBoundsControlItems &entries);
    // Captures the current items into the group's text; a maximised form keeps the size and place
    // stored before.
    void BoundsSave(const QString &groupName, QWidget *form);

    // Replaces all texts by the section's values.
    void LoadFromSettings(TRegistryIniFile &settings, const QString &section);
    // Writes every text, in name order, as a string value of the section.
    void SaveToSettings(TRegistryIniFile &settings, const QString &section);

    // The group's text; empty when none is held.
    QString ValueGet(const QString &groupName) const;

private:
    struct TDefinitionEntry
    {
        QString path;
        TBoundsSetItems items;
    };

    std::unique_ptr<TNamedStringList> m_values;
    QMap<QString, QList<TDefinitionEntry>> m_definitions;
};

// The process-wide store, created on first use once the "BoundsStore" initialization item has run.
TBoundsStore &GlobalBoundsStore();

// Registers the store's initialization item (group "BoundsStore") and its finalization item,
// which frees the global store. Each GUI program's main calls it before running the items.
void BoundsStoreRegister();
