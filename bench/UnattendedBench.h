#pragma once

// What a benchmark that builds windows and documents needs to run with nobody
// at the screen.  Folders of its own (HOME, the configuration folders and the
// runtime folder, see PrivateUserFolders.h): the job notices of the user's
// other programs never reach it, and it leaves nothing in the user's home.
// And an answer to every question: a save question is answered "Don't Save"
// (the benchmark's documents are scratch), any other box is closed with its
// escape button, a file dialog is cancelled; each question but a save
// question is printed to stderr, so that one the benchmark did not expect is
// seen.
// Made before the application, it lives until the end of main.
#include "PrivateUserFolders.h"
#include "gui/dialogs/ModalAnswerer.h"

#include <QAbstractButton>
#include <QDialog>
#include <QMessageBox>

#include <cstdio>
#include <string>

class CUnattendedBench : public CModalAnswerer
{
public:
    explicit CUnattendedBench(const std::string& name) : m_folders("quorvat-" + name)
    {
        SetModalAnswerer(this);
    }
    ~CUnattendedBench() override { SetModalAnswerer(nullptr); }
    CUnattendedBench(const CUnattendedBench&) = delete;
    CUnattendedBench& operator=(const CUnattendedBench&) = delete;

    void Answer(QDialog& dialog) override
    {
        auto* pBox = qobject_cast<QMessageBox*>(&dialog);
        const QString text = pBox != nullptr ? pBox->text() : QString();
        QAbstractButton* pAnswer = pBox != nullptr ? Choice(*pBox) : nullptr;
        if (pAnswer == nullptr || pAnswer != pBox->button(QMessageBox::Discard))
            std::fprintf(stderr, "answered without asking: \"%s\" %s -> %s\n",
                         dialog.windowTitle().toLocal8Bit().constData(),
                         text.trimmed().toLocal8Bit().constData(),
                         pAnswer != nullptr ? pAnswer->text().toLocal8Bit().constData()
                                            : "closed");
        if (pAnswer != nullptr)
            pAnswer->click();
        else
            dialog.reject();
    }

    std::optional<QString> AnswerPath(const QString& caption) override
    {
        std::fprintf(stderr, "file question cancelled: \"%s\"\n", caption.toLocal8Bit().constData());
        return std::nullopt;
    }

private:
    static QAbstractButton* Choice(QMessageBox& box)
    {
        QAbstractButton* pDiscard = box.button(QMessageBox::Discard);
        if (pDiscard != nullptr && box.button(QMessageBox::Save) != nullptr)
            return pDiscard;
        if (box.escapeButton() != nullptr)
            return box.escapeButton();
        const QList<QAbstractButton*> buttons = box.buttons();
        return buttons.size() == 1 ? buttons.front() : nullptr;
    }

    CPrivateUserFolders m_folders;
};
