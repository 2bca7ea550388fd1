// The reaction database searcher over 50,000 reaction entries with arrows,
// made by the benchmark (a plain main printing times and ratios; an entry
// count as the first argument replaces 50,000; offscreen unless another Qt
// platform is chosen):
//   - a reaction query (bromide leaving beside chloride, four passes) beside the
//     plain query of the same reactant (one pass) over the same index
//     (goal: within 4.5x);
//   - the one-pass scan's time per entry beside the molecular searcher's
//     over the same entries (goal: within 1.3x).

#include "BenchTempDir.h"
#include "core/model/Center.h"
#include "core/molecule/Molecule.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"
#include "gui/databases/QMDList.h"
#include "gui/databases/QRDList.h"
#include "gui/document/QuorDoc.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unordered_set>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kEntries = 50000;
// Rounds of the three searches; each time is the best of its rounds.
constexpr int kRounds = 3;
// The carbon-bromine pair moving onto the bromine (an arrow that would make a
// new bond has no text form: records and queries carry this one).
constexpr const char* kArrows = "<2,1:1>";

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Candidate n: "[Cl-].BrC" and a tail: chloride, then the bromide that
// leaves the carbon (atoms 0, 1 and 2), so that every entry carries
// the same arrow.
std::string Candidate(size_t n)
{
    const char* const cores[] = {"c1ccc(cc1)",  "c1ccncc1", "C1CCN(CC1)", "c1cc(O)ccc1",
                                 "c1ccc(F)cc1", "C1CC1",    "c1csc(n1)",  "C1CCOC1"};
    const char* const linkers[] = {"C(=O)N", "CC", "OC", "NC(=O)", "C=C", "N", "CO", "S"};
    const char* const groups[] = {"C",        "CC",       "CCC",     "C(C)C", "O",   "N",
                                  "Cl",       "F",        "C(=O)O",  "C#N",   "OC",  "NC",
                                  "C(F)(F)F", "CO",       "CN",      "CCO",   "CCN", "OCC",
                                  "C(=O)N",   "c1ccccc1", "C1CCCC1", "CS",    "NN",  "C=O"};
    const size_t nc = std::size(cores);
    const size_t nl = std::size(linkers);
    const size_t ng = std::size(groups);
    const size_t c = n % nc;
    const size_t l = (n / nc) % nl;
    const size_t a = (n / (nc * nl)) % ng;
    const size_t b = (n / (nc * nl * ng)) % ng;
    const size_t d = n / (nc * nl * ng * ng); // further rounds lengthen the chain
    return "[Cl-].BrC" + std::string(d, 'C') + groups[a] + cores[c] + linkers[l] + groups[b];
}

// The index records of `count` reactions of distinct keys; their entry file
// only has to be long enough for the records' offsets.
void WriteIndex(const std::string& directory, size_t count)
{
    std::ofstream(directory + "/bench.qventry") << std::string(count + 1, 'x');
    CStream index;
    if (!index.OpenFile(directory + "/bench.qvindex", "w"))
        std::abort();
    std::unordered_set<std::string> keys;
    for (size_t n = 0; keys.size() < count; ++n) {
        const std::string name = "r" + std::to_string(n);
        CMolecule molecule(name, name);
        (void)molecule.ReadSmiles(Candidate(n), kArrows);
        std::string key;
        (void)molecule.GetSmiles(key);
        if (!keys.insert(key).second)
            continue;
        molecule.m_geometry.m_calculations.m_options[5] = "3-21G";
        const auto offset = static_cast<int32_t>(keys.size() - 1);
        if (!molecule.WriteIndexRecord(index, "bench", offset, "", 0, 0, 0))
            std::abort();
    }
    if (!index.CloseChecked())
        std::abort();
}

// Seconds from Search to complete, and the hits.
template <class List> double Run(List& list, CQuorDoc& document, int& hits)
{
    bool done = false;
    hits = 0;
    const auto hitConnection =
        QObject::connect(&list, &List::hitAdded, &list, [&hits](const CSearchHit&) { ++hits; });
    const auto doneConnection =
        QObject::connect(&list, &List::complete, &list, [&done](bool) { done = true; });
    const auto start = Clock::now();
    if (list.Search(&document) != 0)
        std::abort();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = Seconds(Clock::now() - start);
    QObject::disconnect(hitConnection);
    QObject::disconnect(doneConnection);
    return seconds;
}

// The reactant with one wild valence on its carbon, so that every pass scans.
void SetQuery(CQuorDoc& document, bool arrows)
{
    CMolecule* pQuery = document.NewMolecule(-1, "query", true);
    (void)pQuery->ReadSmiles("[Cl-].BrC", arrows ? kArrows : "");
    CCenter* pCarbon = pQuery->GetAtom(2);
    for (const auto& pAtom : pQuery->m_geometry.m_atoms) {
        if (pAtom->m_element == 1 && pAtom->FindLinkTo(pCarbon) != nullptr) {
            pAtom->m_freeValence = 1;
            pAtom->m_wildcard = 1;
            return;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Nothing is shown: without a platform chosen, none is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // A smaller count may be given for a quick look.
    const size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : kEntries;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    RegisterSearchHitType();
    CPreferences& preferences = GetPreferences();
    preferences.m_rdbFilters = kSearchByStructure | CQRDList::kMethodMask;
    preferences.m_qcdFilters = kSearchByStructure | CQMDList::kMethodMask;
    preferences.m_rdbMask = preferences.m_qcdMask = 0;
    preferences.m_rdbDirectoryMask = preferences.m_qcdDirectoryMask = 0xFFFFFFFFu;

    CBenchTempDir dir;
    const auto start = Clock::now();
    WriteIndex(dir.Path(), count);
    CNameDatabase index;
    index.Start(dir.Path());
    if (!index.Wait())
        return 1;
    const double entries = static_cast<double>(index.EntryCount());
    std::printf("%zu reaction entries made and loaded in %.1f s\n", index.EntryCount(),
                Seconds(Clock::now() - start));

    CQRDList reactions(nullptr, index);
    CQMDList molecules(nullptr, index);
    CQuorDoc reactionDocument;
    SetQuery(reactionDocument, true);
    CQuorDoc plainDocument;
    SetQuery(plainDocument, false);
    // The three searches take turns, so that a change in the machine's load
    // falls on each of them alike.
    double reaction = 1e30;
    double plain = 1e30;
    double molecular = 1e30;
    int reactionHits = 0;
    int plainHits = 0;
    int molecularHits = 0;
    for (int round = 0; round < kRounds; ++round) {
        reaction = std::min(reaction, Run(reactions, reactionDocument, reactionHits));
        plain = std::min(plain, Run(reactions, plainDocument, plainHits));
        molecular = std::min(molecular, Run(molecules, plainDocument, molecularHits));
    }
    std::printf("reaction query, four passes: %.3f s, %d hits\n", reaction, reactionHits);
    std::printf("plain query, one pass:       %.3f s, %d hits\n", plain, plainHits);
    std::printf("molecular searcher, same query: %.3f s, %d hits\n", molecular, molecularHits);
    std::printf("reaction over plain: %.2f (goal: within 4.5)\n", reaction / plain);
    std::printf("per entry, one pass over the molecular searcher: %.2f (goal: within 1.3; "
                "%.2f us against %.2f us)\n",
                plain / molecular, plain / entries * 1e6, molecular / entries * 1e6);
    return 0;
}
