// The formula functions that measure and identify the row's molecule.
//
// 1. A sheet of 1,000 molecules of 30 to 60 atoms with the columns
//    @distance, @angle, @mulliken, @parea(N:,O:), @formula, @smiles and
//    @cas, every cell with a fresh evaluator as the spreadsheet makes it,
//    beside the same quantities from direct calls to the model in a plain
//    C++ loop, both making each cell's display text.  The CPK areas are
//    cached by the geometry in both runs; the SMILES texts are written
//    afresh in both, and read cached in a line of its own that only shows
//    the evaluator's fixed cost of a cell.  Prints the ratio per column
//    (goal: each within 5x).
// 2. @cpkarea over 100 fresh molecules of 400 atoms beside one direct CPK
//    call per fresh molecule (goal: within 1.2x).
// A plain main; the CPK library comes from the support directory.  A cell
// that fails fails the benchmark.

#include "core/formula/FormulaEvaluator.h"
#include "core/formula/SheetDocument.h"
#include "core/model/Center.h"
#include "core/model/Link.h"
#include "core/molecule/Molecule.h"
#include "core/molecule/NameLookup.h"
#include "core/sheet/Sheet.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
constexpr int kSheetMolecules = 1000;
constexpr int kCpkMolecules = 100;
constexpr int kCpkAtoms = 400;

// A zigzag chain of heavy atoms A1, A2, ... (every fifth a nitrogen, every
// seventh an oxygen, the rest carbons), each filled with hydrogens; 10 to
// 20 heavy atoms make 30 to 60 atoms or so.
void BuildChain(CMolecule& molecule, int heavy, int seed)
{
    CGeometry& g = molecule.m_geometry;
    std::vector<CCenter*> chain;
    for (int i = 0; i < heavy; ++i) {
        const int element = i % 7 == 6 ? 8 : (i % 5 == 4 ? 7 : 6);
        const double x = 1.27 * i;
        const double y = i % 2 == 0 ? 0.44 : -0.44;
        const double z = 0.01 * ((seed + i) % 13);
        CCenter* pAtom = g.AddNamedAtom("A" + std::to_string(i + 1), element, 4, 0, x, y, z);
        pAtom->SetExtra(&CCenterExtras::m_mullikenCharge, -0.1 + 0.001 * ((seed * 31 + i) % 200));
        if (!chain.empty())
            g.AddLink(chain.back(), pAtom, CLink::kSingle);
        chain.push_back(pAtom);
    }
    for (int i = 0; i < heavy; ++i) {
        CCenter* pAtom = chain[static_cast<size_t>(i)];
        const int valence = pAtom->m_element == 6 ? 4 : (pAtom->m_element == 7 ? 3 : 2);
        const int bonds = (i > 0 ? 1 : 0) + (i + 1 < heavy ? 1 : 0);
        const double side = i % 2 == 0 ? 1.0 : -1.0;
        for (int h = 0; h < valence - bonds; ++h) {
            const double along = h == 2 ? (i == 0 ? -1.0 : 1.0) : 0.0;
            const double zOffset = h == 0 ? 0.9 : (h == 1 ? -0.9 : 0.0);
            CCenter* pH = g.AddNamedAtom("H" + std::to_string(i + 1) + "_" + std::to_string(h), 1,
                                         1, 0, pAtom->GetX() + along, pAtom->GetY() + side * 0.6,
                                         pAtom->GetZ() + zOffset);
            g.AddLink(pAtom, pH, CLink::kSingle);
        }
    }
}

// The compounds of every other molecule, keyed by SMILES.
class CBenchCompounds : public CNameLookup
{
public:
    bool LookupName(const std::string& smiles, std::string& name, uint32_t& cas) const override
    {
        const auto found = m_cas.find(smiles);
        if (found == m_cas.end())
            return false;
        name = "compound";
        cas = found->second;
        return true;
    }
    bool LookupHeat(const std::string&, double&) const override { return false; }

    std::unordered_map<std::string, uint32_t> m_cas;
};

class CBenchSheet : public CSheetDocument
{
public:
    int SheetRowCount() const override { return static_cast<int>(m_molecules.size()); }
    CMolecule* SheetRowMolecule(int index) const override
    {
        return index >= 0 && index < SheetRowCount() ? m_molecules[index].get() : nullptr;
    }
    const CSheet& GetSheet() const override { return m_sheet; }
    CCharts* GetSheetCharts() const override { return nullptr; }

