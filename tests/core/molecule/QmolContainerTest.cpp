/*
 * Writes molecules into temporary directories as qmol files, reads them back and checks that
 * geometry, rules, rotation and text blocks survive, and that refusals give the expected codes.
 * BuildEveryBlock fills the molecule whose fields the round-trip test compares after WriteQmolFile
 * and ReadBack, so its numbers and the expectations must change together. ReadText feeds text made
 * in memory to the same GetFromQmol. The two directions report success differently: a completed
 * write gives 1, a completed read gives 0.
 */
#include "core/molecule/QmolContainer.h"

#include "../calcfiles/QmolTestSupport.h"
#include "ChildProcess.h"
#include "EndOfLineScope.h"
#include "FileContents.h"
#include "TempDir.h"
#include "core/model/Center.h"
#include "core/model/Constraint.h"
#include "core/model/Het.h"
#include "core/model/Link.h"
#include "core/model/Peptide.h"
#include "core/model/Plane.h"
#include "core/model/PseudoCenter.h"
#include "core/model/Transition.h"
#include "core/molecule/Molecule.h"
#include "core/storage/EntityClass.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// Gives the block a heap copy of the text, one byte longer for the closing zero: "first output\n"
// has 13 characters and takes 14 bytes. The pointer is moved in, so pText must not be used after
// the call.
void SetText(CTextBlock& block, const std::string& text)
{
    CMallocPtr<char> pText(static_cast<char*>(std::malloc(text.size() + 1)));
    std::memcpy(pText.get(), text.c_str(), text.size() + 1);
    block.SetData(std::move(pText));
}

// Gives -1 when the file cannot be opened and otherwise the reader's own code, so an open failure
// cannot pass for the 0 of a good read. The path goes along because a text block left in the file
// reports it as its location.
int ReadBack(CMolecule& molecule, const std::string& path)
{
    CStream in;
    if (!in.OpenFile(path, "r"))
        return -1;
    return GetFromQmol(molecule, in, path);
}

int ReadText(CMolecule& molecule, std::string text)
{
    CStream in;
    if (!in.AttachBuffer(text.data(), "r", static_cast<uint32_t>(text.size())))
        return -1;
    return GetFromQmol(molecule, in, "memory.qmol");
}

// A molecule using every block the writer emits: O-H, O-H', a carbon, a
// ligand centre over O and C, a point, a plane, an arrow, constraints,
// residues, marks of every kind, cell rules, view, archive and output.
void BuildEveryBlock(CMolecule& molecule)
{
    CGeometry& g = molecule.m_geometry;
    // Creation order counts: the round-trip test finds O1, H1, H "2", C1 and L1 as m_atoms[0] to
    // m_atoms[4].
    CCenter* pO = g.AddNamedAtom("O1", 8, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pH1 = g.AddNamedAtom("H1", 1, 1, 1, 0.957, 0.0, 0.0);
    CCenter* pH2 = g.AddNamedAtom("H \"2\"", 1, 1, 0, -0.24, 0.927, 0.0);
    CCenter* pC = g.AddNamedAtom("C1", 6, 4, 0, 3.0, 0.0, 0.0);
    CCenter* pCentre = g.AddNamedAtom("L1", 0, CCenter::kCentroidHybrid, 0, 0.0, 0.0, 0.0);
    pO->AddChild(pCentre);
    pC->AddChild(pCentre);
    for (const auto& pAtom : g.m_atoms)
        pAtom->m_fold = 0;
    CLink* pB1 = g.AddNamedLink("b1", pO, pH1, 1);
    CLink* pB2 = g.AddNamedLink("b2", pO, pH2, 1);
    pB1->m_fold = 1;
    pB2->m_fold = 0;
    pH1->m_freeValence = 1;
    pO->m_frozen = 1;
    pC->m_massNumber = 13;
    pO->m_formalCharge = CFraction(-1, 2);
    pC->m_wildcard = 2;
    pO->m_alignSelection[0] = 3;
    pC->m_fold = 2;
    pH1->AddModelBits(0x8, 0);

    g.m_points.push_back(std::make_unique<CPseudoCenter>("P1", 0));
    pO->AddChild(g.m_points.back().get());
    pH1->AddChild(g.m_points.back().get());
    g.m_planes.push_back(std::make_unique<CPlane>("PL1", pO, pH1, pH2, 0));
    ASSERT_NE(g.AddTransition(0, 1, 3, -1), nullptr);
    g.m_constraints.push_back(std::make_unique<CConstraint>(
        "c1", pO, pC, nullptr, nullptr, 2.5, 7.0, 0.0, 0, 0, QV_DISTANCE_CONSTRAINT, 0));
    g.m_constraints.push_back(std::make_unique<CConstraint>(
        "d1", pH1, pC, nullptr, nullptr, 1.0, 5.0, 2.0, 10, 0, QV_DYNAMIC_DISTANCE, 0));
    auto pPeptide = std::make_unique<CPeptide>("ALA1", 1, 5, "ALA", 0);
    // The two role pointers and the parent links are separate facts, and the round-trip test
    // checks both. Linking comes before the move into m_metas, after which pPeptide is empty.
    pPeptide->m_nitrogen = pO;
    pPeptide->m_carbonylCarbon = pC;
    pO->AddChild(pPeptide.get());
    pC->AddChild(pPeptide.get());
    g.m_metas.push_back(std::move(pPeptide));
    g.m_metas.push_back(std::make_unique<CHet>("LIG", 27, 7, "LIG", 0, ""));
    pH2->AddChild(g.m_metas.back().get());
    g.m_calculations.m_charge = -1;
    g.m_calculations.m_multiplicity = 2;

    molecule.m_rules.SetOrRemoveRule("Energy", "=E()");
    // Multiples of 0.125 are exact in binary, so entry 15 can be compared without a wide tolerance
    // after the trip through the file: 15 * 0.125 = 1.875.
    for (size_t i = 0; i < 16; ++i)
        molecule.m_rotation[i] = 0.125 * static_cast<double>(i);
    SetText(molecule.m_archive, "NO ARCHIVE DATA\n");
    SetText(molecule.m_output, "the output\nsecond line");
    molecule.ClearModified(0xFFFFFFFFu, 0xFFFFFFFFu);
}

} // namespace

