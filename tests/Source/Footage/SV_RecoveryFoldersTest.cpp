#include "Source/Footage/SV_RecoveryFolders.h"

#include "Source/Base/SV_Settings.h"

#include <gtest/gtest.h>

// Folders given up are kept once each, read back by kind, and forgotten once recovered; a folder
// given up while the recovery ran stays for the next one.
TEST(TSV_RecoveryFolders, FoldersAreKeptOnceAndForgottenWhenRecovered)
{
    TSV_Settings settings;
    EXPECT_TRUE(RecoveryFoldersRead(settings).Empty());
    RecoveryFoldersAdd(settings, {{QStringLiteral("/media/stick/Footage")}, {QStringLiteral("/media/stick/Snapshots")}});
    RecoveryFoldersAdd(settings, {{QStringLiteral("/media/stick/Footage"), QStringLiteral("/mnt/share/Footage")}, {}});
    // Another store on the same file reads them.
    TSV_Settings other;
    TSV_RecoveryFolders kept = RecoveryFoldersRead(other);
    kept.roots.sort();
    EXPECT_EQ(kept.roots, QStringList({QStringLiteral("/media/stick/Footage"), QStringLiteral("/mnt/share/Footage")}));
    EXPECT_EQ(kept.snapshots, QStringList{QStringLiteral("/media/stick/Snapshots")});

    RecoveryFoldersAdd(settings, {{QStringLiteral("/media/other/Footage")}, {}});
    RecoveryFoldersForget(settings, kept);
    const TSV_RecoveryFolders left = RecoveryFoldersRead(settings);
    EXPECT_EQ(left.roots, QStringList{QStringLiteral("/media/other/Footage")});
    EXPECT_EQ(left.snapshots, QStringList());
    RecoveryFoldersAdd(settings, {{QStringLiteral("/media/stick/Footage")}, {}});
    QStringList roots = RecoveryFoldersRead(settings).roots;
    roots.sort();
    EXPECT_EQ(roots, QStringList({QStringLiteral("/media/other/Footage"), QStringLiteral("/media/stick/Footage")}));
}
