// Aligning every molecule of a document to its focus molecule: the progress
// dialog with its worker beside the same alignments run in a plain loop (a
// plain main printing both times and their ratio; goal within 1.2x).
//   500 molecules of 30 atoms; the matcher stands in for the library with one
//   centroid-to-centroid match per molecule.
// Then the symmetry library of the build's support directory:
//   - 100 molecules of 30 to 60 atoms, each superposed onto a turned, shifted
//     and shaken copy of itself, atom i onto atom i, by the library beside
//     RDKit's MolAlign::alignMol with the same atom map (goal: per molecule
//     within 2x); the whole alignment by atoms (segment matching over every
//     symmetric match, then the fits) is printed beside it;
//   - the segment matching of hexamethylbenzene and of adamantane onto
//     themselves, time per complete match (goal: within 2x of each other).
#include "core/molecule/Alignment.h"
#include "core/molecule/Molecule.h"
#include "core/records/MatchList.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/tools/SymLibrary.h"
#include "gui/document/AlignProgressDialog.h"
#include "gui/document/QuorDoc.h"
#include "util/MatrixMath.h"

#include <GraphMol/Conformer.h>
#include <GraphMol/MolAlign/AlignMolecules.h>
#include <GraphMol/RWMol.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMolecules = 500;
constexpr int kAtoms = 30;
constexpr int kRounds = 20;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string ChainXyz(int shift)
{
    std::string text = std::to_string(kAtoms) + "\nchain\n";
    for (int i = 0; i < kAtoms; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "C %.3f %.3f %.3f\n", 1.25 * i, (i % 2) * 0.85,
                      0.01 * shift);
        text += line;
    }
    return text;
}

bool Match(const CMolecule& templateMolecule, const CMolecule& molecule, uint32_t,
           CMatchList& matches)
{
    double a[3] = {0, 0, 0};
    double b[3] = {0, 0, 0};
    for (int i = 0; i < molecule.NumberOfAtoms(); ++i) {
        double xyz[3];
        molecule.GetAtomPosition(i, xyz);
        for (int k = 0; k < 3; ++k)
            a[k] += xyz[k] / molecule.NumberOfAtoms();
    }
    for (int i = 0; i < templateMolecule.NumberOfAtoms(); ++i) {
        double xyz[3];
        templateMolecule.GetAtomPosition(i, xyz);
        for (int k = 0; k < 3; ++k)
            b[k] += xyz[k] / templateMolecule.NumberOfAtoms();
    }
    CMatch match;
    match.m_score = 0.9;
    identityMatrix4d(match.m_transform);
    for (int k = 0; k < 3; ++k)
        match.m_transform[12 + k] = b[k] - a[k];
    matches.Add(match);
    return true;
}

void Fill(CQuorDoc& document)
{
    for (int i = 0; i < kMolecules; ++i) {
        CMolecule* pMolecule = document.NewMolecule(-1, "", i == 0);
        CStream text;
        CMsgStack messages;
        if (!text.OpenMemory() || !text.WriteText(ChainXyz(i)))
            return;
        text.Rewind();
        pMolecule->ReadXYZ(text, messages);
    }
}

// The worker's steps without the dialog, the thread and the events.
double PlainRun(CQuorDoc& document)
{
    const Clock::time_point start = Clock::now();
    CMolecule* pFocus = document.GetFocus();
    CMolecule templateMolecule("", "");
    templateMolecule.CopyGeometry(*pFocus);
    templateMolecule.PerceiveAromaticity();
    CAlignment alignment;
    CStream log;
    (void)log.OpenMemory();
    CMatchList matches;
    for (int i = 0; i < document.MoleculeCount(); ++i) {
        CMolecule* pMolecule = document.GetMolecule(i);
        if (pMolecule == pFocus)
            continue;
        alignment.SetMolecule(*pMolecule, "", -1, 0);
        matches.Clear();
        if (!alignment.Run(templateMolecule, matches, log) || matches.Count() == 0)
            continue;
        pMolecule->m_rules.SetOrRemoveRule("Align Scores", "=0.90");
        double view[16];
        pFocus->GetViewMatrix(view);
        multiplyMatrix4d(view, matches.GetAt(0)->m_transform);
        pMolecule->SetViewMatrix(view);
    }
    return Seconds(start);
}

