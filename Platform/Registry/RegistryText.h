#pragma once

// The store file's text, which keeps the kind of each value as a .reg file does:
//   [Section\Subkey]
//   "Name"="text"  "Count"=dword:0000000c  "Blob"=hex:01,ff  "Time"=double:39156.5
// Values before the first section line belong to the root key. Key names are encoded
// (RegistryName); value names and texts are quoted with \\ \" \r \n \t and \xHH escapes. The usual
// forms of hand-edited INI files are read too: white space around a line and around "=", lines
// starting with "#" or ";" as comments, a value written without quotes as text, and a UTF-8 byte
// order mark. Whatever RegistryTextMake writes parses back to the same tree.

#include "Platform/Registry/RegistryTree.h"

#include <QByteArray>

// Parses the text into tree, which holds every value that could be read. False when the text is
// damaged: not UTF-8, a NUL byte, a line of no known form, or a value that does not parse as its
// kind. A text without values (blank, comments, section lines) is an empty store, not damaged.
bool RegistryTextParse(const QByteArray &bytes, TRegistryTree &tree);
QByteArray RegistryTextMake(const TRegistryTree &tree);