    std::vector<std::unique_ptr<CMolecule>> m_molecules;
    CSheet m_sheet;
};

std::unique_ptr<CBenchSheet> ChainSheet()
{
    auto pSheet = std::make_unique<CBenchSheet>();
    char path[32];
    for (int i = 0; i < kSheetMolecules; ++i) {
        std::snprintf(path, sizeof path, "M%04d", i + 1);
        auto pMolecule = std::make_unique<CMolecule>(path, path);
        BuildChain(*pMolecule, 10 + i % 11, i);
        pSheet->m_molecules.push_back(std::move(pMolecule));
    }
    return pSheet;
}

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Best(const std::function<double()>& run)
{
    double best = 1e300;
    for (int i = 0; i < kRounds; ++i)
        best = std::min(best, run());
    return best;
}

std::string NumberText(double number)
{
    char text[64];
    std::snprintf(text, sizeof text, "%#.9g", number);
    return text;
}

std::string CasText(uint32_t n)
{
    char text[32];
    std::snprintf(text, sizeof text, "%u-%02u-%u", n / 1000, (n / 10) % 100, n % 10);
    return text;
}

struct CColumn
{
    const char* rule;
    // The cell's text from direct calls; false when the model has no value.
    std::function<bool(CMolecule&, std::string&)> direct;
    // Before every timed run of either kind, untimed; may be empty.
    std::function<void(CMolecule&)> prepare;
};

void ForgetSmiles(CMolecule& molecule)
{
    molecule.m_geometry.m_smiles.clear();
}

std::vector<CColumn> Columns()
{
    return {
        {"=@distance(A1,A3)",
         [](CMolecule& m, std::string& text) {
             double d = 0.0;
             const int status = m.DistanceBetween(m.GetAtom(0), m.GetAtom(2), &d);
             text = NumberText(d);
             return status == 1;
         }},
        {"=@angle(A1,A2,A3)",
         [](CMolecule& m, std::string& text) {
             double a = 0.0;
             const int status = m.AngleBetween(m.GetAtom(0), m.GetAtom(1), m.GetAtom(2), &a);
             text = NumberText(a);
             return status == 1;
         }},
        {"=@mulliken(A2)",
         [](CMolecule& m, std::string& text) {
             text = NumberText(m.GetMullikenCharge(1));
             return true;
         }},
        {"=@parea(N:,O:)",
         [](CMolecule& m, std::string& text) {
             double nitrogen = 0.0;
             double oxygen = 0.0;
             const bool ok = m.GetElementArea(7, &nitrogen, true) == 0 &&
                             m.GetElementArea(8, &oxygen, true) == 0;
             text = NumberText(nitrogen + oxygen);
             return ok;
         }},
        {"=@formula",
         [](CMolecule& m, std::string& text) {
             text = m.GetFormula(0);
             return true;
         }},
        // written afresh: the geometry's cached text makes a cell of nothing but a copy, where
        // the evaluator's fixed cost of a cell (a tenth of a microsecond) is all there is
        {"=@smiles", [](CMolecule& m, std::string& text) { return m.GetSmiles(text) == 0; },
         ForgetSmiles},
        {"=@smiles (cached)",
         [](CMolecule& m, std::string& text) { return m.GetSmiles(text) == 0; }},
        {"=@cas",
         [](CMolecule& m, std::string& text) {
             std::string smiles;
             m.GetSmiles(smiles);
             std::string name;
             uint32_t cas = 0;
             const CNameLookup* pLookup = RegisteredNameLookup();
             text = pLookup != nullptr && pLookup->LookupName(smiles, name, cas) && cas != 0
                        ? CasText(cas)
                        : std::string();
             return true;
         }},
    };
}

