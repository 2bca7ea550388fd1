#pragma once

// Helpers of the GUI tests: queued answers for modal questions, closing the
// session's documents without saving, and a private settings directory.
#include "EnvironmentGuard.h"
#include "TempDir.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/document/QuorSession.h"

#include <QAbstractButton>
#include <QDialog>
#include <QMessageBox>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

// What a test saw of one question.
struct CAskedQuestion
{
    std::string m_title;
    std::string m_text;
    std::string m_informativeText;
    std::vector<std::string> m_buttons;
};

// Installed for its lifetime.  Each question takes the next queued answer: the
// text of the message-box button to press (or "accept"/"reject" for another
// dialog), a path for a file dialog ("" cancels), or an action that works the
// dialog's widgets and finishes it itself.  A question without a
// queued answer fails the test and is rejected, never shown.
class CQueuedAnswers : public CModalAnswerer
{
public:
    CQueuedAnswers() : m_pPrevious(GetModalAnswerer()) { SetModalAnswerer(this); }
    ~CQueuedAnswers() override
    {
        SetModalAnswerer(m_pPrevious);
        EXPECT_TRUE(m_answers.empty()) << m_answers.size() << " queued answers were not asked for";
    }
    CQueuedAnswers(const CQueuedAnswers&) = delete;
    CQueuedAnswers& operator=(const CQueuedAnswers&) = delete;

    void Queue(const std::string& answer) { m_answers.push_back({answer, {}}); }
    void QueueAction(std::function<void(QDialog&)> action)
    {
        m_answers.push_back({"(action)", std::move(action)});
    }
    const std::vector<CAskedQuestion>& Asked() const { return m_asked; }

    void Answer(QDialog& dialog) override
    {
        m_asked.push_back(Describe(dialog));
        if (m_answers.empty()) {
            ADD_FAILURE() << "unexpected question: \"" << m_asked.back().m_text << "\"";
            dialog.reject();
            return;
        }
        if (m_answers.front().m_action) {
            const std::function<void(QDialog&)> action = std::move(m_answers.front().m_action);
            m_answers.pop_front();
            action(dialog);
            return;
        }
        const std::string answer = Next();
        if (auto* pBox = qobject_cast<QMessageBox*>(&dialog)) {
            for (QAbstractButton* pButton : pBox->buttons()) {
                if (pButton->text().remove(QLatin1Char('&')).toStdString() == answer) {
                    pButton->click();
                    return;
                }
            }
            ADD_FAILURE() << "no button \"" << answer << "\" in \"" << m_asked.back().m_text
                          << "\"";
            dialog.reject();
            return;
        }
        if (answer == "accept")
            dialog.accept();
        else
            dialog.reject();
    }

    std::optional<QString> AnswerPath(const QString& caption) override
    {
        m_asked.push_back({caption.toStdString(), {}, {}, {}});
        if (m_answers.empty()) {
            ADD_FAILURE() << "unexpected file dialog: \"" << caption.toStdString() << "\"";
            return std::nullopt;
        }
        const std::string answer = Next();
        if (answer.empty())
            return std::nullopt;
        return QString::fromStdString(answer);
    }

private:
    std::string Next()
    {
        std::string answer = m_answers.front().m_text;
        m_answers.pop_front();
        return answer;
    }

    static CAskedQuestion Describe(QDialog& dialog)
    {
        CAskedQuestion question;
        question.m_title = dialog.windowTitle().toStdString();
        if (auto* pBox = qobject_cast<QMessageBox*>(&dialog)) {
            question.m_text = pBox->text().toStdString();
            question.m_informativeText = pBox->informativeText().toStdString();
            for (QAbstractButton* pButton : pBox->buttons())
                question.m_buttons.push_back(pButton->text().toStdString());
        }
        return question;
    }

    CModalAnswerer* m_pPrevious = nullptr;
    struct CAnswer
    {
        std::string m_text;
        std::function<void(QDialog&)> m_action;
    };
    std::deque<CAnswer> m_answers;
    std::vector<CAskedQuestion> m_asked;
};

// Installed for its lifetime: every save question (a box offering both Save
// and Discard) is answered Discard; any other question goes on to the answerer
// installed before.  Fixtures close their documents under it, so that changes a
// test leaves behind are dropped without a question of their own.
class CDiscardChanges : public CModalAnswerer
{
public:
    CDiscardChanges() : m_pPrevious(GetModalAnswerer()) { SetModalAnswerer(this); }
    ~CDiscardChanges() override { SetModalAnswerer(m_pPrevious); }
    CDiscardChanges(const CDiscardChanges&) = delete;
    CDiscardChanges& operator=(const CDiscardChanges&) = delete;

    void Answer(QDialog& dialog) override
    {
        if (auto* pBox = qobject_cast<QMessageBox*>(&dialog)) {
            QAbstractButton* pDiscard = pBox->button(QMessageBox::Discard);
            if (pDiscard != nullptr && pBox->button(QMessageBox::Save) != nullptr) {
                pDiscard->click();
                return;
            }
        }
        if (m_pPrevious != nullptr)
            m_pPrevious->Answer(dialog);
        else
            dialog.reject();
    }

    std::optional<QString> AnswerPath(const QString& caption) override
    {
        if (m_pPrevious != nullptr)
            return m_pPrevious->AnswerPath(caption);
        return std::nullopt;
    }

private:
    CModalAnswerer* m_pPrevious = nullptr;
};

// Closes every document of the session, dropping unsaved changes.
inline bool CloseAllDiscarding(CQuorSession& session)
{
    const CDiscardChanges discard;
    return session.CloseAll();
}

// Settings of the test go to a fresh XDG_CONFIG_HOME, removed afterwards.
class CConfigHomeGuard
{
public:
    CConfigHomeGuard() : m_guard("XDG_CONFIG_HOME", m_dir.Path().c_str()) {}
    const std::string& Path() const { return m_dir.Path(); }

private:
    CTempDir m_dir;
    CEnvironmentGuard m_guard;
};
