#pragma once

// Files for the import and export tests, written with the program's own
// format writers, and a document fixture that answers the questions asked.
#include "DocumentFixtures.h"
#include "GuiTestSupport.h"
#include "core/formats/Molfile.h"
#include "core/molecule/Molecule.h"
#include "core/storage/Stream.h"
#include "gui/document/QuorDoc.h"

#include <QDialog>
#include <QRadioButton>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A molecule built from SMILES, with 3-D positions.
inline std::unique_ptr<CMolecule> MoleculeFromSmiles(const std::string& smiles,
                                                     const std::string& name)
{
    auto pMolecule = std::make_unique<CMolecule>(name, name);
    EXPECT_EQ(pMolecule->ReadSmiles(smiles, ""), "");
    return pMolecule;
}

// The molecule laid flat: every z becomes 0, as in a drawing.
inline void Flatten(CMolecule& molecule)
{
    std::vector<double> values;
    for (int i = 0; i < molecule.NumberOfAtoms(); ++i) {
        double xyz[3];
        molecule.GetAtomPosition(i, xyz);
        values.insert(values.end(), {xyz[0], xyz[1], 0.0});
    }
    molecule.SetCoordinates(values);
}

using MoleculeWriter = std::function<bool(CMolecule&, CStream&)>;

inline void WriteMolecules(const std::string& path,
                           const std::vector<std::unique_ptr<CMolecule>>& molecules,
                           const MoleculeWriter& write)
{
    CStream stream;
    ASSERT_TRUE(stream.OpenFile(path, "w"));
    for (const auto& pMolecule : molecules)
        ASSERT_TRUE(write(*pMolecule, stream));
}

inline bool WriteSDRecord(CMolecule& molecule, CStream& stream)
{
    CMolfile molfile;
    return molfile.WriteSdRecord(stream, molecule.m_geometry, molecule.GetPath());
}

inline std::vector<std::string> MoleculeNames(const CQuorDoc& document)
{
    std::vector<std::string> names;
    for (int i = 0; i < document.MoleculeCount(); ++i)
        names.push_back(document.GetMolecule(i)->GetPath());
    return names;
}

inline std::vector<std::string> EntryNames(const CQuorDoc& document)
{
    std::vector<std::string> names;
    for (int i = 0; i < document.MoleculeCount(); ++i)
        names.push_back(document.GetMolecule(i)->m_name);
    return names;
}

// Picks "Write current molecule" in the molecule question and confirms it.
inline void ChooseCurrentMolecule(QDialog& dialog)
{
    for (QRadioButton* pButton : dialog.findChildren<QRadioButton*>())
        if (pButton->text() == "Write current molecule")
            pButton->setChecked(true);
    dialog.accept();
}

class CImportTestBase : public ::testing::Test
{
protected:
    std::string Path(const std::string& name) const { return m_dir / name; }

    // A document of molecules made from (SMILES, name) pairs, the first in focus.
    void Fill(CQuorDoc& document, const std::vector<std::pair<std::string, std::string>>& items)
    {
        for (const auto& [smiles, name] : items) {
            auto pMolecule = MoleculeFromSmiles(smiles, name);
            pMolecule->m_name = document.NewEntryName();
            document.AppendMolecule(std::move(pMolecule));
        }
        if (document.MoleculeCount() > 0)
            document.SetFocusIndex(0);
    }

    CConfigHomeGuard m_config;
    CTempDir m_dir;
    CQueuedAnswers m_answers;
};
