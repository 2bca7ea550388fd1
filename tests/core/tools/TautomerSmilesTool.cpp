// Prints, for each SMILES argument, the standard SMILES of every tautomer the
// enumerator reaches stepping forwards and backwards from it, one line each:
// the input, a tab and the tautomer.  With --list first, the lines give the
// generated list instead, in its order, the start included.  With --paths
// first, the list of the molecule as other ways into the program give it:
// the input, a tab, the way, a tab and the tautomer.  An input that cannot
// be read prints "error" after the tab.  The cross-check script judges the
// lines.
#include "core/fileio/ImportFile.h"
#include "core/formats/Molfile.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/molecule/Molecule.h"
#include "core/smiles/SmilesReader.h"
#include "core/smiles/SmilesWriter.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/tools/TautomerEnumerator.h"

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kMostSteps = 1000;

std::string StandardSmiles(CFragment& fragment)
{
    std::string smiles;
    std::string arrows;
    CSmilesWriter(SmilesDialect::Standard).WriteSmiles(fragment, smiles, arrows);
    return smiles;
}

// Steps one way until the position comes back to 0.
void Collect(CTautomerEnumerator& enumerator, const CFragment& start, bool forward,
             std::set<std::string>& out)
{
    enumerator.Start(start);
    for (int step = 0; step < kMostSteps; ++step) {
        CFragment tautomer;
        const uint64_t position =
            forward ? enumerator.Next(tautomer) : enumerator.Previous(tautomer);
        if (position == 0)
            return;
        out.insert(StandardSmiles(tautomer));
    }
}

void PrintList(const std::string& input, const std::string& way, CTautomerEnumerator& enumerator)
{
    std::vector<std::unique_ptr<CFragment>> tautomers;
    if (!enumerator.CollectTautomers(tautomers, kMostSteps))
        std::printf("%s\t%s\tcut\n", input.c_str(), way.c_str());
    for (const auto& pTautomer : tautomers)
        std::printf("%s\t%s\t%s\n", input.c_str(), way.c_str(), StandardSmiles(*pTautomer).c_str());
}

void PrintListOf(const std::string& input, const std::string& way, const CFragment& start)
{
    CTautomerEnumerator enumerator;
    enumerator.Start(start);
    PrintList(input, way, enumerator);
}

// Opened from a molfile with every hydrogen an atom, as a file of another
// program is.
void ListFromMolfile(const std::string& input, CFragment& fragment)
{
    CStream out;
    if (!out.OpenMemory() || !CMolfile().Write(out, fragment, "molecule")) {
        std::printf("%s\tmolfile\terror\n", input.c_str());
        return;
    }
    out.Rewind();
    CMolecule molecule("M", "M");
    std::string name;
    CMsgStack messages;
    if (ImportMoleculeStream(molecule, out, name, messages) != 1) {
        std::printf("%s\tmolfile\terror\n", input.c_str());
        return;
    }
    PrintListOf(input, "molfile", molecule.m_geometry);
}

// Saved with a document and opened again.
void ListAfterReopening(const std::string& input, CFragment& fragment)
{
    CStream stream;
    CFragment reopened;
    uint64_t modelMask = 0;
    CMsgStack messages;
    const bool written = stream.OpenMemory() && fragment.WriteStream(stream);
    stream.Rewind();
    if (!written || !reopened.ReadStream(stream, modelMask, messages)) {
        std::printf("%s\treopened\terror\n", input.c_str());
        return;
    }
    PrintListOf(input, "reopened", reopened);
}

// The heavy atoms alone with Kekule bonds, as drawn in the builder, given
// their hydrogens by its valence fill.
void ListAfterFilling(const std::string& input, const CFragment& source)
{
    CFragment fragment;
    fragment.Assign(source);
    CTautomerEnumerator::Kekulize(fragment);
    CMolecule molecule("M", "M");
    CGeometry& geometry = molecule.m_geometry;
    std::vector<int> index(fragment.m_atoms.size(), -1);
    int count = 0;
    for (size_t i = 0; i < fragment.m_atoms.size(); ++i) {
        const CCenter& atom = *fragment.m_atoms[i];
        if (atom.m_element == 1)
            continue;
        geometry.AddAtom(atom.m_element, atom.m_hybrid, 0, atom.GetX(), atom.GetY(), atom.GetZ());
        index[i] = count++;
    }
    auto indexOf = [&fragment, &index](const CCenter* pAtom) {
        for (size_t i = 0; i < fragment.m_atoms.size(); ++i)
            if (fragment.m_atoms[i].get() == pAtom)
                return index[i];
        return -1;
    };
    for (const auto& pLink : fragment.m_links) {
        const int a = indexOf(pLink->AtomA());
        const int b = indexOf(pLink->AtomB());
        if (a >= 0 && b >= 0)
            geometry.AddLinkByIndex(a, b, pLink->m_bondType);
    }
    geometry.FillValences(true);
    PrintListOf(input, "filled", geometry);
}

// Stepped once with the tool, then listed from there: the enumerator follows
// the molecule it built instead of starting again.
void ListAfterAStep(const std::string& input, const CFragment& fragment)
{
    CTautomerEnumerator enumerator;
    enumerator.Start(fragment);
    CFragment stepped;
    enumerator.Next(stepped);
    enumerator.Follow(stepped);
    PrintList(input, "stepped", enumerator);
}

void PrintWays(const std::string& input, CFragment& fragment)
{
    PrintListOf(input, "smiles", fragment);
    ListFromMolfile(input, fragment);
    ListAfterReopening(input, fragment);
    ListAfterFilling(input, fragment);
    ListAfterAStep(input, fragment);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool list = mode == "--list";
    const bool paths = mode == "--paths";
    for (int i = list || paths ? 2 : 1; i < argc; ++i) {
        const std::string input = argv[i];
        CFragment fragment;
        CSmilesReader reader;
        if (reader.ReadSmiles(fragment, input) != 0 || !reader.m_error.empty()) {
            std::printf("%s\terror\n", input.c_str());
            continue;
        }
        if (paths) {
            PrintWays(input, fragment);
            continue;
        }
        CTautomerEnumerator enumerator;
        if (list) {
            enumerator.Start(fragment);
            std::vector<std::unique_ptr<CFragment>> tautomers;
            if (!enumerator.CollectTautomers(tautomers, kMostSteps))
                std::printf("%s\tcut\n", input.c_str());
            for (const auto& pTautomer : tautomers)
                std::printf("%s\t%s\n", input.c_str(), StandardSmiles(*pTautomer).c_str());
            continue;
        }
        std::set<std::string> tautomers;
        Collect(enumerator, fragment, true, tautomers);
        Collect(enumerator, fragment, false, tautomers);
        for (const std::string& smiles : tautomers)
            std::printf("%s\t%s\n", input.c_str(), smiles.c_str());
    }
    return 0;
}
