/*
 * Checks that heats in sheet formulas and names from the registered look-up both come from the
 * loaded molecular index. Three molecules are written to an index file and loaded; a fourth is
 * left out to show the answer for an unknown key. Index and registration are shared by the whole
 * program, so a guard object undoes both when the test ends.
 */
#include "gui/common/NameIndexLookup.h"

#include "NameIndexFixtures.h"
#include "core/formula/FormulaEvaluator.h"
#include "core/sheet/ResultCodes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The program's molecular index loaded from the test's directory and its
// look-up registered, both undone at the end.
class CRegisteredIndex
{
public:
    CRegisteredIndex() : m_pBefore(RegisteredNameLookup()) {}
    ~CRegisteredIndex()
    {
        // Runs also when a failed ASSERT leaves the test early, so later tests do not inherit this
        // look-up or these entries.
        RegisterNameLookup(m_pBefore);
        MoleculeNameIndex().Shutdown();
    }
    CRegisteredIndex(const CRegisteredIndex&) = delete;
    CRegisteredIndex& operator=(const CRegisteredIndex&) = delete;

private:
    const CNameLookup* m_pBefore;
};

struct CHeatCell
{
    int code;
    std::string text;
};

CHeatCell HeatCell(CMolecule& molecule)
{
    CFormulaEvaluator evaluator;
    CHeatCell cell;
    // The factor turns the heat back into the kJ/mol stored in the index: water's -241.75 must
    // come out as -241.750000.
    cell.code = evaluator.EvaluateForMolecule(molecule, 1, "H", "=@heat*@hart2kj", cell.text);
    return cell;
}

TEST(CNameIndexLookup, FormulasReadTheHeatsAndNamesOfTheMolecularIndex)
{
    CTempDir directory;
    auto pWater = MoleculeOf("O", "water");
    auto pMethane = MoleculeOf("C", "methane");
    auto pAmmonia = MoleculeOf("N", "ammonia");
    auto pEthanol = MoleculeOf("CCO", "ethanol");
    {
        CNameIndexFiles files(directory.Path(), "small");
        CIndexFixtureFields water;
        water.m_cas = 7732185;
        water.m_flags = kIndexHeatOfFormation;
        water.m_heat = -241.75f;
        CIndexFixtureFields methane;
        methane.m_flags = kIndexHeatOfFormation;
        methane.m_heat = -74.5f;
        CIndexFixtureFields ammonia; // a compound without a heat
        ammonia.m_cas = 7664417;
        ASSERT_TRUE(files.Add(*pWater, water) && files.Add(*pMethane, methane) &&
                    files.Add(*pAmmonia, ammonia) && files.Close());
    }
    CRegisteredIndex restore;
    ASSERT_TRUE(LoadIndex(MoleculeNameIndex(), directory.Path()));

    // The index already holds water's heat here, so a null result shows that formulas reach it
    // only through the registered look-up.
    RegisterNameLookup(nullptr);
    EXPECT_EQ(HeatCell(*pWater).code, P_NULL);

    RegisterMoleculeNameLookup();
    const CNameLookup* pLookup = RegisteredNameLookup();
    ASSERT_NE(pLookup, nullptr);
    const struct
    {
        CMolecule* pMolecule;
        int code;
        const char* text;
        const char* name;
        uint32_t cas;
    } cases[] = {
        {pWater.get(), P_OK, "-241.750000", "water", 7732185},
        {pMethane.get(), P_OK, "-74.5000000", "methane", 0},
        {pAmmonia.get(), P_NULL, " ", "ammonia", 7664417},
        {pEthanol.get(), P_NULL, " ", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pMolecule->GetPath());
        const CHeatCell cell = HeatCell(*c.pMolecule);
        EXPECT_EQ(cell.code, c.code);
        EXPECT_EQ(cell.text, c.text);
        const std::string key = KeyOf(*c.pMolecule);
        // Preset values tell a miss from a hit: ethanol must leave "untouched" and 1 alone, while
        // methane, found without a number, must overwrite the 1 with 0.
        std::string name = "untouched";
        uint32_t cas = 1;
        EXPECT_EQ(pLookup->LookupName(key, name, cas), c.name != nullptr);
        EXPECT_EQ(name, c.name != nullptr ? c.name : "untouched");
        EXPECT_EQ(cas, c.name != nullptr ? c.cas : 1u);
    }
}

} // namespace
