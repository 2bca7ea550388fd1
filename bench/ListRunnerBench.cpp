// The list runner beside the bare engines on the same input files: water,
// benzene and hexane (20 atoms) with PM3 on MOPAC and B3LYP/6-31G* on
// NWChem.  Each case is timed alone, then the whole list of six molecules
// beside the sum of its bare engine runs (goal: within 1.1x).  A plain main
// printing ratios; the engines must be on PATH.  By default the cases that
// take seconds (benzene and hexane with B3LYP take minutes): --full for all.
#include "BenchSize.h"
#include "BenchTempDir.h"
#include "EngineJob.h"

#include "core/model/Center.h"
#include "core/molecule/Molecule.h"
#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/OpenResult.h"
#include "core/storage/Stream.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Runs each molecule twice, once through the list runner on a document and once as a bare engine
// job, and prints how the times compare. Both sides build the molecule with MakeMolecule from the
// same table row, so they start from the same SMILES and keywords. Each case gets temporary
// directories of its own, and its engine time is added to a total. One last document holding all
// the chosen cases is then run and set against that total.
struct CCase
{
    const char* m_name;
    const char* m_smiles;
    const char* m_keywords;
    bool m_fullOnly;
};

// The name serves as the molecule's name, its child in the document, the engine job's title and
// the printed label, so it must differ between rows.
const CCase kCases[] = {
    {"water_pm3", "O", "SOPT PM3", false},
    {"benzene_pm3", "c1ccccc1", "SOPT PM3", false},
    {"hexane_pm3", "CCCCCC", "SOPT PM3", false},
    {"water_b3lyp", "O", "SOPT B3LYP 6-31G*", false},
    {"benzene_b3lyp", "c1ccccc1", "SOPT B3LYP 6-31G*", true},
    {"hexane_b3lyp", "CCCCCC", "SOPT B3LYP 6-31G*", true},
};

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool MakeMolecule(const CCase& c, CMolecule& molecule)
{
    // ReadSmiles answers with text, and only an empty answer counts as success.
    if (!molecule.ReadSmiles(c.m_smiles, "").empty())
        return false;
    molecule.m_geometry.m_calculations.SetKeywordLine(c.m_keywords);
    return true;
}

bool WriteDocument(const std::string& path, const std::vector<const CCase*>& cases)
{
    CFileHandle document;
    if (document.Open(path, "w+", false) != OPEN_OK)
        return false;
    CFileHandle listHandle;
    std::vector<std::string> names;
    CFileHandle* pList = document.OpenOrCreateMoleculeList(listHandle, names);
    bool written = pList != nullptr;
    for (const CCase* pCase : cases) {
        CFileHandle child;
        CMolecule molecule(pCase->m_name, pCase->m_name);
        CMsgStack messages;
        // Once written is false, && skips creating and saving the remaining cases, but the loop
        // still releases and detaches, and the failure reaches the caller.
        written = written && child.OpenOrCreateChild(pCase->m_name, pList) &&
                  MakeMolecule(*pCase, molecule) && molecule.Save(child, messages) != 0;
        molecule.ReleaseStorage();
        child.Detach();
    }
    listHandle.Detach();
    document.Close();
    return written;
}

double RunCommand(const std::string& command)
{
    const auto start = std::chrono::steady_clock::now();
    // Both sides start through the shell, so its start-up weighs on both times alike. A failed
    // command is reported and its time still returned.
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "failed: %s\n", command.c_str());
    return Seconds(start);
}

// The bare engine on the input the runner writes for the molecule.
double BareEngine(const CCase& c, const std::string& directory)
{
    CMolecule molecule(c.m_name, c.m_name);
    if (!MakeMolecule(c, molecule))
        return 0.0;
    CEngineJob job;
    std::string error;
    if (TranslateCalculation(molecule.m_geometry.m_calculations, job, error) != 0)
        return 0.0;
    std::vector<CEngineAtom> atoms;
    for (const auto& pAtom : molecule.m_geometry.m_atoms)
        if (pAtom->m_element > 0)
            atoms.push_back({pAtom->m_element, {pAtom->GetX(), pAtom->GetY(), pAtom->GetZ()}});
    const bool mopac = job.m_engine == EEngine::Mopac;
    const std::string input = directory + (mopac ? "/job.mop" : "/job.nw");
    // The stream is a temporary that closes at the end of this statement, so the whole input is
    // written before the engine starts.
    std::ofstream(input) << (mopac ? MopacInput(job, atoms, c.m_name)
                                   : NwchemInput(job, atoms, c.m_name));
    // Changing directory first puts job.log, and what the engine writes to its working directory,
    // beside the input.
    return RunCommand("cd '" + directory + "' && " + (mopac ? "mopac job.mop" : "nwchem job.nw") +
                      " > job.log 2>&1");
}

double Runner(const std::string& document)
{
    // -m gets -1 here, where the throughput bench passes its job monitor's port.
    return RunCommand(std::string("'") + QUORVAT_LIST_RUNNER + "' '" + document +
                      "' -v 4 -g 1 -r P4 -m -1");
}

} // namespace

int main(int argc, char** argv)
{
    const bool full = BenchFullSize(argc, argv, "four molecules (B3LYP on water only)",
                                    "six molecules, B3LYP also on benzene and hexane");
    std::printf("%-16s %10s %10s %8s\n", "case", "runner s", "engine s", "ratio");
    double bareTotal = 0.0;
    std::vector<const CCase*> all;
    // By reference, because the addresses go into all and must still point into kCases after the
    // loop.
    for (const CCase& c : kCases) {
        if (c.m_fullOnly && !full)
            continue;
        CBenchTempDir bare;
        CBenchTempDir list;
        const double engine = BareEngine(c, bare.Path());
        const std::string document = list.File("list.quorvat");
        if (!WriteDocument(document, {&c}))
            return 1;
        const double runner = Runner(document);
        std::printf("%-16s %10.3f %10.3f %8.3f\n", c.m_name, runner, engine, runner / engine);
        bareTotal += engine;
        all.push_back(&c);
    }
    CBenchTempDir list;
    const std::string document = list.File("all.quorvat");
    if (!WriteDocument(document, all))
        return 1;
    const double runner = Runner(document);
    // The engines are not run again for the sum: with single runs of 1, 2, 3 and 4 s, the list may
    // take 11 s and still meet the goal.
    std::printf("%-16s %10.3f %10.3f %8.3f (goal: 1.1 or less)\n", "whole list", runner, bareTotal,
                runner / bareTotal);
    return 0;
}