TEST(QmolContainer, EveryBlockSurvivesWritingAndReading)
{
    // The directory counts one byte per line end, whatever the preference says.
    const CEndOfLineScope crLf(3);
    CTempDir dir;
    CMolecule molecule("water", "water");
    BuildEveryBlock(molecule);
    ASSERT_EQ(WriteQmolFile(molecule, dir.Path()), 1);
    const std::string path = dir / "water.qmol";
    const std::string bytes = ReadFileText(path);
    // The directory takes the first 256 bytes: INPUT starts right behind it at offset 256, and the
    // byte at index 255 is the newline that ends the directory.
    ASSERT_GT(bytes.size(), 256u);
    EXPECT_EQ(bytes.compare(0, 10, "INPUT=256~"), 0);
    EXPECT_EQ(bytes[255], '\n');
    EXPECT_EQ(bytes.find('\r'), std::string::npos);

    CMolecule back("water", "water");
    ASSERT_EQ(ReadBack(back, path), 0);
    const CGeometry& g = back.m_geometry;
    ASSERT_EQ(g.m_atoms.size(), 5u);
    EXPECT_EQ(g.m_atoms[0]->m_element, 8);
    EXPECT_NEAR(g.m_atoms[1]->GetX(), 0.957, 1e-9);
    EXPECT_EQ(g.m_atoms[2]->m_name, "H \"2\"");
    ASSERT_EQ(g.m_links.size(), 2u);
    EXPECT_EQ(g.m_links[0]->Fold(), 1);
    EXPECT_EQ(g.m_atoms[1]->m_freeValence, 1);
    EXPECT_EQ(g.m_atoms[2]->m_freeValence, 0);
    EXPECT_EQ(g.m_atoms[0]->m_frozen, 1);
    EXPECT_EQ(g.m_atoms[3]->m_massNumber, 13);
    EXPECT_EQ(g.m_atoms[0]->m_formalCharge.ToString(), "-1/2");
    EXPECT_EQ(g.m_atoms[3]->m_wildcard, 2);
    EXPECT_EQ(g.m_atoms[0]->m_alignSelection[0], 3);
    EXPECT_EQ(g.m_atoms[3]->m_fold, 2);
    EXPECT_EQ(g.m_atoms[1]->GetModel() & 0x3F, 0x8u);
    EXPECT_EQ(g.m_calculations.m_charge, -1);
    EXPECT_EQ(g.m_calculations.m_multiplicity, 2);

    const CCenter& centre = *g.m_atoms[4];
    EXPECT_EQ(centre.m_name, "L1");
    EXPECT_TRUE(centre.IsCentroid());
    EXPECT_EQ(centre.NumberOfParents(), 2u);

    ASSERT_EQ(g.m_points.size(), 1u);
    EXPECT_EQ(g.m_points[0]->m_name, "P1");
    EXPECT_EQ(g.m_points[0]->NumberOfParents(), 2u);
    ASSERT_EQ(g.m_planes.size(), 1u);
    EXPECT_EQ(g.m_planes[0]->NumberOfParents(), 3u);
    ASSERT_EQ(g.m_transitions.size(), 1u);
    EXPECT_EQ(g.m_transitions[0]->m_name.compare(0, 5, "Trans"), 0);
    // The builder gave the atom indexes 0, 1 and 3; they come back as link 0, which joins atoms 0
    // and 1, and as atom 3.
    EXPECT_EQ(g.m_transitions[0]->FirstParent(), g.m_links[0].get());
    EXPECT_EQ(g.m_transitions[0]->SecondParent(), g.m_atoms[3].get());

    ASSERT_EQ(g.m_constraints.size(), 2u);
    EXPECT_EQ(g.m_constraints[0]->GetClass(), QV_DISTANCE_CONSTRAINT);
    EXPECT_DOUBLE_EQ(g.m_constraints[0]->m_value, 2.5);
    // The builder passes 2.5 and 7.0 for c1, so the 10.0 expected here is not one of its
    // arguments.
    EXPECT_DOUBLE_EQ(g.m_constraints[0]->m_forceConstant, 10.0);
    EXPECT_EQ(g.m_constraints[1]->GetClass(), QV_DYNAMIC_DISTANCE);
    EXPECT_DOUBLE_EQ(g.m_constraints[1]->m_endValue, 2.0);
    EXPECT_EQ(g.m_constraints[1]->m_stepCount, 10);

    ASSERT_EQ(g.m_metas.size(), 2u);
    ASSERT_EQ(g.m_metas[0]->GetClass(), QV_PEPTIDE);
    const auto& peptide = static_cast<const CPeptide&>(*g.m_metas[0]);
    // The residue was built with the name ALA1; after reading, its name is the same as the residue
    // name, ALA.
    EXPECT_EQ(peptide.m_name, "ALA");
    EXPECT_EQ(peptide.m_residueName, "ALA");
    EXPECT_EQ(peptide.m_residueNumber, 5);
    EXPECT_EQ(peptide.m_chain, 1);
    EXPECT_EQ(peptide.m_nitrogen, g.m_atoms[0].get());
    EXPECT_EQ(peptide.m_carbonylCarbon, g.m_atoms[3].get());
    EXPECT_EQ(peptide.NumberOfParents(), 2u);
    ASSERT_EQ(g.m_metas[1]->GetClass(), QV_HET);
    const auto& het = static_cast<const CHet&>(*g.m_metas[1]);
    EXPECT_EQ(het.m_name, "LIG");
    EXPECT_EQ(het.m_residueNumber, 7);
    EXPECT_EQ(het.m_chain, 27);
    EXPECT_EQ(het.NumberOfParents(), 1u);

    ASSERT_NE(back.m_rules.FindRule("Energy"), nullptr);
    EXPECT_STREQ(back.m_rules.FindRule("Energy"), "=E()");
    EXPECT_DOUBLE_EQ(back.m_rotation[15], 1.875);
    EXPECT_STREQ(back.m_archive.GetText(nullptr), "NO ARCHIVE DATA\n");
    // The output was set without a final line end and comes back with one added.
    EXPECT_STREQ(back.m_output.GetText(nullptr), "the output\nsecond line\n");
}

