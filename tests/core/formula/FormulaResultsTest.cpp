/*
 * Checks the formula functions that read a molecule's stored results: energies, solvation, heat,
 * orbitals, dipole, thermochemistry, logP and any entry by key. Most tests fill the molecules of a
 * CTestSheet with entries and pass a table of rules to ExpectResults, which evaluates each rule in
 * its row and compares code, number and text. Entries that are missing or of the wrong kind are
 * given on purpose, since the functions must tell pending, failed, blank and out-of-range results
 * apart. The heat tests also depend on a process-wide name look-up, which a scope object registers
 * and puts back. The last test compares the archive's bytes before and after each evaluation.
 */
#include "core/formula/FormulaEvaluator.h"

#include "TestSheet.h"
#include "core/molecule/NameLookup.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

// ExpectResults compares to within a few units in the last place, so these factors must agree with
// the evaluator's own; a rounded one would fail.
constexpr double kKjToHartree = 1.0 / 2625.50184;
constexpr double kKcalToHartree = 1.0 / 627.51;

// A rule, the row it is evaluated in, and either a code with its text or,
// for code 0, the number it must give.
struct CResultCase
{
    // Rows count from 1, so row 1 is m_molecules[0]. A null text leaves the text unchecked, and
    // the number is ignored unless the code is P_OK.
    const char* rule;
    int row;
    int code;
    double number; // for code 0
    const char* text;
};

void ExpectResults(const CTestSheet& sheet, const std::vector<CResultCase>& cases)
{
    for (const CResultCase& c : cases) {
        // PrintToString puts the rule in quotes, which makes a blank such as the one in @energy(
        // 1) visible in a failure message.
        SCOPED_TRACE(::testing::PrintToString(std::string(c.rule)) + " in row " +
                     std::to_string(c.row));
        const CTestSheet::CResult result = sheet.Evaluate(c.rule, c.row);
        EXPECT_EQ(result.code, c.code);
        if (c.code == P_OK) {
            EXPECT_EQ(result.value.GetType(), CValue::kNumber);
            EXPECT_DOUBLE_EQ(result.value.GetNumber(), c.number);
        }
        if (c.text != nullptr) {
            EXPECT_EQ(result.text, c.text);
        }
    }
}

// Stores the values as one row of numbers. The ASSERT needs a void function and leaves only this
// helper, so after a failed store the calling test still goes on.
void SetRow(CMolecule& molecule, const std::string& key, const std::vector<double>& values)
{
    ASSERT_NE(
        molecule.m_properties.SetValues(key, 1, static_cast<int32_t>(values.size()), values.data()),
        nullptr);
}

// Stores a text where a number is expected, which is how the tests stand for a calculation that
// left a message or an entry of the wrong kind.
void SetText(CMolecule& molecule, const std::string& key, const std::string& text)
{
    molecule.m_properties.SetStringList(key, {text});
}

// Gives the properties as they would be written in binary, so that two states can be compared with
// ==. The length is passed along because the bytes may contain zeros, at which a plain C string
// would end.
std::string ArchiveBytes(const CMolecule& molecule)
{
    CStream stream;
    EXPECT_TRUE(stream.OpenMemory());
    EXPECT_TRUE(molecule.m_properties.WriteBinary(stream));
    return std::string(reinterpret_cast<const char*>(stream.GetData()),
                       static_cast<size_t>(stream.GetSize()));
}

