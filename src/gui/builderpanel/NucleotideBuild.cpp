#include "gui/builderpanel/NucleotideBuild.h"

CNucleotideBuild::CNucleotideBuild(QWidget* pParent) : QWidget(pParent)
{
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
}

void CNucleotideBuild::NucleotideTriggered(QAction*)
{
    emit iconChanged(m_pIcon);
    emit fragmentChanged();
    emit clicked();
}
