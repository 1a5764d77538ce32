#pragma once

#include "xuLib/Common/Prompter.h"

#include <gtest/gtest.h>

#include <QList>

#include <functional>

// A prompter for tests: installed while it lives, it records every message box (type, text,
// buttons, policy, owner) and answers with the scripted modal results in turn. A box that finds
// the script empty fails the test and answers mrNone.
class TScriptedPrompter : public TPrompter
{
public:
    explicit TScriptedPrompter(QList<int> answers = {}) : m_answers(std::move(answers))
    {
        m_previous = PrompterSet(this);
    }
    ~TScriptedPrompter() override { PrompterSet(m_previous); }
    TScriptedPrompter(const TScriptedPrompter &) = delete;
    TScriptedPrompter &operator=(const TScriptedPrompter &) = delete;

    int Prompt(const TPrompt &prompt) override
    {
        m_prompts.append(prompt);
        // A copy: the action may free what installed it.
        if (const auto whileShown = m_whileShown)
            whileShown(prompt);
        if (m_answers.isEmpty()) {
            ADD_FAILURE() << "unexpected message box: " << prompt.message.toStdString();
            return mrNone;
        }
        return m_answers.takeFirst();
    }

    void Answer(int modalResult) { m_answers.append(modalResult); }
    // Runs while each box is shown, before it is answered, as other work runs in a modal box's
    // event loop.
    void WhileShownSet(std::function<void(const TPrompt &prompt)> action) { m_whileShown = std::move(action); }
    const QList<TPrompt> &Prompts() const { return m_prompts; }
    // The message box shown last; fails the test when none was shown.
    TPrompt Last() const
    {
        if (m_prompts.isEmpty()) {
            ADD_FAILURE() << "no message box was shown";
            return {};
        }
        return m_prompts.last();
    }
    int AnswersLeft() const { return int(m_answers.size()); }

private:
    QList<int> m_answers;
    QList<TPrompt> m_prompts;
    TPrompter *m_previous = nullptr;
    std::function<void(const TPrompt &prompt)> m_whileShown;
};
