#pragma once

// The substituent page (the substituent sets of an attachment point).  For
// now it keeps the page protocol and has no current substituent.
#include <QWidget>

#include <string>

class CFragment;
class QAction;

class CSuperBuild : public QWidget
{
    Q_OBJECT

public:
    explicit CSuperBuild(QWidget* pParent = nullptr);

    // The substituent of the content list's current row; null without one.
    CFragment* CurrentFragment() const;

public slots:
    void SuperTriggered(QAction* pAction = nullptr);
    // Sets the attachment of the current substituent by its label, or moves
    // it on for an empty label, then reports the label.
    void cycleAttachment(const std::string& label);

signals:
    void clicked();
    void attachmentCycled(const std::string& label);
    void fragmentChanged();
};
