// Which colour-table entry the colour editor edits for each class of object,
// by the picked entity and the molecule's display word.
#include "gui/preferences/ColorTarget.h"

#include "core/model/CFD.h"
#include "core/model/CFDGroup.h"
#include "core/model/Center.h"
#include "core/model/Nucleotide.h"
#include "core/model/Peptide.h"
#include "core/model/ResidueDrawing.h"
#include "core/render/ColorTable.h"
#include "core/sheet/PlotCurve.h"
#include "core/storage/EntityClass.h"
#include "core/surfaces/IsoSurface.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Display words for the table below. Between the two, only the bond rows give different answers.
constexpr uint64_t kWire = 0x1;
constexpr uint64_t kBallAndSpoke = 0x8;

// A missing entry becomes a readable text, so the comparison fails with a message and no null
// pointer is followed.
std::string EntryName(const CColorTarget& target)
{
    return target.m_pEntry != nullptr ? target.m_pEntry->m_name : "(null)";
}

// Only the element number varies: 6 leads to "Carbon", 92 to "Uranium", and 0 to "Dummy".
std::unique_ptr<CCenter> Atom(int element)
{
    return std::make_unique<CCenter>("A1", element, 0, 0, 0, 0, 0, 0, 0.0, 0.0, 0.0);
}

// The residue name is "GLY" whatever codes are passed. The expected entries differ all the same,
// which shows that the amino acid, structure and chain codes decide and the name does not.
std::unique_ptr<CPeptide> Peptide(int aminoAcid, int structure, int chain)
{
    auto pResidue = std::make_unique<CPeptide>("R1", static_cast<int8_t>(chain), 1, "GLY", 0);
    pResidue->m_aminoAcid = aminoAcid;
    pResidue->m_secondaryStructure = structure;
    return pResidue;
}

} // namespace

// No entity is passed, so the class word alone has to be enough. The display word is the same
// throughout and plays no part in these rows.
TEST(ColorTargetTest, ClassesThatNameOneEntryWhateverTheObject)
{
    struct CCase
    {
        uint64_t classWord;
        const char* entry;
    };
    const CCase cases[] = {
        {QV_POINT, "Point"},
        {QV_DISTANCE_CONSTRAINT, "Constraint"},
        {QV_ANGLE_CONSTRAINT, "Constraint"},
        {QV_DIHEDRAL_CONSTRAINT, "Constraint"},
        {QV_DYNAMIC_DISTANCE, "Dynamic Constraint"},
        {QV_DYNAMIC_DIHEDRAL, "Dynamic Constraint"},
        {QV_NOE, "NOE Constraint"},
        {QV_PLOT, "Plot"},
        {QV_PLANE, "Plane"},
        {QV_TRANSITION, "Transition"},
        {0x1000000, "Label"},
        {0x2000000, "DB Background"},
        {0x20000000, "Custom Builder"},
        {QV_CYCLE, "Cycle"},
        {QV_HBOND, "Hydrogen Bond"},
        {QV_SUPERCENTER, "Substituent"},
        {QV_HET, "Het Color"},
        {0, "Background"},
        {QV_SLICE, "Background"},
        {QV_REGRESSION, "Background"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.entry);
        const CColorTarget target = ChooseColorTarget(c.classWord, nullptr, kBallAndSpoke);
        EXPECT_EQ(EntryName(target), c.entry);
        // The class comes back unchanged even where the entry falls back to the background, as for
        // QV_SLICE.
        EXPECT_EQ(target.m_class, c.classWord);
    }
}

