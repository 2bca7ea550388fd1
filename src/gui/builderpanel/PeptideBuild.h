#pragma once

// The peptide builder page (amino acids, backbone angles, strands and
// sequences).  For now it writes the start values of the peptide settings
// and keeps the page protocol.
#include <QIcon>
#include <QWidget>

class QAction;

class CPeptideBuild : public QWidget
{
    Q_OBJECT

public:
    explicit CPeptideBuild(QWidget* pParent = nullptr);

    QIcon* m_pIcon = nullptr;

public slots:
    void PeptideTriggered(QAction* pAction = nullptr);

signals:
    void iconChanged(QIcon* pIcon);
    void fragmentChanged();
    void clicked();
};