TEST(CFormulaResultsEnergy, ChoosesTheStoredEnergyByKind)
{
    CTestSheet sheet(4);
    // The rows cover the cases of the default choice: a second energy of 0 is passed over for the
    // first, a single energy is taken, row 3 has none, and in row 4 the second wins over the
    // first.
    sheet.m_molecules[0]->m_geometry.m_energies = {-1.5, 0.0};
    sheet.m_molecules[1]->m_geometry.m_energies = {-2.5};
    sheet.m_molecules[3]->m_geometry.m_energies = {-3.5, -4.5};
    // The argument is a plain whole number with an optional sign, not an expression, so 1+1, 1.5
    // and a leading blank are syntax errors. Its range is checked before the store: @energy(3) is
    // Domain! even in row 3, which has no energies, while @energy(2) there would be pending.
    // 4294967297 is 2^32 + 1 and would turn into 1 if cut to 32 bits; it must not give the first
    // energy.
    ExpectResults(sheet, {
                             // a second energy of 0 is no second energy
                             {"=@energy", 1, P_OK, -1.5, "-1.50000000"},
                             {"=@ENERGY", 1, P_OK, -1.5, nullptr},
                             {"=@energy(1)", 1, P_OK, -1.5, nullptr},
                             {"=@energy(2)", 1, P_OK, 0.0, nullptr},
                             {"=@energy*@hart2kj", 1, P_OK, -1.5 * 2625.50184, nullptr},
                             {"=@energy", 2, P_OK, -2.5, nullptr},
                             {"=@energy(+1)", 2, P_OK, -2.5, nullptr},
                             {"=@energy(2)", 2, P_PENDING, 0, "Pending"},
                             {"=@energy", 3, P_PENDING, 0, "Pending"},
                             {"=@energy(1)", 3, P_PENDING, 0, "Pending"},
                             {"=@energy", 4, P_OK, -4.5, nullptr},
                             {"=@energy(1)", 4, P_OK, -3.5, nullptr},
                             {"=@energy(2)", 4, P_OK, -4.5, nullptr},
                             {"=@energy(3)", 4, P_DOMAIN, 0, "Domain!"},
                             {"=@energy(0)", 4, P_DOMAIN, 0, "Domain!"},
                             {"=@energy(-1)", 4, P_DOMAIN, 0, "Domain!"},
                             {"=@energy(4294967297)", 4, P_DOMAIN, 0, "Domain!"},
                             {"=@energy(3)", 3, P_DOMAIN, 0, "Domain!"},
                             {"=@energy()", 4, P_SYNTAX, 0, "Bad formula"},
                             {"=@energy(", 4, P_TRUNC, 0, "Bad formula"},
                             {"=@energy(1", 4, P_TRUNC, 0, "Bad formula"},
                             {"=@energy(-", 4, P_TRUNC, 0, "Bad formula"},
                             {"=@energy(1.5)", 4, P_SYNTAX, 0, "Bad formula"},
                             {"=@energy( 1)", 4, P_SYNTAX, 0, "Bad formula"},
                             {"=@energy(1+1)", 4, P_SYNTAX, 0, "Bad formula"},
                             {"=@energy(a)", 4, P_SYNTAX, 0, "Bad formula"},
                         });
}

TEST(CFormulaResultsEnergy, SolvationIsTheFirstStoredKeyInKcalConverted)
{
    // The keys in the order they are tried.
    const std::vector<std::string> keys = {
        "SOLV_CORRECTION", "SOLV_SM50R",  "SOLV_SM1",    "SOLV_SM1A",
        "SOLV_SM2",        "SOLV_SM3",    "SOLV_AM1_AQ", "SOLV_PM3_AQ",
        "SOLV_MNDO_AQ",    "SOLV_AM1_HD", "SOLV_PM3_HD", "SOLV_MNDO_HD",
        "SOLV_AM1_OCT",    "SOLV_SM4",    "SOLV_SM54_A", "SOLV_SM54_P"};
    // Each round uses a new sheet, so that no key of an earlier round is left. In the round with
    // first = 2, SOLV_SM50R holds a text, SOLV_SM1 holds -12 and the later keys -13 and on, so the
    // result must be -12 / 627.51; any other number shows which key was taken instead.
    for (size_t first = 0; first < keys.size(); ++first) {
        SCOPED_TRACE(keys[first]);
        CTestSheet sheet(1);
        CMolecule& molecule = *sheet.m_molecules[0];
        // This key and every later one stored, each with its own value; a
        // text under the key before counts as absent.
        for (size_t k = first; k < keys.size(); ++k)
            SetRow(molecule, keys[k], {-10.0 - static_cast<double>(k)});
        if (first > 0)
            SetText(molecule, keys[first - 1], "failed");
        const CTestSheet::CResult result = sheet.Evaluate("=@energyaq");
        ASSERT_EQ(result.code, P_OK);
        EXPECT_DOUBLE_EQ(result.value.GetNumber(),
                         (-10.0 - static_cast<double>(first)) * kKcalToHartree);
    }
    // With a text as the only entry there is no key left to fall back on. The second rule shows
    // that the pending state passes through a sum and a product.
    CTestSheet none(1);
    SetText(*none.m_molecules[0], "SOLV_CORRECTION", "failed");
    ExpectResults(none, {{"=@energyaq", 1, P_PENDING, 0, "Pending"},
                         {"=(@energyaq+@energy)*@hart2kj", 1, P_PENDING, 0, "Pending"}});
}

