/*
 * Builds the staged tree of a disc image in memory. A folder owns its children in the order they
 * were added; a file holds either a source path with its size at staging time, or a copy of
 * in-memory bytes. Every name is checked by NameIsValid before use. Place is where file entries
 * are made or replaced, and Merge copies another tree through FolderCreate and Place while
 * counting files for progress. Names compare exactly, case included.
 */
#include "Platform/Disc/DiscStorage.h"

#include <QFileInfo>

// A linear search that returns the first child whose name matches exactly.
TDiscNode *TDiscNode::Find(const QString &name) const
{
    for (const auto &child : m_children)
        if (child->m_name == name)
            return child.get();
    return nullptr;
}

bool TDiscNode::NameIsValid(const QString &name)
{
    // Length counts UTF-16 units, so a 65-character name is refused.
    if (name.isEmpty() || name.size() > NameLengthMax || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20)
            return false;
    return true;
}

TDiscNode *TDiscNode::FolderCreate(const QString &name)
{
    if (!NameIsValid(name))
        throw EDiscError(TDiscErrorKind::BadName, QStringLiteral("Bad name on disc: \"%1\"").arg(name));
    // An existing folder is returned as it is, so asking twice for the same folder gives the same
    // node.
    if (TDiscNode *found = Find(name)) {
        if (!found->m_folder)
            throw EDiscError(TDiscErrorKind::NameExists, QStringLiteral("A file is named \"%1\"").arg(name));
        return found;
    }
    auto node = std::make_unique<TDiscNode>();
    node->m_name = name;
    m_children.push_back(std::move(node));
    return m_children.back().get();
}

TDiscNode *TDiscNode::Place(const QString &name, bool overwrite)
{
    if (!NameIsValid(name))
        throw EDiscError(TDiscErrorKind::BadName, QStringLiteral("Bad name on disc: \"%1\"").arg(name));
    for (auto &child : m_children) {
        if (child->m_name != name)
            continue;
        // A folder is never replaced, not even with overwrite.
        if (!overwrite || child->m_folder)
            throw EDiscError(TDiscErrorKind::NameExists, QStringLiteral("\"%1\" is staged already").arg(name));
        // The entry keeps its position but gets a fresh node; the old node and its data are
        // destroyed, so any pointer to it is no longer valid.
        child = std::make_unique<TDiscNode>();
        child->m_name = name;
        child->m_folder = false;
        return child.get();
    }
    auto node = std::make_unique<TDiscNode>();
    node->m_name = name;
    node->m_folder = false;
    m_children.push_back(std::move(node));
    return m_children.back().get();
}

TDiscNode *TDiscNode::FileAdd(const QString &name, const QString &sourcePath, bool overwrite)
{
    const QFileInfo info(sourcePath);
    // The source is checked before placing, so a missing file leaves the tree unchanged. Its size
    // is taken now, and later changes to the file are not seen.
    if (!info.isFile())
        throw EDiscError(TDiscErrorKind::WriteFailed, QStringLiteral("File not found: %1").arg(sourcePath));
    TDiscNode *node = Place(name, overwrite);
    node->m_sourcePath = info.absoluteFilePath();
    node->m_size = info.size();
    return node;
}

TDiscNode *TDiscNode::DataAdd(const QString &name, const QByteArray &data, bool overwrite)
{
    TDiscNode *node = Place(name, overwrite);
    node->m_data = data;
    node->m_size = data.size();
    return node;
}

void TDiscNode::Merge(const TDiscNode &other, bool overwrite, const std::function<void(int, int)> &progress)
{
    int done = 0;
    // The total is counted before merging, so progress ends at (total, total) unless a name error
    // throws partway and leaves the merge partial.
    MergeInto(other, overwrite, done, other.FileCount(), progress);
}

void TDiscNode::MergeInto(const TDiscNode &other, bool overwrite, int &done, int total,
                          const std::function<void(int, int)> &progress)
{
    for (const auto &child : other.m_children) {
        if (child->m_folder) {
            // Merges into the folder of the same name, which is made when missing; a file of that
            // name raises NameExists.
            FolderCreate(child->m_name)->MergeInto(*child, overwrite, done, total, progress);
            continue;
        }
        TDiscNode *node = Place(child->m_name, overwrite);
        node->m_sourcePath = child->m_sourcePath;
        node->m_data = child->m_data;
        node->m_size = child->m_size;
        ++done;
        if (progress)
            progress(done, total);
    }
}

int TDiscNode::FileCount() const
{
    int count = 0;
    for (const auto &child : m_children)
        count += child->m_folder ? child->FileCount() : 1;
    return count;
}

qint64 TDiscNode::TotalSize() const
{
    qint64 size = 0;
    for (const auto &child : m_children)
        size += child->m_folder ? child->TotalSize() : child->m_size;
    return size;
}
