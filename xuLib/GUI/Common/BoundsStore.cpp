/*
 * Saves and restores, per named group, the size, place and window state of a form and its child
 * controls as text. BoundsGroupAdd records which controls (by dotted object-name path) and which
 * items a group covers. BoundsSave asks each control's handler for its values and writes
 * "#path#item:value|...#" text into the named list; BoundsRestore parses that text back and passes
 * each value to the handler's setter. Handlers are registered per widget class, and the most
 * derived registered class wins. The "BoundsStore" initialization item registers the QWidget
 * handler and enables the single global store, which GlobalBoundsStore creates on first use and
 * finalization frees.
 */
#include "xuLib/GUI/Common/BoundsStore.h"

#include "Platform/Registry/Registry.h"
#include "xuLib/Common/CallStack.h"
#include "xuLib/Common/InitializationsExt.h"
#include "xuLib/Common/NamedList.h"
#include "xuLib/Common/SysUtilsExt.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QVariant>
#include <QWidget>

#include <map>

namespace {

// Indexed by item number. BoundsSetItemName refuses any number outside this table, so only items
// named here can be stored.
const char *const ItemNames[] = {"Height", "Left", "Top", "Width", "Columns", "WindowState", "Position", "Visibility"};
constexpr int ItemCount = int(std::size(ItemNames));

// The number of pixels of a form, in each direction, that must lie on one screen for its stored
// place to be kept.
constexpr int OnScreenPart = 50;

struct THandler
{
    // The class whose instances, descendants included, this handler serves.
    const QMetaObject *controlClass;
    // HandlerFind skips a handler that lacks the requested item and goes on to an ancestor's
    // handler.
    TBoundsSetItems items;
    TBoundsItemGet get;
    TBoundsItemSet set;
};

// Handlers keyed by class path ("|QWidget|...|Class|"), so a descendant sorts after its ancestors.
std::map<QString, THandler> &Handlers()
{
    // Constructed on first use, so the map exists whenever a registration runs.
    static std::map<QString, THandler> handlers;
    return handlers;
}

// Example: class B derived from A derived from QWidget gives "|QWidget|A|B|". QObject is left out.
// An ancestor's path is a prefix of its descendant's, so it sorts first.
QString ClassPath(const QMetaObject *controlClass)
{
    QStringList names;
    for (const QMetaObject *meta = controlClass; meta && meta != &QObject::staticMetaObject;
         meta = meta->superClass())
        names.prepend(QString::fromLatin1(meta->className()));
    return QLatin1Char('|') + names.join(QLatin1Char('|')) + QLatin1Char('|');
}

const THandler &HandlerFind(QWidget *control, TBoundsSetItem item)
{
    const std::map<QString, THandler> &handlers = Handlers();
    // Walking the map in reverse visits descendants before their ancestors, so the most derived
    // registered class that has the item wins. If none matches, EBoundsStore is raised.
    for (auto it = handlers.rbegin(); it != handlers.rend(); ++it)
        if (it->second.items.contains(item) && control->metaObject()->inherits(it->second.controlClass))
            return it->second;
    throw EBoundsStore(QStringLiteral("Not Registered: Control: %1, ABoundsSetItem: %2")
                           .arg(QString::fromLatin1(control->metaObject()->className()))
                           .arg(int(item)));
}

// Where BoundsKeptWindowStateSet leaves a form's kept state.
const char KeptWindowStateProperty[] = "BoundsKeptWindowState";

// A kept state set by BoundsKeptWindowStateSet overrides the live one. Otherwise minimised gives 1
// and maximised gives 2, with minimised checked first; anything else gives 0.
int WindowStateNumber(const QWidget *form)
{
    const QVariant kept = form->property(KeptWindowStateProperty);
    if (kept.isValid())
        return kept.toInt();
    const Qt::WindowStates state = form->windowState();
    if (state & Qt::WindowMinimized)
        return 1;
    if (state & Qt::WindowMaximized)
        return 2;
    return 0;
}

// Height, Left, Top or Width of the size and place a form returns to when it is no longer maximised.
int NormalBoundsItem(const QWidget *control, TBoundsSetItem item)
{
    // For a child control, or a window whose normal geometry is not valid, the current geometry is
    // used.
    const QRect normal = control->isWindow() && control->normalGeometry().isValid() ? control->normalGeometry()
                                                                                    : control->geometry();
    switch (item) {
    case bsiHeight: return normal.height();
    case bsiLeft: return normal.left();
    case bsiTop: return normal.top();
    case bsiWidth: return normal.width();
    default: throw ENotHandledCaseExpression(item);
    }
}

QString ControlItemGet(QWidget *control, TBoundsSetItem item)
{
    const bool form = control->isWindow();
    // WindowState is read even from a maximised form, before the "~" answer below.
    if (item == bsiWindowState) {
        if (!form)
            throw EBoundsStore(QStringLiteral("BoundsStore - WindowState is kept for forms only, control: %1")
                                   .arg(QString::fromLatin1(control->metaObject()->className())));
        return QString::number(WindowStateNumber(control));
    }
    // "~" marks a size or place that must not be taken from a maximised form. BoundsSave replaces
    // it with the earlier stored value or with the normal bounds.
    if (form && (control->windowState() & Qt::WindowMaximized))
        return QStringLiteral("~");
    // Forms too are measured by their client area, as their normal geometry is.
    const QRect bounds = control->geometry();
    switch (item) {
    case bsiHeight: return QString::number(bounds.height());
    case bsiLeft: return QString::number(bounds.left());
    case bsiTop: return QString::number(bounds.top());
    case bsiWidth: return QString::number(bounds.width());
    default: throw ENotHandledCaseExpression(item);
    }
}

void ControlItemSet(QWidget *control, TBoundsSetItem item, const QString &value)
{
    // A value that is not a whole number, such as "~" or empty text, leaves the control untouched.
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok)
        return;
    // Each item changes one side of the current geometry. Left and Top move the rectangle and keep
    // its size; Height and Width resize it and keep its top-left corner.
    QRect bounds = control->geometry();
    switch (item) {
    case bsiHeight: bounds.setHeight(number); control->setGeometry(bounds); break;
    case bsiLeft: bounds.moveLeft(number); control->setGeometry(bounds); break;
    case bsiTop: bounds.moveTop(number); control->setGeometry(bounds); break;
    case bsiWidth: bounds.setWidth(number); control->setGeometry(bounds); break;
    case bsiWindowState:
        if (control->isWindow()) {
            // Only the minimised and maximised flags are replaced; other flags, such as full
            // screen, are kept. Any number other than 1 or 2 gives the normal state. On a control
            // that is not a window, the item is ignored.
            const Qt::WindowStates kept = control->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
            control->setWindowState(number == 1   ? kept | Qt::WindowMinimized
                                    : number == 2 ? kept | Qt::WindowMaximized
                                                  : kept);
        }
        break;
    default: throw ENotHandledCaseExpression(item);
    }
}