// Three compounds by SMILES: two with a heat of formation, one without.
class CThreeCompounds : public CNameLookup
{
public:
    // Heats in kJ/mol by SMILES. m_withoutHeat is the one compound that LookupName knows and
    // LookupHeat does not.
    std::map<std::string, double> m_heats;
    std::string m_withoutHeat;

    bool LookupName(const std::string& smiles, std::string& name, uint32_t& cas) const override
    {
        if (m_heats.count(smiles) == 0 && smiles != m_withoutHeat)
            return false;
        name = "compound";
        cas = 0;
        return true;
    }
    bool LookupHeat(const std::string& smiles, double& heatKJPerMol) const override
    {
        const auto found = m_heats.find(smiles);
        // On a miss the output is left as it was, so the caller has to go by the return value.
        if (found == m_heats.end())
            return false;
        heatKJPerMol = found->second;
        return true;
    }
};

// Registers a look-up for the scope and puts the one before back.
class CNameLookupScope
{
public:
    // The initializer reads the registered look-up before the body replaces it; the other way
    // round the destructor would put back pLookup itself. The look-up is held by pointer and must
    // outlive the scope.
    explicit CNameLookupScope(const CNameLookup* pLookup) : m_pBefore(RegisteredNameLookup())
    {
        RegisterNameLookup(pLookup);
    }
    ~CNameLookupScope() { RegisterNameLookup(m_pBefore); }
    // A copy would put the earlier look-up back a second time, possibly over one registered since.
    CNameLookupScope(const CNameLookupScope&) = delete;
    CNameLookupScope& operator=(const CNameLookupScope&) = delete;

private:
    const CNameLookup* m_pBefore;
};

class CFormulaResultsHeat : public ::testing::Test
{
protected:
    CFormulaResultsHeat() : m_sheet(5)
    {
        // water, methane, ammonia, ethanol and an empty molecule
        const char* smiles[] = {"O", "C", "N", "CCO"};
        // ReadSmiles returns an empty string on success. The fifth molecule is not read and stays
        // empty.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(m_sheet.m_molecules[static_cast<size_t>(i)]->ReadSmiles(smiles[i], ""), "");
        // The keys come from the molecules themselves and not from the strings read in, so they
        // match even where GetSmiles writes a molecule in another form. Ethanol, index 3, is not
        // entered and is the unknown compound.
        m_compounds.m_heats[KeyOf(0)] = -241.8;
        m_compounds.m_heats[KeyOf(1)] = -74.6;
        m_compounds.m_withoutHeat = KeyOf(2);
    }
    std::string KeyOf(size_t index)
    {
        std::string key;
        EXPECT_EQ(m_sheet.m_molecules[index]->GetSmiles(key), 0);
        EXPECT_FALSE(key.empty());
        return key;
    }

    CTestSheet m_sheet;
    CThreeCompounds m_compounds;
};

TEST_F(CFormulaResultsHeat, IsTheLookedUpHeatInHartreeOrABlank)
{
    CNameLookupScope registered(&m_compounds);
    // The look-up gives kJ/mol and the function hartree: -241.8 becomes about -0.0921, and
    // multiplying by @hart2kj brings -241.8 back. A missing heat is a blank, not a pending result.
    ExpectResults(m_sheet, {
                               {"=@heat", 1, P_OK, -241.8 * kKjToHartree, nullptr},
                               {"=@heat*@hart2kj", 1, P_OK, -241.8, nullptr},
                               {"=@HEAT", 2, P_OK, -74.6 * kKjToHartree, nullptr},
                               // known but without a heat, unknown, no SMILES
                               {"=@heat", 3, P_NULL, 0, " "},
                               {"=@heat", 4, P_NULL, 0, " "},
                               {"=@heat", 5, P_NULL, 0, " "},
                           });
}

TEST_F(CFormulaResultsHeat, WithoutARegisteredLookupEveryHeatIsBlank)
{
    CNameLookupScope none(nullptr);
    // Both rows have a heat in m_compounds, so a number here would mean that a look-up was still
    // in use.
    ExpectResults(m_sheet, {{"=@heat", 1, P_NULL, 0, " "}, {"=@heat", 2, P_NULL, 0, " "}});
}

