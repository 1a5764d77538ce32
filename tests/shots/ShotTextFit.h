#pragma once

// Finds the texts a window cuts: for every visible label, push button, check box, radio button,
// group box title and tab, whether its text fits across its widget and is not clipped by the
// widgets around it. A widget inside a scroll area is only held to the area's contents, which
// scroll. Main thread only; reads the window as it is laid out and changes nothing.

#include <QStringList>

class QWidget;

// One line per cut text: which widget, the text, and how many pixels it lacks.
QStringList ShotTextCutsFind(QWidget *window);