TEST(QmolContainer, EmptySectionsAreListedAndReadBack)
{
    CTempDir dir;
    CMolecule molecule("m", "m");
    molecule.m_geometry.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    molecule.ClearModified(0xFFFFFFFFu, 0xFFFFFFFFu);
    ASSERT_EQ(WriteQmolFile(molecule, dir.Path()), 1);
    const std::string bytes = ReadFileText(dir / "m.qmol");
    // A section without content keeps its entry, with zero for both numbers. The search stops at
    // 255 characters so that a match in the body cannot stand in for one in the directory.
    for (const char* empty : {"ARCHIVE=0~0~", "PROPARC=0~0~", "CELLS=0~0~", "OUTPUT=0~0~",
                              "VOUT=0~0~", "VIBSTATE=0~0~", "RETCODE=0~0~"})
        EXPECT_NE(bytes.substr(0, 255).find(empty), std::string::npos) << empty;
    EXPECT_NE(bytes.find("BEGINISOENTITY\nENDISOENTITY\nBEGINISODATA\nENDISODATA\n"),
              std::string::npos);
    CMolecule back("m", "m");
    EXPECT_EQ(ReadBack(back, dir / "m.qmol"), 0);
    EXPECT_EQ(back.m_geometry.m_atoms.size(), 1u);
}

