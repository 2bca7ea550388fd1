#pragma once

// The expert builder page (any element in any coordination shape, bonds,
// groups, rings and ligands).  For now it only keeps the page protocol: it
// re-synchronises from the builder state and reports its icon and caption.
#include <QIcon>
#include <QString>
#include <QWidget>

class QAction;

class CExpertBuild : public QWidget
{
    Q_OBJECT

public:
    explicit CExpertBuild(QWidget* pParent = nullptr);

    // The icon of the current choice; null while the page offers none.
    QIcon* m_pIcon = nullptr;

public slots:
    void ExpertTriggered(QAction* pAction = nullptr);
    // Steps the current group or ring to its next attachment variant.
    void cycleAttachment();

signals:
    void iconChanged(QIcon* pIcon, const QString& text);
    void fragmentChanged();
    void clicked();
};