// Orbital numbers count from 1: the highest occupied alpha orbital is 5 of
// eight, the beta ones have their own numbers.  Row 2 of the energies is
// another set that no function reads.
class CFormulaResultsOrbitals : public ::testing::Test
{
protected:
    CFormulaResultsOrbitals() : m_sheet(4)
    {
        CMolecule& molecule = *m_sheet.m_molecules[0];
        std::vector<double> alpha;
        // The energies tell their place: orbital n is -10 - n in the first row, so -15 is orbital
        // 5, and -20 - n in the second row. The beta energies below also follow -20 - n.
        for (int row = 1; row <= 2; ++row)
            for (int n = 1; n <= 8; ++n)
                alpha.push_back(-10.0 * row - n);
        molecule.m_properties.SetValues("MO_ENERGY", 2, 8, alpha.data());
        SetRow(molecule, "MO_ENERGY_BETA", {-21, -22, -23, -24, -25, -26, -27, -28});
        SetRow(molecule, "HOMO_N", {5.0});
        SetRow(molecule, "HOMO_N_BETA", {3.0});
        SetRow(molecule, "LUMO_N_BETA", {5.0});
        // The frontier energies differ from the numbers in the orbital rows, so the table can tell
        // @homo, which reads E_HOMO and gives -0.5, from @homo(0), which reads orbital 5 and gives
        // -15.
        SetRow(molecule, "E_HOMO", {-0.5});
        SetRow(molecule, "E_LUMO", {0.25});
        SetRow(molecule, "E_HOMO_BETA", {-0.75});
        SetRow(molecule, "E_LUMO_BETA", {0.125});
        // row 2: orbital numbers that do not fit an int once counted on
        CMolecule& huge = *m_sheet.m_molecules[1];
        huge.m_properties.SetValues("MO_ENERGY", 1, 8, alpha.data());
        // This is the largest 32-bit int: counting up by one overflows, while counting down by
        // 2147483640 lands on orbital 7. The beta number is far too large from the start, and its
        // energies are stored so that only the number can be at fault.
        SetRow(huge, "HOMO_N", {2147483647.0});
        SetRow(huge, "HOMO_N_BETA", {1e300});
        huge.m_properties.SetValues("MO_ENERGY_BETA", 1, 8, alpha.data());
        // row 3: orbital energies of the wrong kind, no frontier energies
        CMolecule& texts = *m_sheet.m_molecules[2];
        SetText(texts, "MO_ENERGY", "none");
        SetText(texts, "HOMO_N", "5");
        SetText(texts, "E_HOMO", "-0.5");
        // A valid orbital number, but no MO_ENERGY_BETA to go with it, so @homobeta(0) stays
        // pending.
        SetRow(texts, "HOMO_N_BETA", {1.0});
        // row 4: nothing stored
    }

    CTestSheet m_sheet;
};

