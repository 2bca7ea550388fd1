// The peptide, nucleotide and het pages: the kind names by residue name, the
// alpha carbon, the secondary-structure choice and what a refresh leaves
// alone.  The peptide and the nucleotide come from the builder's templates.
#include "gui/properties/PropertyHetLevel.h"
#include "gui/properties/PropertyNucleotideLevel.h"
#include "gui/properties/PropertyPeptideLevel.h"

#include "PropertyTestSupport.h"
#include "core/biopolymers/ResidueTemplates.h"
#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/Fragment.h"
#include "core/model/Het.h"
#include "core/model/Nucleotide.h"
#include "core/model/Peptide.h"

#include <QComboBox>
#include <QLabel>

namespace {

// Converts through Latin-1, one byte for each character, so that a label can be compared with a
// plain literal.
std::string Text(const QLabel* pLabel)
{
    return pLabel->text().toLatin1().toStdString();
}

// The fixture opens a water document, whose focus molecule serves as a workspace. A test either
// replaces that molecule with a residue template or builds a residue on the stack and picks it
// directly. It then reads the page's labels and combo, and checks the stored structure and the
// change bits after a choice. A residue on the stack must be unpicked before it goes out of scope,
// since the focus molecule would otherwise keep a pointer to a dead object.
class CPropertyResidueLevelsTest : public CPropertyPanelFixture
{
protected:
    CPropertyResidueLevelsTest()
    {
        m_panel.show();
        Document({kWaterXyz});
    }

    // The focus molecule becomes the template of that residue name.
    template <class TResidue>
    TResidue* FromTemplate(ResidueTemplateKind kind, const std::string& name)
    {
        // The templates die when this method returns, so a residue found in them can serve for the
        // search but must not be handed out.
        std::vector<std::unique_ptr<CFragment>> templates;
        LoadResidueTemplates(kind, templates);
        for (const auto& pTemplate : templates) {
            for (const auto& pMeta : pTemplate->m_metas) {
                const auto* pResidue = dynamic_cast<const TResidue*>(pMeta.get());
                // The comparison is exact, so callers have to give the name in the letter case the
                // templates use.
                if (pResidue == nullptr || pResidue->m_residueName != name)
                    continue;
                // The focus molecule takes over the template, and the residue returned is the
                // first of the wanted type inside the focus molecule, which outlives this call.
                Focus().SetFragment(*pTemplate);
                for (const auto& pCopy : Focus().m_geometry.m_metas)
                    if (auto* pFound = dynamic_cast<TResidue*>(pCopy.get()))
                        return pFound;
            }
        }
        // ADD_FAILURE records the failure but does not stop the test, so callers still have to
        // check for null.
        ADD_FAILURE() << "no template " << name;
        return nullptr;
    }