TAlign ControlAlign(const QWidget *control)
{
    bool ok = false;
    // A missing Align property, or one outside alNone..alCustom, counts as alNone.
    const int align = control->property("Align").toInt(&ok);
    return ok && align >= alNone && align <= alCustom ? TAlign(align) : alNone;
}

// Items that an alignment sets by itself. alClient covers all four, alTop and alBottom cover
// Width, Left and Top, alLeft and alRight cover Height, Left and Top, and alNone and alCustom
// cover none.
bool ItemFollowsAlign(TBoundsSetItem item, TAlign align)
{
    switch (item) {
    case bsiHeight: return align == alLeft || align == alRight || align == alClient;
    case bsiLeft:
    case bsiTop: return align != alNone && align != alCustom;
    case bsiWidth: return align == alTop || align == alBottom || align == alClient;
    default: return false;
    }
}

// "#", "." and "|" separate entries, path names and items in the stored text, so a name containing
// one of them could not be parsed back.
bool NameUsable(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('#')) && !name.contains(QLatin1Char('.'))
           && !name.contains(QLatin1Char('|'));
}

QString ControlPath(const QString &groupName, QWidget *form, QWidget *control)
{
    // The form itself is stored under its class name when the group name contains that name,
    // otherwise under its object name. ControlFind accepts either.
    if (control == form) {
        const QString className = QString::fromLatin1(form->metaObject()->className());
        return groupName.contains(className) ? className : form->objectName();
    }
    QStringList names;
    // Unnamed intermediate parents are skipped. The control's own name is kept even when empty,
    // and NameUsable then rejects it.
    for (const QObject *object = control; object && object != form; object = object->parent())
        if (object == control || !object->objectName().isEmpty())
            names.prepend(object->objectName());
    for (const QString &name : std::as_const(names))
        if (!NameUsable(name))
            throw EBoundsStore(QStringLiteral("BoundsStore - cannot store bounds of control \"%1\": %2")
                                   .arg(names.join(QLatin1Char('.')),
                                        QString::fromLatin1(control->metaObject()->className())));
    return names.join(QLatin1Char('.'));
}

