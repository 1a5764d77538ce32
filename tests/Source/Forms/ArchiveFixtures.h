#pragma once

#include "Platform/Threads/Thread.h"
#include "Source/Footage/SV_Archiver.h"
#include "tests/support/FootageTree.h"
#include "tests/support/PseudoDisc.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QMap>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// A footage tree of a few snapshots of one camera, a minute apart, each of the given size.
struct ArchiveFootage
{
    explicit ArchiveFootage(int count, int size = 0)
        : tree(TestEnvironment::newFolder(QStringLiteral("footage")))
    {
        for (int i = 0; i < count; ++i) {
            QByteArray bytes = FootageTree::tinyJpeg();
            if (size > bytes.size())
                bytes.append(QByteArray(size - bytes.size(), char('a' + i % 26)));
            const QString path = tree.add(1, FootageTree::at(2024, 1, 31, 7, i), bytes);
            files.insert(QDir(tree.root()).relativeFilePath(path), bytes);
            total += bytes.size();
        }
    }

    FootageTree tree;
    QMap<QString, QByteArray> files;
    qint64 total = 0;
};

// Hands the files below a root to the walk in name order, one at a time: after each, it waits
// until the main thread has served the calls before (the file's progress), runs the step there,
// and holds the walk while the gate is shut.
class GatedCatalogue : public ISV_ArchiveCatalogue
{
public:
    explicit GatedCatalogue(const QString &root) : m_root(root) {}
    QString RootGet() const override { return m_root; }
    void PeriodWalk(TDateTime, TDateTime, const TEntryEvent &entry) override
    {
        QStringList files;
        Collect(m_root, files);
        for (const QString &file : std::as_const(files)) {
            if (!entry(file, false))
                return;
            ++handedOut;
            TThread::Synchronize(nullptr, [this] {
                if (step)
                    step(handedOut.load());
            });
            while (!open.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Runs on the main thread after each file with the number handed out so far.
    std::function<void(int)> step;
    std::atomic<bool> open{true};
    std::atomic<int> handedOut{0};

private:
    static void Collect(const QString &folder, QStringList &files)
    {
        const QDir dir(folder);
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
            files.append(folder + u'/' + name);
        for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            Collect(folder + u'/' + name, files);
    }

    QString m_root;
};
