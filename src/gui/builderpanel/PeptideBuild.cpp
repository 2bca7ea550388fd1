#include "gui/builderpanel/PeptideBuild.h"

#include "core/builder/FragmentLibrary.h"

CPeptideBuild::CPeptideBuild(QWidget* pParent) : QWidget(pParent)
{
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    // Glycine in an alpha helix, one L strand.
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    library.m_aminoAcid = 1;
    library.m_psi = -57.0;
    library.m_phi = -48.0;
    library.m_omega = 180.0;
    library.m_peptideStrand = 1;
    library.m_stereo = 1;
    library.m_peptideSequence = "gly-";
}

void CPeptideBuild::PeptideTriggered(QAction*)
{
    emit iconChanged(m_pIcon);
    emit fragmentChanged();
    emit clicked();
}