TEST(ColorTargetTest, PickedObjectsChooseByWhatTheyAre)
{
    const auto carbon = Atom(6);
    const auto dummy = Atom(0);
    const auto uranium = Atom(92);
    // Its picked part is never set, so this surface also checks that a new one starts at part 0,
    // the positive phase.
    auto positive = std::make_unique<CIsoSurface>("Surface1");
    auto negative = std::make_unique<CIsoSurface>("Surface2");
    negative->m_pickedPart = 1;
    auto whole = std::make_unique<CIsoSurface>("Surface3");
    whole->m_pickedPart = 2;
    auto odd = std::make_unique<CIsoSurface>("Surface4");
    // A part outside 0 to 2 matches no phase and must end at the background, not at one of the
    // surface entries.
    odd->m_pickedPart = 7;
    // The set number counts from 0 while the entry names count from 1, so 3 leads to "Curve Set
    // 4".
    const CPlotCurve curve("Curve1", nullptr, "Energy", 3, 0);
    const CCFD ringFeature("cfd1", 0x80010000, nullptr, 0, 1.2, 1.0, 5, 5);
    // A feature code that the chooser does not know falls back to the general "CFD Group" entry;
    // the code above it has an entry of its own.
    const CCFD oddFeature("cfd2", 0x12345, nullptr, 0, 1.2, 1.0, 5, 5);
    struct CCase
    {
        uint64_t classWord;
        const CEntity* pEntity;
        uint64_t displayWord;
        const char* entry;
    };
    // Bonds go by the display word and need no entity: ball and spoke gives "Spoke", wire the
    // background. An atom class without an entity has no element to go by and also gives the
    // background. The last row shows that a group is coloured by the feature passed with it.
    const CCase cases[] = {
        {QV_BOND, nullptr, kBallAndSpoke, "Spoke"},
        {QV_BOND, nullptr, kWire, "Background"},
        {QV_ATOM, carbon.get(), kWire, "Carbon"},
        {QV_ATOM, dummy.get(), kWire, "Dummy"},
        {QV_ATOM, uranium.get(), kWire, "Uranium"},
        {QV_ATOM, nullptr, kWire, "Background"},
        {QV_SURFACE, positive.get(), kWire, "Positive MO"},
        {QV_SURFACE, negative.get(), kWire, "Negative MO"},
        {QV_SURFACE, whole.get(), kWire, "General"},
        {QV_SURFACE, odd.get(), kWire, "Background"},
        {QV_CURVE, &curve, kWire, "Curve Set 4"},
        {QV_CFD, &ringFeature, kWire, "Ring Arom CFD"},
        {QV_CFD, &oddFeature, kWire, "CFD Group"},
        {QV_CFDGROUP, &ringFeature, kWire, "Ring Arom CFD"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.entry);
        const CColorTarget target = ChooseColorTarget(c.classWord, c.pEntity, c.displayWord);
        EXPECT_EQ(EntryName(target), c.entry);
        EXPECT_EQ(target.m_class, c.classWord);
    }
}

// The colouring bits are tried in a fixed order: residue, then secondary structure, then strand.
// The object then supplies the code that is looked up for the winning bit.
TEST(ColorTargetTest, ResiduesFollowTheRibbonColouring)
{
    // Glycine (code 1) in a helix of chain B.
    const auto glycine = Peptide(1, 1, 2);
    // Amino acid 0 and chain 0 stand for unknown and give the generic entries; structure 3 is a
    // turn.
    const auto unknown = Peptide(0, 3, 0);
    auto adenine = std::make_unique<CNucleotide>("N1", static_cast<int8_t>(1), 1, "A", 0);
    // Three different codes on one nucleotide: base 1 is adenine, structure 2 a beta sheet and
    // chain 1 the "A Chain". A lookup that used the wrong field would therefore show.
    adenine->m_base = 1;
    adenine->m_secondaryStructure = 2;
    struct CCase
    {
        uint64_t classWord;
        const CEntity* pEntity;
        uint64_t displayWord;
        const char* entry;
    };
    // Chain codes count from 1, so the glycine's 2 gives "B Chain". With the monochrome bit alone
    // the residue's codes are ignored and "Ribbon" is chosen.
    const CCase cases[] = {
        {QV_PEPTIDE, glycine.get(), MODEL_BY_SECONDARY, "Helix"},
        {QV_PEPTIDE, glycine.get(), MODEL_BY_RESIDUE, "Glycine"},
        // by residue wins over the other two bits
        {QV_PEPTIDE, glycine.get(), MODEL_BY_RESIDUE | MODEL_BY_SECONDARY | MODEL_BY_STRAND,
         "Glycine"},
        {QV_PEPTIDE, glycine.get(), MODEL_BY_SECONDARY | MODEL_BY_STRAND, "Helix"},
        {QV_PEPTIDE, glycine.get(), MODEL_BY_STRAND, "B Chain"},
        {QV_PEPTIDE, glycine.get(), MODEL_MONOCHROME, "Ribbon"},
        {QV_PEPTIDE, unknown.get(), MODEL_BY_RESIDUE, "Generic Peptide"},
        {QV_PEPTIDE, unknown.get(), MODEL_BY_SECONDARY, "Turn"},
        {QV_PEPTIDE, unknown.get(), MODEL_BY_STRAND, "Unknown Chain"},
        {QV_NUCLEOTIDE, adenine.get(), MODEL_BY_RESIDUE, "Adenine"},
        {QV_NUCLEOTIDE, adenine.get(), MODEL_BY_SECONDARY, "Beta Sheet"},
        {QV_NUCLEOTIDE, adenine.get(), MODEL_BY_STRAND, "A Chain"},
        {QV_PEPTIDE, nullptr, MODEL_BY_RESIDUE, "Background"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.entry);
        const CColorTarget target = ChooseColorTarget(c.classWord, c.pEntity, c.displayWord);
        EXPECT_EQ(EntryName(target), c.entry);
        EXPECT_EQ(target.m_class, c.classWord);
    }
}