TEST_F(CFormulaResultsOrbitals, CountFromTheFrontierOrbitals)
{
    // The argument is an expression cut toward zero, so -0.9 and 0.9 both mean 0 and 1.9 means 1.
    // @homo(n) reads orbital HOMO_N + n; @lumo(n) reads HOMO_N + 1 + n, so @lumo(0) is orbital 6
    // at -16. @lumobeta(n) reads LUMO_N_BETA + 1 + n, so @lumobeta(0) is orbital 6 at -26. An
    // orbital outside the row is pending, a number beyond an int is Domain!: 5 + 2147483642 still
    // fits and is pending, 5 + 2147483643 does not.
    ExpectResults(m_sheet, {
                               {"=@homo", 1, P_OK, -0.5, nullptr},
                               {"=@lumo", 1, P_OK, 0.25, nullptr},
                               {"=@homobeta", 1, P_OK, -0.75, nullptr},
                               {"=@lumobeta", 1, P_OK, 0.125, nullptr},
                               {"=@homo(0)", 1, P_OK, -15, nullptr},
                               {"=@homo(-1)", 1, P_OK, -14, nullptr},
                               {"=@homo(1-2)", 1, P_OK, -14, nullptr},
                               {"=@homo(-4)", 1, P_OK, -11, nullptr},
                               {"=@homo(-0.9)", 1, P_OK, -15, nullptr},
                               {"=@homo(0.9)", 1, P_OK, -15, nullptr},
                               {"=@homo(1.9)", 1, P_OK, -16, nullptr},
                               {"=@lumo(0)", 1, P_OK, -16, nullptr},
                               {"=@lumo(2)", 1, P_OK, -18, nullptr},
                               {"=@lumo(-5)", 1, P_OK, -11, nullptr},
                               {"=@homobeta(0)", 1, P_OK, -23, nullptr},
                               {"=@lumobeta(0)", 1, P_OK, -26, nullptr},
                               {"=@lumobeta(-1)", 1, P_OK, -25, nullptr},
                               {"=@homo(0)*@hart2ev", 1, P_OK, -15 * 27.2113961, nullptr},
                               // outside the row of orbital energies
                               {"=@homo(-5)", 1, P_PENDING, 0, "Pending"},
                               {"=@lumo(3)", 1, P_PENDING, 0, "Pending"},
                               {"=@lumobeta(3)", 1, P_PENDING, 0, "Pending"},
                               {"=@homo(2147483642)", 1, P_PENDING, 0, "Pending"},
                               // offsets and orbital numbers beyond an int
                               {"=@homo(1e300)", 1, P_DOMAIN, 0, "Domain!"},
                               {"=@homo(-3000000000)", 1, P_DOMAIN, 0, "Domain!"},
                               {"=@homo(2147483643)", 1, P_DOMAIN, 0, "Domain!"},
                               {"=@homo(0/0)", 1, P_DOMAIN, 0, "Domain!"},
                               {"=@homo(0)", 2, P_PENDING, 0, "Pending"},
                               {"=@homo(-2147483640)", 2, P_OK, -17, nullptr},
                               {"=@homo(1)", 2, P_DOMAIN, 0, "Domain!"},
                               {"=@lumo(0)", 2, P_DOMAIN, 0, "Domain!"},
                               {"=@homobeta(0)", 2, P_DOMAIN, 0, "Domain!"},
                               // missing and wrong-kind entries
                               {"=@homo", 3, P_PENDING, 0, "Pending"},
                               {"=@homo(0)", 3, P_PENDING, 0, "Pending"},
                               {"=@homobeta(0)", 3, P_PENDING, 0, "Pending"},
                               {"=@lumobeta(0)", 3, P_PENDING, 0, "Pending"},
                               {"=@homo", 4, P_PENDING, 0, "Pending"},
                               {"=@lumo(0)", 4, P_PENDING, 0, "Pending"},
                               // arguments
                               {"=@homo('a')", 1, P_TYPE, 0, "Type Conflict!"},
                               {"=@homo(", 1, P_TRUNC, 0, "Bad formula"},
                               {"=@homo(0", 1, P_TRUNC, 0, "Bad formula"},
                               {"=@homo(0]", 1, P_SYNTAX, 0, "Bad formula"},
                               {"=@homo()", 1, P_SYNTAX, 0, "Bad formula"},
                           });
}

TEST(CFormulaResultsDipole, IsTheLengthOfExactlyThreeNumbers)
{
    struct Case
    {
        int rows;
        int cols;
        std::vector<double> values;
        int code;
    } cases[] = {
        {3, 1, {3, 4, 12}, P_OK},         {1, 3, {3, -4, 12}, P_OK},
        {1, 4, {3, 4, 12, 0}, P_PENDING}, {2, 2, {3, 4, 12, 0}, P_PENDING},
        {1, 2, {5, 12}, P_PENDING},       {0, 0, {}, P_PENDING},
    };
    // The length is sqrt(9 + 16 + 144) = 13, for a column or a row of three. The four numbers
    // ending in 0 and the pair 5, 12 would also have length 13, so only a check of the count can
    // reject them. The case of no rows stores nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.cols));
        CTestSheet sheet(1);
        if (c.rows > 0)
            sheet.m_molecules[0]->m_properties.SetValues("DIPOLE_VEC", c.rows, c.cols,
                                                         c.values.data());
        const CTestSheet::CResult result = sheet.Evaluate("=@dipole");
        EXPECT_EQ(result.code, c.code);
        if (c.code == P_OK) {
            EXPECT_DOUBLE_EQ(result.value.GetNumber(), 13.0);
        }
    }
    CTestSheet texts(1);
    // Three entries, so the count is right and only their kind makes the result pending.
    texts.m_molecules[0]->m_properties.SetStringList("DIPOLE_VEC", {"3", "4", "12"});
    EXPECT_EQ(texts.Evaluate("=@dipole").code, P_PENDING);
}

