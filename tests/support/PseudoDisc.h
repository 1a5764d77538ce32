#pragma once

#include "Platform/Disc/DiscDrive.h"
#include "tests/support/DiscImageReader.h"
#include "tests/support/TestEnvironment.h"

#include <QMap>

#include <gtest/gtest.h>

// A "stdio:" pseudo-drive on a new image file in place of the system's drives while it lives.
struct PseudoDisc
{
    // The drive as given, on a new image file.
    explicit PseudoDisc(TDiscPseudoDrive drive) : pseudo(std::move(drive))
    {
        pseudo.ImageFile = TestEnvironment::newFolder(QStringLiteral("disc")) + QStringLiteral("/disc.iso");
        DiscDrivesOverride({pseudo});
    }
    explicit PseudoDisc(qint64 capacity = 0, int speed = 0) : PseudoDisc(Drive(capacity, speed)) {}
    ~PseudoDisc() { DiscDrivesOverride({}); }
    PseudoDisc(const PseudoDisc &) = delete;
    PseudoDisc &operator=(const PseudoDisc &) = delete;

    QString Path() const { return QStringLiteral("stdio:") + pseudo.ImageFile; }
    // The files the image holds, by path.
    QMap<QString, QByteArray> Tree() const
    {
        const QString out = TestEnvironment::newFolder(QStringLiteral("out"));
        QString error;
        EXPECT_TRUE(DiscImageReader::Extract(pseudo.ImageFile, out, &error)) << qPrintable(error);
        return DiscImageReader::Tree(out);
    }

    TDiscPseudoDrive pseudo;

private:
    static TDiscPseudoDrive Drive(qint64 capacity, int speed)
    {
        TDiscPseudoDrive drive;
        drive.Capacity = capacity;
        drive.WriteSpeed = speed;
        return drive;
    }
};