QWidget *ControlFind(QWidget *form, const QString &path)
{
    // findChild searches recursively, so each name is found anywhere below the previous control.
    // This matches paths that skipped unnamed parents.
    if (path == form->objectName() || path == QString::fromLatin1(form->metaObject()->className()))
        return form;
    QWidget *control = form;
    for (const QString &name : path.split(QLatin1Char('.'))) {
        control = control->findChild<QWidget *>(name);
        if (!control)
            return nullptr;
    }
    return control;
}

const TBoundsTextEntry *EntryFind(const QList<TBoundsTextEntry> &entries, const QString &path)
{
    for (const TBoundsTextEntry &entry : entries)
        if (entry.path == path)
            return &entry;
    return nullptr;
}

// Gives null for a missing entry or a missing item.
const QString *ItemFind(const TBoundsTextEntry *entry, int item)
{
    if (!entry)
        return nullptr;
    for (const auto &[number, value] : entry->items)
        if (number == item)
            return &value;
    return nullptr;
}

QList<QRect> ScreenGeometries()
{
    QList<QRect> screens;
    // The primary screen comes first because BoundsKeepOnScreen moves an off-screen form onto the
    // first screen in the list.
    if (QScreen *primary = QGuiApplication::primaryScreen())
        screens.append(primary->availableGeometry());
    for (QScreen *screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            screens.append(screen->availableGeometry());
    return screens;
}

void FormKeepOnScreen(QWidget *form)
{
    const QRect bounds = form->geometry();
    const QRect kept = BoundsKeepOnScreen(bounds, ScreenGeometries());
    if (kept != bounds)
        form->setGeometry(kept);
}

// NotInitialized until the initialization item runs, and Freed after finalization.
// GlobalBoundsStore refuses both states.
enum class TGlobalState { NotInitialized, Initialized, Freed };
TGlobalState g_globalState = TGlobalState::NotInitialized;
std::unique_ptr<TBoundsStore> g_globalStore;

QString OpenFormsText()
{
    QString text;
    // Lists the open top-level windows and dialogs for the error raised when the store is accessed
    // after it was freed.
    for (const QWidget *widget : QApplication::topLevelWidgets())
        if (widget->windowType() == Qt::Window || widget->windowType() == Qt::Dialog)
            text += widget->objectName() + QStringLiteral(": ") + QString::fromLatin1(widget->metaObject()->className())
                    + QLatin1Char(' ') + widget->windowTitle() + QStringLiteral("\r\n");
    return text;
}

void BoundsStoreInitialize()
{
    // Serves every widget for the four bounds items and WindowState. Classes registered later with
    // deeper paths take precedence over it.
    BoundsItemHandlerRegister(&QWidget::staticMetaObject, {bsiHeight, bsiLeft, bsiTop, bsiWidth, bsiWindowState},
                              ControlItemGet, ControlItemSet);
    g_globalState = TGlobalState::Initialized;
}

void BoundsStoreFinalize()
{
    // The store is freed before the handlers it looks up are cleared.
    g_globalStore.reset();
    Handlers().clear();
    g_globalState = TGlobalState::Freed;
}

} // namespace

