#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QList>
#include <QMenu>
#include <QString>

#include <map>

// Every command a user can reach among the actions (with their sub-menus'), by object name; a
// command without one fails the test.
inline void VisibleCommandsCollect(const QList<QAction *> &actions, std::map<QString, QAction *> &commands)
{
    for (QAction *action : actions) {
        // A hidden command is none a user can reach.
        if (action->isSeparator() || !action->isVisible())
            continue;
        if (QMenu *menu = action->menu()) {
            VisibleCommandsCollect(menu->actions(), commands);
            continue;
        }
        EXPECT_FALSE(action->objectName().isEmpty()) << action->text().toStdString();
        commands[action->objectName()] = action;
    }
}