// As the align command runs it: the dialog is shown modally, its progress
// painted, until the worker's end closes it.
double DialogRun(CQuorDoc& document)
{
    const Clock::time_point start = Clock::now();
    CAlignProgressDialog dialog(document, nullptr);
    dialog.exec();
    return Seconds(start);
}

// ---- the library case ----

constexpr int kLibraryRounds = 50;
constexpr int kRecordSize = 80;

// Drug-sized molecules of 30 to 60 atoms with their hydrogens.
const char* const kLibrarySmiles[] = {
    "CC(C)Cc1ccc(cc1)C(C)C(=O)O",     "COc1ccc2cc(ccc2c1)C(C)C(=O)O",
    "CN(C)CCOC(c1ccccc1)c1ccccc1",    "CCN(CC)CC(=O)Nc1c(C)cccc1C",
    "CCCCCCCCCCO",                    "CCCCCCCCCCCCCCCC",
    "CCN(CC)CCOC(=O)c1ccc(N)cc1",     "CC(C)NCC(O)COc1ccc(CC(N)=O)cc1",
    "CC(C)NCC(O)COc1cccc2ccccc12",    "CCCCCCCCCCCCCCCCCC(=O)O",
};

struct CPair
{
    std::vector<int> m_elements;
    std::vector<double> m_reference;
    std::vector<double> m_probe;
    std::unique_ptr<CMolecule> m_pTemplate;
    std::unique_ptr<CMolecule> m_pMolecule;
};

// The molecule read from SMILES, and a copy turned, shifted and shaken by up
// to 0.1 angstrom.
CPair MakePair(const char* pSmiles, unsigned seed)
{
    CPair pair;
    pair.m_pTemplate = std::make_unique<CMolecule>("", "");
    pair.m_pTemplate->ReadSmiles(pSmiles, "");
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double angle = 3.0 * unit(random);
    double axis[3] = {unit(random), unit(random), unit(random) + 2.0};
    const double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    for (double& value : axis)
        value /= length;
    const double c = std::cos(angle);
    const double sn = std::sin(angle);
    const double t = 1 - c;
    const double r[9] = {t * axis[0] * axis[0] + c,           t * axis[0] * axis[1] - sn * axis[2],
                         t * axis[0] * axis[2] + sn * axis[1], t * axis[0] * axis[1] + sn * axis[2],
                         t * axis[1] * axis[1] + c,           t * axis[1] * axis[2] - sn * axis[0],
                         t * axis[0] * axis[2] - sn * axis[1], t * axis[1] * axis[2] + sn * axis[0],
                         t * axis[2] * axis[2] + c};
    for (int i = 0; i < pair.m_pTemplate->NumberOfAtoms(); ++i) {
        double p[3];
        pair.m_pTemplate->GetAtomPosition(i, p);
        double q[3];
        for (int k = 0; k < 3; ++k)
            q[k] = r[3 * k] * p[0] + r[3 * k + 1] * p[1] + r[3 * k + 2] * p[2] + 3.0 * (k + 1) +
                   0.1 * unit(random);
        pair.m_elements.push_back(pair.m_pTemplate->GetAtomicNumber(i));
        pair.m_reference.insert(pair.m_reference.end(), p, p + 3);
        pair.m_probe.insert(pair.m_probe.end(), q, q + 3);
    }
    pair.m_pMolecule = std::make_unique<CMolecule>("", "");
    pair.m_pMolecule->CopyGeometry(*pair.m_pTemplate);
    pair.m_pMolecule->SetCoordinates(pair.m_probe);
    return pair;
}

