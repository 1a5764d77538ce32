#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Reads back what a "stdio:" pseudo-drive wrote: the image's tree through xorriso (Joliet names).
namespace DiscImageReader {

// Extracts the whole image into the (new or empty) folder; false with xorriso's output in error.
bool Extract(const QString &imageFile, const QString &folder, QString *error = nullptr);
// Every file below the folder: its path relative to the folder ("a/b.jpg") and its bytes.
QMap<QString, QByteArray> Tree(const QString &folder);

} // namespace DiscImageReader
