/*
 * Stores the tree as a map from folded path to section. A folded path joins each key name, encoded
 * and case-folded, with backslashes. Every subkey's folded path starts with its key's folded path
 * plus a backslash, so the subkeys of a key sort as one run that lowerBound finds. Sections are
 * created only by Set, which always adds a value, and RemoveValue erases a section once it is
 * empty.
 */
#include "Platform/Registry/RegistryTree.h"

#include "Platform/Registry/RegistryName.h"

namespace {

// Encoded names hold no "\", so the folded path of a key starts with its parent's and a "\".
QString Folded(const QStringList &path, qsizetype depth)
{
    QString result;
    for (qsizetype i = 0; i < depth; ++i) {
        if (i > 0)
            result += u'\\';
        result += RegistryNameEncode(path.at(i)).toCaseFolded();
    }
    return result;
}

QString Folded(const QStringList &path)
{
    return Folded(path, path.size());
}

// The folded paths of a key's subkeys start with this; they sort together.
QString SubkeyPrefix(const QString &folded)
{
    return folded.isEmpty() ? folded : folded + u'\\';
}

} // namespace

bool TRegistryTree::KeyExists(const QStringList &path) const
{
    // Example: with only "cams\front" stored, ["Cams"] folds to "cams". That has no section of its
    // own, but lowerBound("cams\") lands on "cams\front", so the key exists. For the root the
    // prefix is empty, so the root exists whenever any section does.
    const QString folded = Folded(path);
    const QString prefix = SubkeyPrefix(folded);
    const auto below = m_sections.lowerBound(prefix);
    return m_sections.contains(folded) || (below != m_sections.cend() && below.key().startsWith(prefix));
}

QStringList TRegistryTree::KeyNames(const QStringList &path) const
{
    const QString prefix = SubkeyPrefix(Folded(path));
    QStringList names;
    QStringList folded;
    for (auto it = m_sections.lowerBound(prefix); it != m_sections.cend() && it.key().startsWith(prefix); ++it) {
        // Skips the root's own section, whose path has no name at this depth. Deeper sections give
        // the same child name more than once, so names are deduplicated by their folded form.
        if (it->path.size() <= path.size())
            continue;
        const QString name = it->path.at(path.size());
        if (!folded.contains(name.toCaseFolded())) {
            names += name;
            folded += name.toCaseFolded();
        }
    }
    return names;
}

QStringList TRegistryTree::ValueNames(const QStringList &path) const
{
    QStringList names;
    const auto it = m_sections.constFind(Folded(path));
    if (it != m_sections.cend()) {
        for (const TRegistryValue &value : it->values)
            names += value.name;
    }
    return names;
}

const QVariant *TRegistryTree::Value(const QStringList &path, const QString &name) const
{
    const auto section = m_sections.constFind(Folded(path));
    if (section == m_sections.cend())
        return nullptr;
    // The pointer refers to storage inside the map, so a later Set or removal can invalidate it.
    const auto value = section->values.constFind(name.toCaseFolded());
    return value == section->values.cend() ? nullptr : &value->value;
}

QString TRegistryTree::StoredKeyName(const QStringList &path, qsizetype depth) const
{
    // Reuses the spelling of a stored key at this depth, taken from its own section or from the
    // first section below it. Example: with "Cams\Front" stored, Set(["cams","Back"]) finds
    // "cams\front" and stores ["Cams","Back"].
    const QString folded = Folded(path, depth + 1);
    const auto exact = m_sections.constFind(folded);
    if (exact != m_sections.cend())
        return exact->path.at(depth);
    const QString prefix = folded + u'\\';
    const auto below = m_sections.lowerBound(prefix);
    return below != m_sections.cend() && below.key().startsWith(prefix) ? below->path.at(depth) : path.at(depth);
}

void TRegistryTree::Set(const QStringList &path, const QString &name, const QVariant &value)
{
    const QString folded = Folded(path);
    auto section = m_sections.find(folded);
    if (section == m_sections.end()) {
        QStringList stored;
        for (qsizetype depth = 0; depth < path.size(); ++depth)
            stored += StoredKeyName(path, depth);
        section = m_sections.insert(folded, TRegistrySection{stored, {}});
    }
    // The value keeps the spelling of its first name; a later Set replaces only the value.
    const QString key = name.toCaseFolded();
    const auto existing = section->values.find(key);
    if (existing == section->values.end())
        section->values.insert(key, TRegistryValue{name, value});
    else
        existing->value = value;
}

bool TRegistryTree::RemoveValue(const QStringList &path, const QString &name)
{
    const auto section = m_sections.find(Folded(path));
    if (section == m_sections.end() || section->values.remove(name.toCaseFolded()) == 0)
        return false;
    // Dropping the emptied section keeps the rule that sections exist only while they hold values.
    if (section->values.isEmpty())
        m_sections.erase(section);
    return true;
}

bool TRegistryTree::RemoveKey(const QStringList &path)
{
    const QString folded = Folded(path);
    const QString prefix = SubkeyPrefix(folded);
    // The key's own section is removed, then each section in its subkey run; for the root both
    // prefixes are empty, so everything goes.
    bool removed = m_sections.remove(folded) > 0;
    for (auto it = m_sections.lowerBound(prefix); it != m_sections.end() && it.key().startsWith(prefix);) {
        it = m_sections.erase(it);
        removed = true;
    }
    return removed;
}