void BoundsKeptWindowStateSet(QWidget *form, int state)
{
    // A negative state removes the property, so WindowStateNumber reads the live state again.
    form->setProperty(KeptWindowStateProperty, state < 0 ? QVariant() : QVariant(state));
}

TBoundsSetItems::TBoundsSetItems(std::initializer_list<TBoundsSetItem> items)
{
    for (TBoundsSetItem item : items)
        insert(item);
}

// Reports only item numbers 0 to 31, in ascending order. BoundsRestore relies on this order to
// place a form before setting its window state.
QList<int> TBoundsSetItems::items() const
{
    QList<int> result;
    for (int item = 0; item < 32; ++item)
        if (contains(item))
            result.append(item);
    return result;
}

QString BoundsSetItemName(int item)
{
    if (item < 0 || item >= ItemCount)
        throw EBoundsStore(QStringLiteral("BoundsSetItem is not registered"));
    return QString::fromLatin1(ItemNames[item]);
}

QString AlignName(TAlign align)
{
    static const char *const names[] = {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"};
    if (align < alNone || align > alCustom)
        throw ENotHandledCaseExpression(align);
    return QString::fromLatin1(names[align]);
}

void BoundsItemHandlerRegister(const QMetaObject *controlClass, TBoundsSetItems items, TBoundsItemGet get,
                               TBoundsItemSet set)
{
    const QString key = ClassPath(controlClass);
    // A second registration for the same class raises EBoundsStore, and the first handler stays in
    // the map.
    if (!Handlers().emplace(key, THandler{controlClass, items, std::move(get), std::move(set)}).second)
        throw EBoundsStore(QStringLiteral("BoundsStore - a handler for %1 is registered already").arg(key));
}

void BoundsControlItemMake(QWidget *control, TBoundsSetItems items, TBoundsControlItem &entry)
{
    entry.control = control;
    entry.items = items;
}

// Example: "#Form#0:300|1:~|#" splits into "", "Form", "0:300|1:~|", "". That gives one entry for
// Form, with item 0 set to "300" and item 1 set to "~".
QList<TBoundsTextEntry> BoundsTextParse(const QString &text)
{
    QList<TBoundsTextEntry> entries;
    const QStringList parts = text.split(QLatin1Char('#'));
    // "", path, items, path, items, ..., ""
    for (qsizetype i = 1; i + 1 < parts.size(); i += 2) {
        TBoundsTextEntry entry;
        entry.path = parts[i];
        for (const QString &item : parts[i + 1].split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
            const qsizetype colon = item.indexOf(QLatin1Char(':'));
            bool ok = false;
            // Items with no number before the first colon are dropped. The value keeps any further
            // colons.
            const int number = colon > 0 ? item.left(colon).toInt(&ok) : 0;
            if (ok)
                entry.items.append({number, item.mid(colon + 1)});
        }
        entries.append(entry);
    }
    return entries;
}

QRect BoundsKeepOnScreen(const QRect &bounds, const QList<QRect> &screens)
{
    // With no screens known, the bounds are kept as they are.
    if (screens.isEmpty())
        return bounds;
    for (const QRect &screen : screens) {
        const QRect part = screen.intersected(bounds);
        // One screen must cover at least 50 pixels, or the whole form if it is smaller, in both
        // directions. For example, a 30-pixel-high form needs all 30 of its rows on a single
        // screen.
        if (part.width() >= std::min(bounds.width(), OnScreenPart)
            && part.height() >= std::min(bounds.height(), OnScreenPart) && !part.isEmpty())
            return bounds;
    }
    const QRect &screen = screens.first();
    // Otherwise the form is shrunk to fit the first screen and its corner is clamped so that it
    // lies wholly inside. For example, an 800x600 form at left -2000 on a screen starting at 0 and
    // 1920 wide moves to left clamp(-2000, 0, 1120) = 0.
    const int width = std::min(bounds.width(), screen.width());
    const int height = std::min(bounds.height(), screen.height());
    const int left = std::clamp(bounds.left(), screen.left(), screen.left() + screen.width() - width);
    const int top = std::clamp(bounds.top(), screen.top(), screen.top() + screen.height() - height);
    return QRect(left, top, width, height);
}

// m_values holds the stored text and m_definitions the added groups, both keyed by group name.
TBoundsStore::TBoundsStore() : m_values(std::make_unique<TNamedStringList>(false)) {}

TBoundsStore::~TBoundsStore() = default;

void TBoundsStore::BoundsGroupAdd(const QString &groupName, QWidget *form, const TBoundsControlItems &entries)
{
    QList<TDefinitionEntry> definition;
    QList<const QWidget *> controls;
    for (const TBoundsControlItem &entry : entries) {
        // Each control may appear only once per group.
        if (controls.contains(entry.control))
            InternalErrorRaise(QStringLiteral("TBoundsStore.BoundsGroupAdd, %1 appeared twice")
                                   .arg(entry.control->objectName()));
        controls.append(entry.control);
        const QString path = ControlPath(groupName, form, entry.control);
        // Aligned child controls may not store items that their alignment sets. Forms and other
        // windows are exempt.
        if (entry.control != form && !entry.control->isWindow()) {
            const TAlign align = ControlAlign(entry.control);
            for (int item : entry.items.items())
                if (ItemFollowsAlign(TBoundsSetItem(item), align))
                    throw EBoundsStore(QStringLiteral("BoundsStore - cannot store ") + BoundsSetItemName(item)
                                       + QStringLiteral(" of control with align ") + AlignName(align)
                                       + QStringLiteral(", control: ") + path + QStringLiteral(": ")
                                       + QString::fromLatin1(entry.control->metaObject()->className()));
        }
        // Called only for its check: an item without a name raises EBoundsStore before the group
        // is recorded.
        for (int item : entry.items.items())
            BoundsSetItemName(item);
        definition.append({path, entry.items});
    }
    m_definitions.insert(groupName, definition);
}

bool TBoundsStore::BoundsRestore(const QString &groupName, QWidget *form)
{
    const auto definition = m_definitions.constFind(groupName);
    QString value;
    // False means nothing was restored: either the group was not added or it has no stored text.
    if (definition == m_definitions.constEnd() || !m_values->ValueTryGet(groupName, value) || value.isEmpty())
        return false;
    const QList<TBoundsTextEntry> stored = BoundsTextParse(value);
    for (const TDefinitionEntry &entry : *definition) {
        QWidget *control = ControlFind(form, entry.path);
        const TBoundsTextEntry *text = EntryFind(stored, entry.path);
        // Controls that no longer exist, and paths missing from the stored text, are skipped.
        if (!control || !text)
            continue;
        // A form's place is checked before its window state is set.
        bool placeChecked = !control->isWindow();
        for (int item : entry.items.items()) {
            const TBoundsSetItem setItem = TBoundsSetItem(item);
            const THandler &handler = HandlerFind(control, setItem);
            // Before the first item past Width, such as WindowState, the form is brought on screen
            // while it is still in the normal state. If no such item comes, the check is done
            // after all items.
            if (item > bsiWidth && !placeChecked) {
                FormKeepOnScreen(control);
                placeChecked = true;
            }
            const QString *itemValue = ItemFind(text, item);
            // Empty values are skipped, and ControlItemSet ignores non-numeric ones.
            if (itemValue && !itemValue->isEmpty())
                handler.set(control, setItem, *itemValue);
        }
        if (!placeChecked)
            FormKeepOnScreen(control);
    }
    return true;
}

bool TBoundsStore::BoundsGroupAddAndRestore(const QString &groupName, QWidget *form,
                                            const TBoundsControlItems &entries)
{
    BoundsGroupAdd(groupName, form, entries);
    return BoundsRestore(groupName, form);
}

void TBoundsStore::BoundsSave(const QString &groupName, QWidget *form)
{
    const auto definition = m_definitions.constFind(groupName);
    if (definition == m_definitions.constEnd())
        return;
    // The previous text supplies the values that are kept for a maximised form.
    const QList<TBoundsTextEntry> before = BoundsTextParse(ValueGet(groupName));
    QString text;
    bool found = false;
    for (const TDefinitionEntry &entry : *definition) {
        QWidget *control = ControlFind(form, entry.path);
        // If no defined control is found, nothing is written and the earlier text stays.
        if (!control || entry.items.isEmpty())
            continue;
        found = true;
        const TBoundsTextEntry *stored = EntryFind(before, entry.path);
        text += QLatin1Char('#') + entry.path + QLatin1Char('#');
        for (int item : entry.items.items()) {
            const TBoundsSetItem setItem = TBoundsSetItem(item);
            QString value = HandlerFind(control, setItem).get(control, setItem);
            // For a maximised form, the last stored value is kept. Without one, Height to Width
            // fall back to the normal geometry, while other items keep "~", which restoring
            // ignores.
            if (value == QLatin1String("~")) {
                if (const QString *earlier = ItemFind(stored, item))
                    value = *earlier;
                else if (item <= bsiWidth)
                    value = QString::number(NormalBoundsItem(control, setItem));
            }
            // Each item is written as number:value| after the #path# that opens its entry. The
            // closing # is added once, at the end.
            text += QString::number(item) + QLatin1Char(':') + value + QLatin1Char('|');
        }
    }
    if (found)
        m_values->ValueSet(groupName, text + QLatin1Char('#'));
}

void TBoundsStore::LoadFromSettings(TRegistryIniFile &settings, const QString &section)
{
    QStringList lines;
    settings.ReadSectionValues(section, lines);
    // The stored values are replaced, not merged. Lines without a name before "=" are dropped.
    m_values->Clear();
    for (const QString &line : std::as_const(lines)) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            m_values->ValueSet(line.left(equals), line.mid(equals + 1));
    }
}

