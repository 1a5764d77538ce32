#pragma once

// Opening a web address.

#include <QString>

class QWidget;

// Hands the URL to the desktop's opener, which chooses the browser and whether it opens a new
// window (newWindow is a wish the desktop may not follow). Only an absolute URL with a scheme is
// opened, never a local program. Returns whether the opener was started.
bool URLOpen(const QString &url, QWidget *owner, bool newWindow);