bool RunSheet()
{
    const std::unique_ptr<CBenchSheet> pSheet = ChainSheet();
    CBenchSheet& sheet = *pSheet;
    CBenchCompounds compounds;
    for (int i = 0; i < kSheetMolecules; i += 2) {
        std::string smiles;
        sheet.m_molecules[static_cast<size_t>(i)]->GetSmiles(smiles);
        compounds.m_cas[smiles] = 50000 + 7 * static_cast<uint32_t>(i);
    }
    RegisterNameLookup(&compounds);
    bool ok = true;
    std::printf("%-20s %12s %12s %8s\n", "column", "sheet s", "direct s", "ratio");
    for (const CColumn& column : Columns()) {
        int failures = 0;
        std::string text;
        // Both read cached SMILES texts and CPK areas: compute them once first.
        for (const auto& pMolecule : sheet.m_molecules)
            if (!column.direct(*pMolecule, text))
                ++failures;
        auto prepare = [&] {
            if (column.prepare)
                for (const auto& pMolecule : sheet.m_molecules)
                    column.prepare(*pMolecule);
        };
        const double direct = Best([&] {
            prepare();
            const auto start = Clock::now();
            for (const auto& pMolecule : sheet.m_molecules)
                column.direct(*pMolecule, text);
            return Seconds(start);
        });
        const std::string rule(column.rule, std::strcspn(column.rule, " "));
        const double evaluated = Best([&] {
            prepare();
            const auto start = Clock::now();
            for (int row = 1; row <= sheet.SheetRowCount(); ++row) {
                CFormulaEvaluator evaluator;
                if (evaluator.EvaluateText(&sheet, row, 1, "c", rule, text) != P_OK)
                    ++failures;
            }
            return Seconds(start);
        });
        const double ratio = evaluated / direct;
        const bool informative = std::strstr(column.rule, "(cached)") != nullptr;
        std::printf("%-20s %12.6f %12.6f %8.2f%s\n", column.rule, evaluated, direct, ratio,
                    informative || ratio <= 5.0 ? "" : "  above 5x");
        if (failures != 0) {
            std::printf("  %d cells failed\n", failures);
            ok = false;
        }
    }
    RegisterNameLookup(nullptr);
    return ok;
}

// Carbons on a cubic lattice 1.54 apart: no bonds needed for the areas.
std::unique_ptr<CMolecule> CpkMolecule(int index)
{
    auto pMolecule = std::make_unique<CMolecule>("M" + std::to_string(index), "cpk");
    for (int i = 0; i < kCpkAtoms; ++i)
        pMolecule->m_geometry.AddAtom(6, 4, 0, 1.54 * (i % 8), 1.54 * ((i / 8) % 8),
                                      1.54 * (i / 64) + 0.001 * index);
    return pMolecule;
}

bool RunCpk()
{
    bool ok = true;
    double direct = 1e300;
    double evaluated = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        CBenchSheet sheet;
        std::vector<std::unique_ptr<CMolecule>> fresh;
        for (int i = 0; i < kCpkMolecules; ++i) {
            sheet.m_molecules.push_back(CpkMolecule(i));
            fresh.push_back(CpkMolecule(i));
        }
        auto start = Clock::now();
        for (const auto& pMolecule : fresh) {
            double volume = 0.0;
            double area = 0.0;
            if (pMolecule->m_geometry.ComputeCPKVolumeArea(&volume, &area) != 0)
                ok = false;
        }
        direct = std::min(direct, Seconds(start));
        start = Clock::now();
        std::string text;
        for (int row = 1; row <= sheet.SheetRowCount(); ++row) {
            CFormulaEvaluator evaluator;
            if (evaluator.EvaluateText(&sheet, row, 1, "c", "=@cpkarea", text) != P_OK)
                ok = false;
        }
        evaluated = std::min(evaluated, Seconds(start));
    }
    const double ratio = evaluated / direct;
    std::printf("%-20s %12.6f %12.6f %8.2f%s\n", "=@cpkarea (fresh)", evaluated, direct, ratio,
                ratio <= 1.2 ? "" : "  above 1.2x");
    if (!ok)
        std::printf("  a CPK computation failed (is the CPK library in the support directory?)\n");
    return ok;
}

} // namespace

int main()
{
    if (std::getenv("QUORVAT_SUPPORT_DIR") == nullptr)
        setenv("QUORVAT_SUPPORT_DIR", QUORVAT_SUPPORT_DIR, 1);
    const bool sheetOk = RunSheet();
    const bool cpkOk = RunCpk();
    return sheetOk && cpkOk ? 0 : 1;
}