// Each read-out of one stored number: the number as stored, absent and
// stored as a text both pending.
TEST(CFormulaResultsStored, SolvationAndThermochemistryPassTheStoredNumbers)
{
    struct Case
    {
        const char* rule;
        std::vector<const char*> keys;
        double expected;
    } cases[] = {
        {"=@am1hd", {"SOLV_AM1_HD"}, 1.0},
        {"=@am1oct", {"SOLV_AM1_OCT"}, 2.0},
        {"=@am1sm2", {"SOLV_SM2"}, 3.0},
        {"=@freeenergy", {"G_THERMO"}, 4.0},
        {"=@zeropoint", {"ZEROPOINT"}, 5.0},
        {"=@entropy", {"S_TRAN", "S_ROT", "S_VIB"}, 100.0 + 20.0 + 3.0},
    };
    // No two entries share a value, so reading a wrong key shows. The entropy is a sum, and 100 +
    // 20 + 3 = 123 shows in its digits which part is missing.
    const std::map<std::string, double> stored = {
        {"SOLV_AM1_HD", 1.0}, {"SOLV_AM1_OCT", 2.0}, {"SOLV_SM2", 3.0}, {"G_THERMO", 4.0},
        {"ZEROPOINT", 5.0},   {"S_TRAN", 100.0},     {"S_ROT", 20.0},   {"S_VIB", 3.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // Row 1 has every key; rows 2 and 3 miss one of the function's keys,
        // absent in row 2 and a text in row 3, for each key in turn.
        for (const char* missing : c.keys) {
            SCOPED_TRACE(missing);
            CTestSheet sheet(3);
            for (const auto& [key, number] : stored) {
                // Row 1 gets every entry, the others all but the missing one. The trailing -1 must
                // be ignored, as only the first number counts. For @entropy this runs three times,
                // since one missing part must already make the whole sum pending.
                for (size_t m = 0; m < 3; ++m)
                    if (m == 0 || key != missing)
                        SetRow(*sheet.m_molecules[m], key, {number, -1.0});
            }
            SetText(*sheet.m_molecules[2], missing, "failed");
            ExpectResults(sheet, {{c.rule, 1, P_OK, c.expected, nullptr},
                                  {c.rule, 2, P_PENDING, 0, "Pending"},
                                  {c.rule, 3, P_PENDING, 0, "Pending"}});
        }
    }
}

TEST(CFormulaResultsLogP, EstimatesFailOnATextAndTheOthersAreUnknown)
{
    CTestSheet sheet(3);
    SetRow(*sheet.m_molecules[0], "LOGP_GC", {1.25});
    SetRow(*sheet.m_molecules[0], "LOGP_DIXON", {-0.5});
    SetRow(*sheet.m_molecules[0], "LOGP_V", {2.0});
    // Row 2 gets a text under each key and row 3 nothing. The two must not be mixed up: a text
    // here means that the estimate was tried and failed, an absent entry that it is still to come.
    for (const char* key : {"LOGP_GC", "LOGP_DIXON", "LOGP_V"})
        SetText(*sheet.m_molecules[1], key, "no parameters");
    // @logp and @lipinski are unknown even in row 1, where all three estimates are stored, and the
    // unknown state also passes through a sum.
    ExpectResults(sheet, {
                             {"=@logpc", 1, P_OK, 1.25, nullptr},
                             {"=@logph", 1, P_OK, -0.5, nullptr},
                             {"=@logpv", 1, P_OK, 2.0, nullptr},
                             {"=@logpc", 2, P_FAILED, 0, "Failed!"},
                             {"=@logph", 2, P_FAILED, 0, "Failed!"},
                             {"=@logpv", 2, P_FAILED, 0, "Failed!"},
                             {"=@logpc", 3, P_PENDING, 0, "Pending"},
                             {"=@logph", 3, P_PENDING, 0, "Pending"},
                             {"=@logpv", 3, P_PENDING, 0, "Pending"},
                             {"=@logp", 1, 25, 0, "Unknown"},
                             {"=@lipinski", 1, 25, 0, "Unknown"},
                             {"=@LogP+1", 3, 25, 0, "Unknown"},
                         });
}

TEST(CFormulaResultsProp, ReadsAnyEntryByKeyRowAndColumn)
{
    CTestSheet sheet(1);
    CMolecule& molecule = *sheet.m_molecules[0];
    // Each number spells its row and column: 21 is row 2, column 1.
    const double matrix[] = {11, 12, 13, 21, 22, 23};
    molecule.m_properties.SetValues("M", 2, 3, matrix);
    const std::vector<std::string> texts = {"a", "b", "c", "d"};
    molecule.m_properties.SetStrings("NAMES", 2, 2, &texts);
    SetRow(molecule, "G_THERMO_0", {-3.0});
    // One index is a column of the first row, two are row and column: @prop(M,3) is 13 and
    // @prop(M,2,1) is 21. Column 4 must not run on into the second row, where 21 comes next in
    // memory. An index outside the entry is Label?, one beyond an int is Domain!; cut to 32 bits,
    // 4294967297 and -4294967295 would both become 1 and find an element. Keys ignore case and may
    // be quoted.
    ExpectResults(
        sheet, {
                   {"=@prop(M)", 1, P_OK, 11, nullptr},
                   {"=@prop(m)", 1, P_OK, 11, nullptr},
                   {"=@PROP(\"m\")", 1, P_OK, 11, nullptr},
                   {"=@prop(M,3)", 1, P_OK, 13, nullptr},
                   {"=@prop(M,2,1)", 1, P_OK, 21, nullptr},
                   {"=@prop(M,1,3)", 1, P_OK, 13, nullptr},
                   {"=@prop(M,2,3)", 1, P_OK, 23, nullptr},
                   {"=@prop(G_THERMO_0)*@kcal2hart+1", 1, P_OK, -3.0 * kKcalToHartree + 1, nullptr},
                   {"=@proprows(M)", 1, P_OK, 2, nullptr},
                   {"=@propcols(m)", 1, P_OK, 3, nullptr},
                   {"=@proprows(NAMES)", 1, P_OK, 2, nullptr},
                   {"=@propcols(NAMES)", 1, P_OK, 2, nullptr},
                   // no element there
                   {"=@prop(M,0)", 1, P_ID, 0, "Label?"},
                   {"=@prop(M,-1)", 1, P_ID, 0, "Label?"},
                   {"=@prop(M,4)", 1, P_ID, 0, "Label?"},
                   {"=@prop(M,3,1)", 1, P_ID, 0, "Label?"},
                   {"=@prop(M,0,1)", 1, P_ID, 0, "Label?"},
                   {"=@prop(MISSING)", 1, P_ID, 0, "Label?"},
                   {"=@proprows(MISSING)", 1, P_ID, 0, "Label?"},
                   {"=@propcols(MISSING)", 1, P_ID, 0, "Label?"},
                   // indexes beyond an int
                   {"=@prop(M,4294967297)", 1, P_DOMAIN, 0, "Domain!"},
                   {"=@prop(M,1,-4294967295)", 1, P_DOMAIN, 0, "Domain!"},
                   {"=@prop(M,99999999999999999999999)", 1, P_DOMAIN, 0, "Domain!"},
                   // arguments
                   {"=@prop", 1, P_TRUNC, 0, "Bad formula"},
                   {"=@prop(", 1, P_TRUNC, 0, "Bad formula"},
                   {"=@prop(M", 1, P_TRUNC, 0, "Bad formula"},
                   {"=@prop(M,", 1, P_TRUNC, 0, "Bad formula"},
                   {"=@prop(M,1,", 1, P_TRUNC, 0, "Bad formula"},
                   {"=@prop(M,)", 1, P_SYNTAX, 0, "Bad formula"},
                   {"=@prop(M, 1)", 1, P_SYNTAX, 0, "Bad formula"},
                   {"=@prop(M,1,2,3)", 1, P_SYNTAX, 0, "Bad formula"},
                   {"=@prop(1)", 1, P_SYNTAX, 0, "Bad formula"},
                   {"=@prop[M]", 1, P_SYNTAX, 0, "Bad formula"},
                   {"=@proprows(M,1)", 1, P_SYNTAX, 0, "Bad formula"},
                   {"=@propcols(", 1, P_TRUNC, 0, "Bad formula"},
               });
    // A text entry gives its text.
    const char* const textCases[][2] = {
        {"=@prop(names)", "a"}, {"=@prop(NAMES,2)", "b"}, {"=@prop(Names,2,1)", "c"}};
    // The strings fill the 2 x 2 entry row by row, so c is row 2, column 1.
    for (const auto& c : textCases) {
        SCOPED_TRACE(c[0]);
        const CTestSheet::CResult result = sheet.Evaluate(c[0]);
        ASSERT_EQ(result.code, P_OK);
        EXPECT_EQ(result.value.GetType(), CValue::kString);
        EXPECT_EQ(result.text, c[1]);
    }
}

// Every function of this kind on a molecule that has every entry they
// read, in a document whose other row has fewer.  The functions that
// succeed are read inside a rule that goes on after them with the row
// number and an entry of the row's molecule: the cursor, the row and the
// molecule are where they were.
TEST(CFormulaResultsReadOnly, NoFunctionChangesTheArchiveOrLosesItsPlace)
{
    CTestSheet sheet(2);
    CMolecule& molecule = *sheet.m_molecules[0];
    EXPECT_EQ(molecule.ReadSmiles("O", ""), "");
    molecule.m_geometry.m_energies = {-76.0, -76.1};
    // Row 2 has an energy and a solvation entry for the functions that take in the whole document,
    // but no MO_ENERGY. An evaluation left standing on this row could therefore not finish the
    // wrapped rules below.
    sheet.m_molecules[1]->m_geometry.m_energies = {-76.2};
    SetRow(*sheet.m_molecules[1], "SOLV_CORRECTION", {-2.0});
    SetRow(molecule, "MO_ENERGY", {-1, -2, -3, -4, -5, -6});
    SetRow(molecule, "MO_ENERGY_BETA", {-1, -2, -3, -4, -5, -6});
    // With 2 as the orbital number, the succeeding rules stay within the six energies: @homo(1)
    // and @lumobeta(0) read orbital 3, @lumo(-1) reads orbital 2.
    for (const char* key : {"HOMO_N", "HOMO_N_BETA", "LUMO_N_BETA"})
        SetRow(molecule, key, {2.0});
    for (const char* key :
         {"E_HOMO", "E_LUMO", "E_HOMO_BETA", "E_LUMO_BETA", "SOLV_AM1_HD", "SOLV_AM1_OCT",
          "SOLV_SM2", "S_TRAN", "S_ROT", "S_VIB", "G_THERMO", "ZEROPOINT", "LOGP_GC", "LOGP_V"})
        SetRow(molecule, key, {0.5});
    SetRow(molecule, "DIPOLE_VEC", {1, 2, 2});
    // The text makes @logph fail, while @propcols can still count its one column.
    SetText(molecule, "LOGP_DIXON", "failed");
    // Taken once the molecule is complete; a later change to its entries would make each
    // comparison below fail.
    const std::string before = ArchiveBytes(molecule);
    CThreeCompounds compounds;
    std::string water;
    ASSERT_EQ(molecule.GetSmiles(water), 0);
    compounds.m_heats[water] = -241.8;
    // Declared after compounds, so it is destroyed first and the look-up is never registered
    // beyond its life.
    CNameLookupScope registered(&compounds);

    const char* const succeeding[] = {"@energy",
                                      "@energy(2)",
                                      "@energyaq",
                                      "@heat",
                                      "@homo",
                                      "@homo(1)",
                                      "@lumo(-1)",
                                      "@homobeta(0)",
                                      "@lumobeta(0)",
                                      "@dipole",
                                      "@am1hd",
                                      "@am1oct",
                                      "@am1sm2",
                                      "@entropy",
                                      "@freeenergy",
                                      "@zeropoint",
                                      "@logpc",
                                      "@logpv",
                                      "@prop(MO_ENERGY,3)",
                                      "@prop(MO_ENERGY,1,2)",
                                      "@proprows(DIPOLE_VEC)",
                                      "@propcols(LOGP_DIXON)",
                                      "@boltzdist",
                                      "@boltzdist(300,@row)",
                                      "@boltzdistaq(300)",
                                      "@boltzavg(@energy)",
                                      "@boltzavgaq(@row)",
                                      "@boltzavg(@stor)"};
    for (const char* rule : succeeding) {
        SCOPED_TRACE(rule);
        // The factor 0 drops the function's value, so one text fits all rules: 0 + 1 * 100 + 6
        // columns = 106. A wrong row would change the hundreds, a lost molecule the six, and a
        // cursor in the wrong place would break the rest of the rule. A NaN or infinite value
        // would not vanish in the product and would show as well.
        const std::string wrapped = std::string("=(") + rule + ")*0+@row*100+@propcols(MO_ENERGY)";
        const CTestSheet::CResult result = sheet.Evaluate(wrapped, 1);
        EXPECT_EQ(result.code, P_OK);
        EXPECT_EQ(result.text, "106.000000");
        EXPECT_EQ(ArchiveBytes(molecule), before);
    }
    const char* const failing[] = {"@lumobeta(9)", "@logph",     "@logp",
                                   "@lipinski",    "@prop(X)",   "@homo('a')",
                                   "@prop(M,0)",   "@energy(3)", "@boltzdist(-1)"};
    for (const char* rule : failing) {
        // Only failure is asked for, not a certain code; what matters is that giving up halfway
        // leaves the entries as they were. @lumobeta(9) asks for orbital 2 + 1 + 9 = 12 of six,
        // and neither X nor M is stored in this molecule.
        SCOPED_TRACE(rule);
        EXPECT_NE(sheet.Evaluate(std::string("=") + rule, 1).code, P_OK);
        EXPECT_EQ(ArchiveBytes(molecule), before);
    }
}

} // namespace