void TBoundsStore::SaveToSettings(TRegistryIniFile &settings, const QString &section)
{
    for (int i = 0; i < m_values->Count(); ++i)
        settings.WriteString(section, m_values->NameGet(i), m_values->ValueByIndexGet(i));
}

QString TBoundsStore::ValueGet(const QString &groupName) const
{
    QString value;
    return m_values->ValueTryGet(groupName, value) ? value : QString();
}

TBoundsStore &GlobalBoundsStore()
{
    // The store exists only between the initialization and finalization items. It is created on
    // first access, so initialization alone allocates nothing.
    switch (g_globalState) {
    case TGlobalState::NotInitialized: throw Exception(QStringLiteral("BoundsStore was not Initialized"));
    case TGlobalState::Freed:
        throw Exception(QStringLiteral("Attempt to access to not yet created or already freed GlobalBoundsStore (GBS)")
                        + QStringLiteral("\r\n\r\n") + OpenFormsText() + QStringLiteral("\r\n")
                        + CallStackGet(1).join(QStringLiteral("\r\n")));
    case TGlobalState::Initialized: break;
    }
    if (!g_globalStore)
        g_globalStore = std::make_unique<TBoundsStore>();
    return *g_globalStore;
}

void BoundsStoreRegister()
{
    InitializeItemRegister(BoundsStoreInitialize, QStringLiteral("BoundsStore"));
    FinalizeItemRegister(BoundsStoreFinalize, QStringLiteral("BoundsStore"));
}
