// The molecular searcher's substructure scan for the RDKit cross-check:
// writes the molecules of standard input ("SMILES" per line) into a name
// index in the directory of the first argument, then runs a structure search
// for each further argument "SMILES:atom:wild" (the atom's first `wild`
// hydrogens made wild free valences).  Prints "ENTRY <name> <key> <SMILES>"
// for every molecule written (keys are our writer's, which other readers need
// not read; the index may file a stereo centre as its mirror image when it
// writes the key again), "KEYS <n>" for the keys of the index, then per query
// "QUERY <argument>" and "HIT <name>" per hit.
#include "NameIndexFiles.h"
#include "core/model/Center.h"
#include "core/storage/Preferences.h"
#include "gui/databases/QMDList.h"
#include "gui/document/QuorDoc.h"

#include <QApplication>

#include <iostream>
#include <set>
#include <sstream>
#include <string>

namespace {

bool WriteIndex(const std::string& directory)
{
    CNameIndexFiles files(directory, "crosscheck");
    std::string smiles;
    int number = 0;
    while (std::getline(std::cin, smiles)) {
        if (smiles.empty())
            continue;
        const std::string name = "m" + std::to_string(++number);
        CMolecule molecule(name, name);
        std::string key;
        if (!molecule.ReadSmiles(smiles, "").empty() || !files.Add(molecule) ||
            molecule.GetSmiles(key) < 0) {
            std::cerr << "cannot add " << smiles << "\n";
            return false;
        }
        std::cout << "ENTRY " << name << " " << key << " " << smiles << "\n";
    }
    return files.Close();
}

bool SetQuery(CMolecule& query, const std::string& text)
{
    std::istringstream fields(text);
    std::string smiles;
    std::string atom;
    std::string wild;
    if (!std::getline(fields, smiles, ':') || !std::getline(fields, atom, ':') ||
        !std::getline(fields, wild) || !query.ReadSmiles(smiles, "").empty())
        return false;
    CCenter* pHeavy = query.GetAtom(std::stoi(atom));
    int left = std::stoi(wild);
    for (const auto& pAtom : query.m_geometry.m_atoms) {
        if (left > 0 && pAtom->m_element == 1 && pAtom->FindLinkTo(pHeavy) != nullptr) {
            pAtom->m_freeValence = 1;
            pAtom->m_wildcard = 1;
            --left;
        }
    }
    return pHeavy != nullptr && left == 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 3 || !WriteIndex(argv[1]))
        return 2;
    CNameDatabase index;
    index.Start(argv[1]);
    if (!index.Wait())
        return 2;
    RegisterSearchHitType();
    std::cout << "KEYS " << index.EntryCount() << "\n";
    GetPreferences().m_qcdFilters = kSearchByStructure | CQMDList::kMethodMask;
    GetPreferences().m_qcdMask = 0;
    GetPreferences().m_qcdDirectoryMask = 0xFFFFFFFFu;
    CQMDList list(nullptr, index);
    std::set<std::string> hits;
    bool done = false;
    QObject::connect(&list, &CQMDList::hitAdded, &list,
                     [&hits](const CSearchHit& hit) { hits.insert(hit.m_text3.toStdString()); });
    QObject::connect(&list, &CQMDList::complete, &list, [&done](bool) { done = true; });
    for (int i = 2; i < argc; ++i) {
        CQuorDoc document;
        if (!SetQuery(*document.NewMolecule(-1, "query", true), argv[i])) {
            std::cerr << "bad query " << argv[i] << "\n";
            return 2;
        }
        hits.clear();
        done = false;
        if (list.Search(&document) != 0)
            return 2;
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        std::cout << "QUERY " << argv[i] << "\n";
        for (const std::string& name : hits)
            std::cout << "HIT " << name << "\n";
    }
    return 0;
}
