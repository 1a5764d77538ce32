#pragma once

#include "Platform/Runtime/Exception.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// What went wrong in a disc operation; the class library maps each kind to its own result code.
enum class TDiscErrorKind {
    NotAvailable,  // the disc service could not start
    NoMedium,
    MediumUnusable,
    DeviceBusy,
    DeviceMissing,
    NotWritable,   // the medium is written already or cannot take data
    DiscFull,      // the image is larger than the medium
    BadName,       // a name no disc file system can hold
    NameExists,    // an entry of that name is staged already
    EmptyImage,
    WriteFailed,
    EraseFailed,
    Cancelled,
};

// A failed disc operation; the message gives the cause's details (for the log).
class EDiscError : public Exception
{
public:
    EDiscError(TDiscErrorKind kind, const QString &message) : Exception(message), m_kind(kind) {}
    QString className() const override { return QStringLiteral("EDiscError"); }
    TDiscErrorKind Kind() const { return m_kind; }

private:
    TDiscErrorKind m_kind;
};

// One folder or file of a disc image. Files are read from their source file when the image is
// written (nothing is copied while staging); small texts are held in memory.
class TDiscNode
{
public:
    // Names are at most this many characters (what a Joliet directory record holds).
    static constexpr int NameLengthMax = 64;

    TDiscNode() : m_folder(true) {}

    const QString &Name() const { return m_name; }
    bool IsFolder() const { return m_folder; }
    // The file read when the image is written; empty for folders and in-memory data.
    const QString &SourcePath() const { return m_sourcePath; }
    const QByteArray &Data() const { return m_data; }
    // Bytes of a file: the source file's size when it was added, or the data's size.
    qint64 Size() const { return m_size; }
    const std::vector<std::unique_ptr<TDiscNode>> &Children() const { return m_children; }

    // The child of that name, or null.
    TDiscNode *Find(const QString &name) const;
    // The sub-folder of that name, made when missing. A bad name raises BadName; a file of that name
    // raises NameExists.
    TDiscNode *FolderCreate(const QString &name);
    // A file read from the source when the image is written. An entry of that name is replaced only
    // with overwrite, else NameExists; a missing source raises WriteFailed.
    TDiscNode *FileAdd(const QString &name, const QString &sourcePath, bool overwrite);
    TDiscNode *DataAdd(const QString &name, const QByteArray &data, bool overwrite);
    // Adds every entry of the other tree below this folder; progress gets (done, total) after each
    // file. Folders are merged; files follow FileAdd's rule.
    void Merge(const TDiscNode &other, bool overwrite, const std::function<void(int, int)> &progress = {});
    void Clear() { m_children.clear(); }

    // Files below this folder, and the sum of their sizes.
    int FileCount() const;
    qint64 TotalSize() const;

    static bool NameIsValid(const QString &name);

private:
    TDiscNode *Place(const QString &name, bool overwrite);
    void MergeInto(const TDiscNode &other, bool overwrite, int &done, int total,
                   const std::function<void(int, int)> &progress);

    QString m_name;
    bool m_folder;
    QString m_sourcePath;
    QByteArray m_data;
    qint64 m_size = 0;
    std::vector<std::unique_ptr<TDiscNode>> m_children;
};