// Ours: the records of atom i onto atom i, the library's fit, the probe moved.
double OurFit(const CSymLibrary& library, const CPair& pair, std::vector<unsigned char>& records,
              std::vector<double>& moved)
{
    const int count = static_cast<int>(pair.m_elements.size());
    records.assign(static_cast<size_t>(count) * kRecordSize, 0);
    for (int i = 0; i < count; ++i) {
        unsigned char* pRecord = &records[static_cast<size_t>(i) * kRecordSize];
        const int32_t fit = 1;
        std::memcpy(pRecord, &pair.m_elements[static_cast<size_t>(i)], 4);
        std::memcpy(pRecord + 4, &fit, 4);
        std::memcpy(pRecord + 8, &pair.m_reference[3 * static_cast<size_t>(i)], 24);
        std::memcpy(pRecord + 32, &pair.m_probe[3 * static_cast<size_t>(i)], 24);
    }
    double first = 0;
    double rmsd = 0;
    double m[16];
    int matched = 0;
    library.AlignCoordinates(count, records.data(), kRecordSize, 3, &first, &rmsd, m, &matched, 0);
    moved.resize(pair.m_probe.size());
    for (int i = 0; i < count; ++i) {
        const double* p = &pair.m_probe[3 * static_cast<size_t>(i)];
        for (int k = 0; k < 3; ++k)
            moved[3 * static_cast<size_t>(i) + k] = m[k] * p[0] + m[4 + k] * p[1] + m[8 + k] * p[2] + m[12 + k];
    }
    return rmsd;
}

std::unique_ptr<RDKit::RWMol> RdkitMolecule(const std::vector<int>& elements,
                                            const std::vector<double>& xyz)
{
    auto pMolecule = std::make_unique<RDKit::RWMol>();
    auto* pConformer = new RDKit::Conformer(static_cast<unsigned>(elements.size()));
    for (size_t i = 0; i < elements.size(); ++i) {
        pMolecule->addAtom(new RDKit::Atom(elements[i]), false, true);
        pConformer->setAtomPos(static_cast<unsigned>(i),
                               RDGeom::Point3D(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]));
    }
    pMolecule->addConformer(pConformer, true);
    return pMolecule;
}

void LibraryCase()
{
    const CSymLibrary& library = CSymLibrary::Instance();
    CMsgStack messages;
    if (!library.IsAvailable(messages)) {
        std::printf("library case: %s\n", messages.Text(0).c_str());
        return;
    }
    std::vector<CPair> pairs;
    int smallest = 1 << 30;
    int largest = 0;
    for (unsigned i = 0; i < 100; ++i) {
        pairs.push_back(MakePair(kLibrarySmiles[i % 10], i));
        smallest = std::min(smallest, static_cast<int>(pairs.back().m_elements.size()));
        largest = std::max(largest, static_cast<int>(pairs.back().m_elements.size()));
    }
    RDKit::MatchVectType identity;
    std::vector<std::unique_ptr<RDKit::RWMol>> references;
    std::vector<std::unique_ptr<RDKit::RWMol>> probes;
    for (const CPair& pair : pairs) {
        references.push_back(RdkitMolecule(pair.m_elements, pair.m_reference));
        probes.push_back(RdkitMolecule(pair.m_elements, pair.m_probe));
    }
    std::vector<unsigned char> records;
    std::vector<double> moved;
    double ours = 1e9;
    double theirs = 1e9;
    double largestDifference = 0.0;
    for (int round = 0; round < kLibraryRounds; ++round) {
        Clock::time_point start = Clock::now();
        double sum = 0.0;
        for (const CPair& pair : pairs)
            sum += OurFit(library, pair, records, moved);
        ours = std::min(ours, Seconds(start));
        // A fresh probe each round: alignMol moves the probe's coordinates.
        for (size_t i = 0; i < pairs.size(); ++i)
            probes[i] = RdkitMolecule(pairs[i].m_elements, pairs[i].m_probe);
        start = Clock::now();
        double theirSum = 0.0;
        for (size_t i = 0; i < pairs.size(); ++i) {
            identity.clear();
            for (int a = 0; a < static_cast<int>(pairs[i].m_elements.size()); ++a)
                identity.push_back({a, a});
            theirSum += RDKit::MolAlign::alignMol(*probes[i], *references[i], -1, -1, &identity);
        }
        theirs = std::min(theirs, Seconds(start));
        largestDifference = std::max(largestDifference, std::fabs(sum - theirSum));
    }
    std::printf("library fit, 100 molecules of %d to %d atoms, atom i onto atom i: ours %.1f us, "
                "RDKit alignMol %.1f us per molecule, ratio %.2f (goal <= 2); RMSD sums differ "
                "by %.2g\n",
                smallest, largest, 1e6 * ours / 100, 1e6 * theirs / 100, ours / theirs,
                largestDifference);

    // The whole alignment by atoms of the same molecules.
    CAlignment alignment;
    alignment.m_mode = CAlignment::kByStructure;
    CStream log;
    (void)log.OpenMemory();
    CMatchList matches;
    const Clock::time_point start = Clock::now();
    int aligned = 0;
    for (CPair& pair : pairs) {
        alignment.SetMolecule(*pair.m_pMolecule, "", -1, 0);
        matches.Clear();
        if (alignment.Run(*pair.m_pTemplate, matches, log) && matches.Count() > 0)
            ++aligned;
    }
    std::printf("alignment by atoms (every symmetric match fitted): %.2f ms per molecule, %d of "
                "100 aligned\n",
                1e3 * Seconds(start) / 100, aligned);
}

