#pragma once

#include "tests/support/ScriptedPrompter.h"

#include <QAbstractButton>
#include <QWidget>

#include <gtest/gtest.h>

// Presses a shown dialog's OK button and expects exactly one error box with the message, after
// which the dialog is still open.
inline void OkRefusalExpect(QWidget &dialog, QAbstractButton &ok, const QString &message)
{
    TScriptedPrompter prompter({mrOk});
    ok.click();
    ASSERT_EQ(prompter.Prompts().size(), 1);
    EXPECT_EQ(prompter.Last().message, message);
    EXPECT_EQ(prompter.Last().type, mtError);
    EXPECT_TRUE(dialog.isVisible());
}