TEST(QmolContainer, JobFileWithoutViewStateIsReadWhole)
{
    const std::string text =
        MakeQmol({{0, MinimalInput()},
                  {7, "BEGIN_CELL_DEFINITIONS\n\"Mass=MW()\"\nEND_CELL_DEFINITIONS\n"},
                  {6, "job output\n"}});
    CMolecule molecule("m", "m");
    // 400 is not a refusal: the atom, the rule and the output location checked below were still
    // taken from the text.
    EXPECT_EQ(ReadText(molecule, text), 400);
    EXPECT_EQ(molecule.m_geometry.m_atoms.size(), 1u);
    EXPECT_STREQ(molecule.m_rules.FindRule("Mass"), "=MW()");
    EXPECT_EQ(molecule.m_output.GetLocationPath(), "memory.qmol");
}

TEST(QmolContainer, CorruptDirectoryLeavesTheMoleculeUntouched)
{
    std::string text = MakeQmol({{0, MinimalInput()}, {4, "MODEL=0\n1 2 3 4 5 6 7 8\n"}});
    // The replacement is as long as the word it replaces, so offsets in the directory still fit
    // and the misspelt key is the only damage.
    text.replace(0, 6, "IMPUT=");
    CMolecule molecule("m", "m");
    EXPECT_EQ(ReadText(molecule, text), 405);
    // Nothing may be stored before the directory has been accepted: the text does hold an atom and
    // a section of view numbers, yet neither reaches the molecule.
    EXPECT_TRUE(molecule.m_geometry.m_atoms.empty());
    EXPECT_EQ(molecule.m_rotation, CMolecule::kDefaultRotation);
}

TEST(QmolContainer, ReferencesIntoTheReplacedFileStillReadRight)
{
    CTempDir dir;
    CMolecule molecule("m", "m");
    molecule.m_geometry.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    SetText(molecule.m_output, "first output\n");
    molecule.ClearModified(0xFFFFFFFFu, 0xFFFFFFFFu);
    ASSERT_EQ(WriteQmolFile(molecule, dir.Path()), 1);

    CMolecule back("m", "m");
    ASSERT_EQ(ReadBack(back, dir / "m.qmol"), 0);
    ASSERT_EQ(back.m_output.GetLocationPath(), dir / "m.qmol");
    // More atoms move the output further down in the new file.
    for (int i = 0; i < 20; ++i)
        back.m_geometry.AddNamedAtom("C", 6, 4, 0, i, 0.0, 0.0);
    back.ClearModified(0xFFFFFFFFu, 0xFFFFFFFFu);
    // This write replaces the very file the output block refers to, so the old text has to be
    // carried over and the block has to find it at its new place.
    ASSERT_EQ(WriteQmolFile(back, dir.Path()), 1);
    EXPECT_FALSE(back.m_output.HasText());
    EXPECT_STREQ(back.m_output.GetText(nullptr), "first output\n");
}

TEST(QmolContainer, ReplacingTheTarget)
{
    CTempDir dir;
    CMolecule molecule("m", "m");
    molecule.m_geometry.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    const std::string target = dir / "m.qmol";
    WriteFileText(target, "old");

    {
        // Another open file description holds an exclusive lock.
        const int fd = ::open(target.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        // A flock lock belongs to the open file description, so it stands in the way of a second
        // open of the file even within this process.
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        EXPECT_EQ(WriteQmolFile(molecule, dir.Path()), 128);
        ::close(fd);
        EXPECT_EQ(ReadFileText(target), "old");
    }

    // Not writable for an ordinary user (root may write anything).
    ::chmod(dir.Path().c_str(), 0777);
    ::chmod(target.c_str(), 0444);
    // Dropping root rights cannot be undone, so it happens in a child process, group before user
    // because an ordinary user may no longer change the group. The directory is writable here, so
    // a plain rename over the target would succeed; the refusal has to come from the target's own
    // mode.
    const int code = RunInChild([&]() {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 99;
        return WriteQmolFile(molecule, dir.Path());
    });
    EXPECT_EQ(code, 4);
    EXPECT_EQ(ReadFileText(target), "old");

    ::chmod(target.c_str(), 0644);
    EXPECT_EQ(WriteQmolFile(molecule, dir.Path()), 1);
    EXPECT_EQ(ReadFileText(target).compare(0, 10, "INPUT=256~"), 0);
    // No temporary file is left beside the target.
    EXPECT_EQ(std::system(("test $(ls " + dir.Path() + " | wc -l) -eq 1").c_str()), 0);
}

// Covers more than path separators: a backslash is refused although Linux treats it as an ordinary
// character, and so are the empty name, the two dot names and a name with a line break.
TEST(QmolContainer, EntryNameMustStayInItsDirectory)
{
    CTempDir dir;
    for (const char* name :
         {"../escape", "a/b", "a\\b", "..\\escape", ".", "..", "", "line\nbreak"}) {
        SCOPED_TRACE(name);
        CMolecule molecule(name, "m");
        EXPECT_EQ(WriteQmolFile(molecule, dir.Path()), EINVAL);
    }
}
