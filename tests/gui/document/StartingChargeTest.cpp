// Every way a molecule comes in from a file or a SMILES string starts its
// calculation at the charge its atoms' formal charges give: the readers of
// SMILES, of molfiles and SD files opened as documents, and of a molecule
// imported into a document.
#include "ImportTestSupport.h"
#include "core/calcsettings/Calculations.h"
#include "core/fileio/ImportFile.h"
#include "core/storage/MsgStack.h"

#include <fstream>

namespace {

struct CIon
{
    const char* m_smiles;
    int m_charge;
};

// Cations and anions on one atom or several, the charges apart or together.
const CIon kIons[] = {{"C[NH3+]", 1},          {"[NH3+]CC[NH3+]", 2},
                      {"CC(=O)[O-]", -1},      {"[O-]S(=O)(=O)[O-]", -2},
                      {"[NH3+]CC(=O)[O-]", 0}, {"CCO", 0}};

class CStartingChargeTest : public CImportTestBase
{
protected:
    std::vector<std::unique_ptr<CMolecule>> Ions() const
    {
        std::vector<std::unique_ptr<CMolecule>> ions;
        for (const CIon& ion : kIons)
            ions.push_back(MoleculeFromSmiles(ion.m_smiles, ""));
        return ions;
    }

    static void ExpectCharges(const CQuorDoc& document)
    {
        ASSERT_EQ(document.MoleculeCount(), int(std::size(kIons)));
        for (int i = 0; i < document.MoleculeCount(); ++i)
            EXPECT_EQ(document.GetMolecule(i)->m_geometry.m_calculations.m_charge,
                      kIons[i].m_charge)
                << kIons[i].m_smiles;
    }
};

TEST_F(CStartingChargeTest, SmilesStringsAndFiles)
{
    for (const CIon& ion : kIons) {
        SCOPED_TRACE(ion.m_smiles);
        CMolecule molecule("M0001", "M0001");
        ASSERT_EQ(molecule.ReadSmiles(ion.m_smiles, ""), "");
        EXPECT_EQ(molecule.m_geometry.m_calculations.m_charge, ion.m_charge);
        EXPECT_EQ(molecule.m_geometry.m_calculations.m_multiplicity, 1);
    }
    const std::string path = Path("ions.smi");
    {
        std::ofstream file(path);
        for (const CIon& ion : kIons)
            file << ion.m_smiles << "\n";
    }
    CQuorDoc document;
    ASSERT_TRUE(document.Open(path));
    ExpectCharges(document);
}

// A molfile is one record of an SD file: either opens through the same reader.
TEST_F(CStartingChargeTest, MolfilesAndSdFilesOpenedAsDocuments)
{
    WriteMolecules(Path("ions.sdf"), Ions(), WriteSDRecord);
    CQuorDoc sd;
    ASSERT_TRUE(sd.Open(Path("ions.sdf")));
    ExpectCharges(sd);
    for (const CIon& ion : kIons) {
        SCOPED_TRACE(ion.m_smiles);
        std::vector<std::unique_ptr<CMolecule>> one;
        one.push_back(MoleculeFromSmiles(ion.m_smiles, ""));
        WriteMolecules(Path("ion.mol"), one, [](CMolecule& m, CStream& s) {
            CMolfile molfile;
            return molfile.Write(s, m.m_geometry, m.GetPath());
        });
        CQuorDoc document;
        ASSERT_TRUE(document.Open(Path("ion.mol")));
        ASSERT_EQ(document.MoleculeCount(), 1);
        EXPECT_EQ(document.GetMolecule(0)->m_geometry.m_calculations.m_charge, ion.m_charge);
    }
}

// A molecule imported into a document, and the core's reader of one file.
TEST_F(CStartingChargeTest, MoleculesImportedIntoADocument)
{
    CQuorDoc document;
    for (const CIon& ion : kIons) {
        SCOPED_TRACE(ion.m_smiles);
        std::vector<std::unique_ptr<CMolecule>> one;
        one.push_back(MoleculeFromSmiles(ion.m_smiles, ""));
        const std::string path = Path("import.sdf");
        WriteMolecules(path, one, WriteSDRecord);
        CMolecule read("M0001", "M0001");
        std::string title;
        CMsgStack messages;
        ASSERT_EQ(ImportMoleculeFile(read, path, title, messages), 1);
        EXPECT_EQ(read.m_geometry.m_calculations.m_charge, ion.m_charge);
        ASSERT_TRUE(document.ImportMolecule(path));
    }
    ExpectCharges(document);
}

} // namespace