// Seconds per complete match of the molecule's segment matching onto itself.
double PerMatch(const char* pSmiles, int& matchCount)
{
    CMolecule templateMolecule("", "");
    templateMolecule.ReadSmiles(pSmiles, "");
    CAlignment alignment;
    alignment.m_mode = CAlignment::kByStructure;
    alignment.SetMolecule(templateMolecule, "", -1, 0);
    CMatchList matches;
    // Counting pass: every fit writes one log line at print level 2.
    CStream log;
    (void)log.OpenMemory();
    alignment.m_printLevel = 2;
    alignment.Run(templateMolecule, matches, log);
    const std::string text(reinterpret_cast<const char*>(log.GetData()),
                           static_cast<size_t>(std::max(0, log.GetSize())));
    matchCount = 0;
    for (size_t at = text.find("alignCoords4"); at != std::string::npos;
         at = text.find("alignCoords4", at + 1))
        ++matchCount;
    alignment.m_printLevel = 0;
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        matches.Clear();
        const Clock::time_point start = Clock::now();
        alignment.Run(templateMolecule, matches, log);
        best = std::min(best, Seconds(start));
    }
    return matchCount > 0 ? best / matchCount : 0.0;
}

void SegmentMatchCase()
{
    CMsgStack messages;
    if (!CSymLibrary::Instance().IsAvailable(messages))
        return;
    int hexamethylMatches = 0;
    int adamantaneMatches = 0;
    const double hexamethyl = PerMatch("Cc1c(C)c(C)c(C)c(C)c1C", hexamethylMatches);
    const double adamantane = PerMatch("C1C2CC3CC1CC(C2)C3", adamantaneMatches);
    std::printf("segment matching onto itself: hexamethylbenzene %d matches, %.2f us each; "
                "adamantane %d matches, %.2f us each; ratio %.2f (goal within 2x)\n",
                hexamethylMatches, 1e6 * hexamethyl, adamantaneMatches, 1e6 * adamantane,
                adamantane > 0 ? hexamethyl / adamantane : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The libraries of this build, wherever the benchmark is started from.
    setenv("QUORVAT_SUPPORT_DIR", QUORVAT_SUPPORT_DIR, 0);
    QApplication application(argc, argv);
    CAlignment::SetMatcher(Match);
    CQuorDoc plainDocument;
    Fill(plainDocument);
    CQuorDoc dialogDocument;
    Fill(dialogDocument);
    // The best of several rounds, taken in turns, so that neither side pays
    // alone for a busy machine or for cold caches; a run lasts milliseconds,
    // so enough rounds are taken for the best to be a quiet one.
    double plain = 1e9;
    double dialog = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        plain = std::min(plain, PlainRun(plainDocument));
        dialog = std::min(dialog, DialogRun(dialogDocument));
    }
    std::printf("align %d molecules of %d atoms: plain %.4f s, dialog %.4f s, ratio %.2f "
                "(goal <= 1.2)\n",
                kMolecules, kAtoms, plain, dialog, dialog / plain);
    CAlignment::SetMatcher({});
    LibraryCase();
    SegmentMatchCase();
    return 0;
}