    // Picks one residue and checks that the panel moved to its page. The cast is unchecked, so
    // TPage has to be the class that belongs to the page asked for.
    template <class TPage> TPage& Show(PropertyPage page, CEntity* pResidue)
    {
        Pick({pResidue});
        EXPECT_EQ(CurrentPage(), m_panel.Page(page));
        return *static_cast<TPage*>(m_panel.Page(page));
    }
};

TEST_F(CPropertyResidueLevelsTest, APeptideShowsItsAminoAcidAndAlphaCarbon)
{
    CPeptide* pAlanine = FromTemplate<CPeptide>(ResidueTemplateKind::Peptide, "ALA");
    ASSERT_NE(pAlanine, nullptr);
    ASSERT_NE(pAlanine->m_alphaCarbon, nullptr);
    // Set before the page is shown, so the combo is filled from the residue; the value 1 reads as
    // helix.
    pAlanine->m_secondaryStructure = 1;
    auto& page = Show<CPropertyPeptideLevel>(PropertyPage::Peptide, pAlanine);
    EXPECT_EQ(Text(page.Form().m_pTypeStatic), "Type: Alanine");
    // The expected name is read from the template's own atom, so the test does not depend on how
    // the templates name it.
    EXPECT_EQ(Text(page.Form().m_pAlphaCarbonStatic),
              "Alpha Carbon: " + pAlanine->m_alphaCarbon->m_name);
    EXPECT_EQ(page.Form().m_pSecondaryCombo->currentText().toStdString(), "helix");
    EXPECT_TRUE(page.Form().m_pSecondaryCombo->isEnabled());
}

TEST_F(CPropertyResidueLevelsTest, KindsComeFromTheWholeResidueNameInAnyCase)
{
    struct Case
    {
        const char* m_name;
        const char* m_type;
    };
    // The whole name has to match, with letter case ignored. LY is only the start of a residue
    // name, and MSE and the empty name are not known to the page, so all three fall back to the
    // generic caption.
    const Case peptides[] = {
        {"ala", "Type: Alanine"},        {"GLY", "Type: Glycine"},
        {"Pro", "Type: Proline"},        {"MSE", "Type: Generic Peptide"},
        {"LY", "Type: Generic Peptide"}, {"", "Type: Generic Peptide"},
    };
    for (const Case& c : peptides) {
        SCOPED_TRACE(c.m_name);
        CPeptide peptide("R1", 0, 1, c.m_name, 0);
        auto& page = Show<CPropertyPeptideLevel>(PropertyPage::Peptide, &peptide);
        EXPECT_EQ(Text(page.Form().m_pTypeStatic), c.m_type);
        // Without an alpha carbon the caption stands alone.
        EXPECT_EQ(Text(page.Form().m_pAlphaCarbonStatic), "Alpha Carbon: ");
        // The peptide lives only for this pass of the loop, so it is unpicked before it is
        // destroyed.
        Focus().SetPicks({});
    }
    // AG begins with a known letter but is still generic, which shows that the first letter alone
    // does not decide.
    const Case nucleotides[] = {
        {"A", "Type: Adenine"},
        {"g", "Type: Guanine"},
        {"T", "Type: Thymine"},
        {"C", "Type: Cytosine"},
        {"U", "Type: Uracil"},
        {"I", "Type: Generic Nucleotide"},
        {"AG", "Type: Generic Nucleotide"},
    };
    for (const Case& c : nucleotides) {
        SCOPED_TRACE(c.m_name);
        CNucleotide nucleotide("N1", 0, 1, c.m_name, 0);
        auto& page = Show<CPropertyNucleotideLevel>(PropertyPage::Nucleotide, &nucleotide);
        EXPECT_EQ(Text(page.Form().m_pTypeStatic), c.m_type);
        Focus().SetPicks({});
    }
}

TEST_F(CPropertyResidueLevelsTest, ATemplateNucleotideShowsItsBase)
{
    CNucleotide* pUracil = FromTemplate<CNucleotide>(ResidueTemplateKind::Nucleotide, "U");
    ASSERT_NE(pUracil, nullptr);
    auto& page = Show<CPropertyNucleotideLevel>(PropertyPage::Nucleotide, pUracil);
    EXPECT_EQ(Text(page.Form().m_pTypeStatic), "Type: Uracil");
}

TEST_F(CPropertyResidueLevelsTest, ChoosingAStructureStoresItMarksAndRefreshes)
{
    CPeptide* pAlanine = FromTemplate<CPeptide>(ResidueTemplateKind::Peptide, "ALA");
    ASSERT_NE(pAlanine, nullptr);
    auto& page = Show<CPropertyPeptideLevel>(PropertyPage::Peptide, pAlanine);
    // Ribbons are not results: the choice is allowed in a read-only document.
    CQuorSession::CurrentDocument()->m_readOnly = 1;
    // Clears every bit, so that the check below can demand exactly one change and not merely that
    // its bit is among others.
    Focus().ClearModified(0xFFFFFFFFu, 0xFFFFFFFFu);
    const int updates = m_window.m_mainWindowUpdates;
    QComboBox* pCombo = page.Form().m_pSecondaryCombo;
    EXPECT_TRUE(pCombo->isEnabled());
    // QComboBox emits activated only for a user's choice and not for setCurrentIndex, so the test
    // sets the index and then emits the signal itself.
    pCombo->setCurrentIndex(2);
    emit pCombo->activated(2);
    EXPECT_EQ(pAlanine->m_secondaryStructure, 2);
    EXPECT_EQ(Focus().GetModified(), CHANGE_SECONDARY_STRUCTURE);
    // The choice must refresh the main window exactly once.
    EXPECT_EQ(m_window.m_mainWindowUpdates, updates + 1);
    EXPECT_EQ(pCombo->currentText().toStdString(), "beta sheet");

    // Showing another peptide sets the combo and stores nothing.
    CPeptide other("GLY2", 0, 2, "GLY", 0);
    other.m_secondaryStructure = 3;
    Show<CPropertyPeptideLevel>(PropertyPage::Peptide, &other);
    EXPECT_EQ(pCombo->currentText().toStdString(), "turn");
    // Moving the combo to the new peptide's value must not be taken for a choice, or the value 3
    // could be written into the alanine.
    EXPECT_EQ(pAlanine->m_secondaryStructure, 2);
    EXPECT_EQ(other.m_secondaryStructure, 3);
    // The combo has no entry for 7, so nothing is selected, and the odd value stays in the residue
    // instead of being replaced by one from the list.
    other.m_secondaryStructure = 7;
    page.Update();
    EXPECT_EQ(pCombo->currentIndex(), -1);
    EXPECT_EQ(other.m_secondaryStructure, 7);
    Focus().SetPicks({});
}

TEST_F(CPropertyResidueLevelsTest, WithoutOnePickedResidueThePagesKeepTheirTexts)
{
    CPeptide alanine("A1", 0, 1, "ALA", 0);
    CPeptide glycine("G2", 0, 2, "GLY", 0);
    auto& page = Show<CPropertyPeptideLevel>(PropertyPage::Peptide, &alanine);
    // The second pick is set on the focus molecule directly, and the page is then refreshed by
    // hand. With two residues picked the refresh leaves the old caption in place.
    Focus().SetPicks({&alanine, &glycine});
    page.Update();
    EXPECT_EQ(Text(page.Form().m_pTypeStatic), "Type: Alanine");
    Focus().ClearModified(0xFFFFFFFFu, 0xFFFFFFFFu);
    page.secondaryActivated(3);
    // A new peptide starts with structure 0, so 0 in both shows that the slot wrote to neither of
    // them.
    EXPECT_EQ(alanine.m_secondaryStructure, 0);
    EXPECT_EQ(glycine.m_secondaryStructure, 0);
    EXPECT_EQ(Focus().GetModified(), 0u);

    // A picked het is no peptide.
    CHet het("H1", 0, 1, "HEM", 0, "PROTOPORPHYRIN IX CONTAINING FE");
    // One entity is picked here, but of the wrong type, so the page has to check the type as well
    // as the number of picks.
    Focus().SetPicks({&het});
    page.Update();
    page.secondaryActivated(3);
    EXPECT_EQ(Text(page.Form().m_pTypeStatic), "Type: Alanine");
    Focus().SetPicks({});
}

TEST_F(CPropertyResidueLevelsTest, AHetShowsItsHetName)
{
    CHet het("H1", 0, 1, "HEM", 0, "PROTOPORPHYRIN IX CONTAINING FE");
    auto& page = Show<CPropertyHetLevel>(PropertyPage::Het, &het);
    EXPECT_EQ(Text(page.Form().m_pNameLabel), "Name:");
    // The page shows the long het name given last to the constructor, not the residue name HEM.
    EXPECT_EQ(Text(page.Form().m_pNameStatic), "PROTOPORPHYRIN IX CONTAINING FE");
    Focus().SetPicks({});
}

} // namespace
