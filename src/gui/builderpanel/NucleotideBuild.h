#pragma once

// The nucleotide builder page (bases, strands, helix forms and sequences).
// For now it only keeps the page protocol.
#include <QIcon>
#include <QWidget>

class QAction;

class CNucleotideBuild : public QWidget
{
    Q_OBJECT

public:
    explicit CNucleotideBuild(QWidget* pParent = nullptr);

    QIcon* m_pIcon = nullptr;

public slots:
    void NucleotideTriggered(QAction* pAction = nullptr);

signals:
    void iconChanged(QIcon* pIcon);
    void fragmentChanged();
    void clicked();
};
