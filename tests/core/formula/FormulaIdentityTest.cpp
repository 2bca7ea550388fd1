/*
 * Checks the formula functions that describe what a molecule is: its database name and CAS number,
 * structure texts, feature counts, functional groups, symmetry, substituents, images and scores.
 * Names go from the molecule's SMILES to whichever CNameLookup is registered, so CLookupScope
 * installs the test database and puts the earlier one back. The CFormulaIdentity fixture ties
 * sheet, database and registration together, and CFormulaSubstituents adds a substituent point to
 * it. Expected values are often taken from the molecule itself, so the tests compare the function
 * with the method it should agree with.
 */
#include "core/formula/FormulaEvaluator.h"

#include "TestSheet.h"
#include "core/model/Center.h"
#include "core/model/Link.h"
#include "core/model/SuperCenter.h"
#include "core/molecule/NameLookup.h"
#include "core/records/Binary.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A database of known compounds keyed by SMILES; it remembers what it was asked.
class CTestCompounds : public CNameLookup
{
public:
    struct CEntry
    {
        std::string name;
        uint32_t cas;
    };
    std::map<std::string, CEntry> m_entries;
    mutable std::vector<std::string> m_asked;

    // The key must match character for character, and on a miss name and cas stay as the caller
    // set them.
    bool LookupName(const std::string& smiles, std::string& name, uint32_t& cas) const override
    {
        m_asked.push_back(smiles);
        const auto found = m_entries.find(smiles);
        if (found == m_entries.end())
            return false;
        name = found->second.name;
        cas = found->second.cas;
        return true;
    }
    bool LookupHeat(const std::string&, double&) const override { return false; }
};

// Registers a look-up for the life of the scope.
class CLookupScope
{
public:
    // The earlier look-up is saved in the initializer list, before the body replaces it. The scope
    // does not own the look-up, which must outlive it, and nested scopes must end in reverse order
    // to restore the right one.
    explicit CLookupScope(const CNameLookup* pLookup) : m_pBefore(RegisteredNameLookup())
    {
        RegisterNameLookup(pLookup);
    }
    ~CLookupScope() { RegisterNameLookup(m_pBefore); }
    // A copy would restore the earlier look-up a second time, possibly over a newer registration.
    CLookupScope(const CLookupScope&) = delete;
    CLookupScope& operator=(const CLookupScope&) = delete;

private:
    const CNameLookup* m_pBefore;
};

// Makes a key in the same spelling the molecule gives itself, which matters because the test
// database compares whole strings.
std::string SmilesOf(CMolecule& molecule)
{
    std::string smiles;
    EXPECT_EQ(molecule.GetSmiles(smiles), 0);
    return smiles;
}

struct CTextCase
{
    int row;
    const char* rule;
    int code;
    // Just a borrowed pointer. A c_str() of a temporary is good here as long as the case list is
    // built inside the call to ExpectTexts, since the temporary lives until that full statement
    // ends.
    const char* text; // the cell's text, the value's for code 0
};

void ExpectTexts(const CTestSheet& sheet, const std::vector<CTextCase>& cases)
{
    for (const CTextCase& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " in row " + std::to_string(c.row));
        const CTestSheet::CResult result = sheet.Evaluate(c.rule, c.row);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.text, c.text);
        // For strings the value is checked beside the shown text, so a difference between the two
        // is caught. Numbers and binaries are compared by their text alone.
        if (c.code == P_OK && result.value.GetType() == CValue::kString)
            EXPECT_EQ(result.value.GetString(), c.text);
    }
}

// Water, ethanol, methane and formaldehyde as their SMILES make them; the
// database knows the first three.
class CFormulaIdentity : public ::testing::Test
{
protected:
    CFormulaIdentity() : m_sheet(4), m_scope(&m_compounds)
    {
        const char* smiles[] = {"O", "CCO", "C", "C=O"};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(m_sheet.m_molecules[static_cast<size_t>(i)]->ReadSmiles(smiles[i], ""), "");
        // The entries are made after the SMILES are read, so the keys come from the finished
        // molecules. The numbers cover an ordinary value, 0 for none and the largest 32-bit value.
        // Formaldehyde in row 4 is left out to serve as the unknown compound.
        m_compounds.m_entries[SmilesOf(Row(1))] = {"water", 7732185};
        m_compounds.m_entries[SmilesOf(Row(2))] = {"ethanol", 0};
        m_compounds.m_entries[SmilesOf(Row(3))] = {"methane", 4294967295u};
    }
    // Rows count from 1 as in the sheet, so Row(1) is m_molecules[0]. The index is not checked.
    CMolecule& Row(int row) { return *m_sheet.m_molecules[static_cast<size_t>(row - 1)]; }

    CTestSheet m_sheet;
    CTestCompounds m_compounds;
    // Must stay declared after m_compounds: members are destroyed in reverse order, so the
    // registration ends before the database it points to is gone.
    CLookupScope m_scope;
};

TEST_F(CFormulaIdentity, NamesAndCasNumbersComeFromTheDatabase)
{
    m_compounds.m_entries["CC(=O)O"] = {"acetic acid", 50000};
    // 7732185 splits into 7732, 18 and 5. The largest value splits into 4294967, 29 and 5, which
    // would come out negative if it were held as a signed 32-bit number. A compound that is not
    // found is an empty text with P_OK, while a molecule that is not found is P_DOMAIN.
    ExpectTexts(m_sheet, {
                             {1, "=@name", P_OK, "water"},
                             {2, "=@NAME", P_OK, "ethanol"},
                             // not in the database: the empty text
                             {4, "=@name", P_OK, ""},
                             {4, "=@cas", P_OK, ""},
                             {1, "=@cas", P_OK, "7732-18-5"},
                             // a stored number of 0 is no number
                             {2, "=@cas", P_OK, ""},
                             {3, "=@cas", P_OK, "4294967-29-5"},
                             // another molecule by its entry name, from any row
                             {4, "=@name(M0002)", P_OK, "ethanol"},
                             {1, "=@name(m0002)", P_OK, "ethanol"},
                             {3, "=@name(\"M0001\")", P_OK, "water"},
                             {1, "=@name(M0009)", P_DOMAIN, "Domain!"},
                             {1, "=@name()", P_SYNTAX, "Bad formula"},
                             {1, "=@name(M0002", P_TRUNC, "Bad formula"},
                             {1, "=@name+'!'", P_OK, "water!"},
                         });
    // The stored number with its check digit last: n / 1000, (n / 10) % 100, n % 10.
    const std::vector<std::pair<uint32_t, const char*>> numbers = {
        {50000, "50-00-0"}, {64175, "64-17-5"}, {7, "0-00-7"}, {1001, "1-00-1"}};
    // The middle part keeps two digits: 7 gives 0, 00 and 7, and 1001 gives 1, 100 % 100 = 00 and
    // 1.
    for (const auto& [number, text] : numbers) {
        SCOPED_TRACE(text);
        // Each pass replaces the entry of the same molecule, so an answer kept from the pass
        // before would fail the next one.
        m_compounds.m_entries[SmilesOf(Row(4))] = {"formaldehyde", number};
        ExpectTexts(m_sheet, {{4, "=@cas", P_OK, text}});
    }
}

TEST_F(CFormulaIdentity, WithoutARegisteredDatabaseNamesAreEmpty)
{
    // Hides the fixture's database until the end of the test body, then registers it again before
    // the fixture itself is torn down.
    CLookupScope none(nullptr);
    ExpectTexts(m_sheet, {
                             {1, "=@name", P_OK, ""},
                             {1, "=@cas", P_OK, ""},
                         });
}

TEST_F(CFormulaIdentity, StructureTexts)
{
    // Counts of one are written out, so ethanol is C2H6O1, whereas the InChI text leaves them off.
    ExpectTexts(m_sheet, {
                             {2, "=@formula", P_OK, "C2H6O1"},
                             {1, "=@formula", P_OK, "H2O1"},
                             {3, "=@FORMULA", P_OK, "C1H4"},
                             {2, "=@smiles", P_OK, SmilesOf(Row(2)).c_str()},
                             {1, "=@smiles(M0002)", P_OK, SmilesOf(Row(2)).c_str()},
                             {1, "=@smiles(M0005)", P_DOMAIN, "Domain!"},
                             // the published identifier without its "InChI=" prefix
                             {2, "=@inchi", P_OK, "1S/C2H6O/c1-2-3/h3H,2H2,1H3"},
                             {3, "=@inchi(M0001)", P_OK, "1S/H2O/h1H2"},
                             {3, "=@inchi(Nothing)", P_DOMAIN, "Domain!"},
                         });
}

TEST(CFormulaIdentityLimits, LargeMoleculesAreRefused)
{
    CTestSheet sheet(2);
    // 501 and 200 unbonded carbons
    for (int i = 0; i < 701; ++i) {
        CGeometry& g = sheet.m_molecules[i < 501 ? 0 : 1]->m_geometry;
        // Puts the atoms on a grid 3 units apart so that no two share a place: atom 523 lies at 9,
        // 6, 15.
        g.AddAtom(6, 4, 0, 3.0 * (i % 10), 3.0 * ((i / 10) % 10), 3.0 * (i / 100));
    }
    // At 501 atoms @smiles reports P_BREAKER, but @name turns the same failure into an empty text
    // with P_OK.
    ExpectTexts(sheet, {
                           {1, "=@smiles", P_BREAKER, "Breaker!"},
                           {1, "=@smiles(M0001)", P_BREAKER, "Breaker!"},
                           // no SMILES to look up
                           {1, "=@name", P_OK, ""},
                           // features not yet perceived on 200 atoms
                           {2, "=@cfd('HBD')", P_BREAKER, "Breaker!"},
                       });
}

TEST_F(CFormulaIdentity, FeatureCountsByKind)
{
    // Ethanol's hydroxyl gives and takes hydrogen bonds.
    CMolecule& ethanol = Row(2);
    struct Kind
    {
        const char* rule;
        uint32_t mask;
    };
    int counts[4] = {};
    const Kind kinds[] = {{"=@cfd('HBD')", 0x10},
                          {"=@cfd('HBA')", 0x1},
                          {"=@cfd('POS')", 0x40000},
                          {"=@cfd('NEG')", 0x80000}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(kinds[i].rule);
        // The rule runs before the direct count for its kind, and the two must agree, so no count
        // is fixed in the test.
        const CTestSheet::CResult result = m_sheet.Evaluate(kinds[i].rule, 2);
        ASSERT_EQ(result.code, P_OK);
        ASSERT_EQ(ethanol.CountCFDs(&counts[i], kinds[i].mask, true), 0);
        EXPECT_EQ(result.value.GetNumber(), counts[i]);
    }
    // Without these two checks a pair of zero counts would agree and prove nothing.
    EXPECT_GE(counts[0], 1);
    EXPECT_GE(counts[1], 1);
    // Formats a count through CValue, the way a cell shows it, so the expected text follows the
    // number format: 1 becomes 1.00000000.
    auto text = [](int count) {
        CValue number;
        number.SetNumber(count);
        std::string shown;
        number.ToText(shown);
        return shown;
    };
    const std::string donors = text(counts[0]);
    const std::string acceptors = text(counts[1]);
    // The argument is an expression, so 'h'+'ba' names the acceptors. The whole word has to match
    // in either case, which is why 'HBDX' is refused, and a number is an operand error rather than
    // an unknown kind.
    ExpectTexts(m_sheet, {
                             {2, "=@cfd('hbd')", P_OK, donors.c_str()},
                             {2, "=@CFD('h'+'ba')", P_OK, acceptors.c_str()},
                             {2, "=@cfd(1)", P_OPERAND, "Operand Type?"},
                             {2, "=@cfd('XYZ')", P_DOMAIN, "Domain!"},
                             {2, "=@cfd('HBDX')", P_DOMAIN, "Domain!"},
                             {2, "=@cfd", P_TRUNC, "Bad formula"},
                             {2, "=@cfd('HBD'", P_TRUNC, "Bad formula"},
                         });
}

TEST_F(CFormulaIdentity, ProfileJoinsTheThreeGroupSets)
{
    // An amide and an alcohol carry groups; an empty molecule carries none.
    Row(3).Reset();
    ASSERT_EQ(Row(4).ReadSmiles("CC(=O)NCCO", ""), "");
    CMolecule& amide = Row(4);
    // Three sets of 16 hexadecimal digits and two dashes make 50 characters, or 51 with the
    // closing zero, so 64 is enough. The sets are joined from index 2 down to 0.
    char expected[64];
    std::snprintf(expected, sizeof expected, "%016llx-%016llx-%016llx",
                  static_cast<unsigned long long>(amide.GetFunctionalGroups(2)),
                  static_cast<unsigned long long>(amide.GetFunctionalGroups(1)),
                  static_cast<unsigned long long>(amide.GetFunctionalGroups(0)));
    // Some digit must differ from 0, or the amide would look the same as the empty molecule below.
    EXPECT_NE(std::string(expected).find_first_not_of("0-"), std::string::npos);
    const std::string zeros(16, '0');
    ExpectTexts(m_sheet, {
                             {3, "=@profile", P_OK, (zeros + "-" + zeros + "-" + zeros).c_str()},
                             {4, "=@profile", P_OK, expected},
                             {3, "=@profile(M0004)", P_OK, expected},
                             {3, "=@profile(M0000)", P_DOMAIN, "Domain!"},
                         });
    EXPECT_EQ(m_sheet.Evaluate("=@profile", 3).text.size(), 50u);
}

TEST(CFormulaIdentitySymmetry, PointGroupOfTheGeometry)
{
    CTestSheet sheet(2);
    CGeometry& water = sheet.m_molecules[0]->m_geometry;
    // Oxygen lies on the z axis and the hydrogens mirror each other at y = 0.7572 and -0.7572.
    // That leaves one twofold axis and two mirror planes, hence C2v. Moving one hydrogen alone
    // would lower the symmetry.
    CCenter* pO = water.AddNamedAtom("O1", 8, 4, 0, 0.0, 0.0, 0.1173);
    for (double y : {0.7572, -0.7572})
        water.AddLink(pO, water.AddNamedAtom(y > 0 ? "H2" : "H3", 1, 1, 0, 0.0, y, -0.4692),
                      CLink::kSingle);
    ExpectTexts(sheet, {
                           {1, "=@sym", P_OK, "C2v"},
                           // the library's complaint about an empty molecule is not shown
                           {2, "=@sym", P_OK, ""},
                       });
}

// A carbon with a substituent point S1 whose list holds a named methyl, an
// unnamed hydroxyl the database knows and an unnamed amino group it does not.
class CFormulaSubstituents : public CFormulaIdentity
{
protected:
    CFormulaSubstituents()
    {
        CMolecule& molecule = Row(3);
        // The base constructor has already read methane into row 3, so its first atom is the
        // carbon.
        CCenter* pCarbon = molecule.m_geometry.m_atoms[0].get();
        auto pPoint = std::make_unique<CSuperCenter>("S1", "R", 0);
        pCarbon->AddChild(pPoint.get());
        // Each entry is element, hydrogens and name: 6 with 3 is the methyl, 8 with 1 the hydroxyl
        // and 7 with 2 the amino group. Their order gives the indexes 0, 1 and 2 used by @sn.
        for (const auto& [element, hydrogens, name] :
             {std::tuple<int, int, const char*>{6, 3, "methyl"}, {8, 1, ""}, {7, 2, ""}}) {
            CFragment group;
            FillGroup(group, element, hydrogens, name);
            pPoint->AddSubstituent(group);
        }
        EXPECT_EQ(pPoint->Count(), 3);
        // Taken before the move below empties pPoint. The object itself stays where it is, so this
        // pointer and the carbon's child pointer remain good while the molecule keeps the point.
        m_pPoint = pPoint.get();
        molecule.m_geometry.m_metas.push_back(std::move(pPoint));

        // The braces are needed: with round brackets this line would declare a function. The
        // molecule is filled from the stored substituent, so the database key is spelled from that
        // very fragment. The amino group gets no entry.
        CMolecule hydroxyl{std::string(), std::string()};
        hydroxyl.SetFragment(*m_pPoint->GetSubstituent(1));
        m_compounds.m_entries[SmilesOf(hydroxyl)] = {"hydroxyl", 0};
    }

    // One heavy atom with its hydrogens and a free valence.
    static void FillGroup(CFragment& fragment, int element, int hydrogens, const std::string& name)
    {
        fragment.m_name = name;
        CCenter* pHeavy = fragment.AddNamedAtom("X1", element, 4, 0, 0.0, 0.0, 0.0);
        // Four directions of about unit length towards the corners of a tetrahedron, the last one
        // used being the free valence.
        const double places[4][3] = {
            {1.0, 0.0, 0.0}, {-0.33, 0.94, 0.0}, {-0.33, -0.47, 0.82}, {-0.33, -0.47, -0.82}};
        // Runs one step past the hydrogens to add the free valence as a further atom. A hydroxyl
        // gets H1 as its hydrogen and H2 as the open place. With four rows in places, hydrogens
        // may be 3 at most.
        for (int i = 0; i <= hydrogens; ++i) {
            const bool freeValence = i == hydrogens;
            CCenter* pH =
                fragment.AddNamedAtom("H" + std::to_string(i + 1), 1, 1, freeValence ? 1 : 0,
                                      places[i][0], places[i][1], places[i][2]);
            fragment.AddLink(pHeavy, pH, CLink::kSingle);
        }
    }

    CSuperCenter* m_pPoint = nullptr;
};

TEST_F(CFormulaSubstituents, NamesOfChosenSubstituents)
{
    // The index counts from 0, and one past the end gives an empty text rather than an error.
    // 4294967296 is 2 to the power 32 and would wrap to 0 in 32 bits, showing methyl, so it must
    // be compared before it is narrowed. A named group shows its own name, an unnamed one its
    // database name, and failing both the text is <undefined>. C1 and Nothing are refused with
    // different codes.
    ExpectTexts(m_sheet, {
                             // the current choice is the first substituent
                             {3, "=@sn(S1)", P_OK, "methyl"},
                             {3, "=@sn(s1,0)", P_OK, "methyl"},
                             {3, "=@sn(S1,1)", P_OK, "hydroxyl"},
                             {3, "=@sn(S1,2)", P_OK, "<undefined>"},
                             {3, "=@sn(S1,3)", P_OK, ""},
                             {3, "=@sn(S1,99)", P_OK, ""},
                             {3, "=@sn(S1,4294967296)", P_OK, ""},
                             {3, "=@sn(S1,-1)", P_DOMAIN, "Domain!"},
                             {3, "=@sn(C1)", P_DOMAIN, "Domain!"},
                             {3, "=@sn(Nothing)", P_ID, "Label?"},
                             {3, "=@sn(S1,x)", P_SYNTAX, "Bad formula"},
                             {3, "=@sn(S1,1", P_TRUNC, "Bad formula"},
                             {3, "=@sn", P_TRUNC, "Bad formula"},
                         });
    m_pPoint->SetCurrent(2);
    ExpectTexts(m_sheet, {{3, "=@sn(S1)", P_OK, "<undefined>"}});
    // A current choice of -1 means nothing is chosen and gives an empty text, unlike an index of
    // -1 written in the rule, which is P_DOMAIN.
    m_pPoint->SetCurrent(-1);
    ExpectTexts(m_sheet, {{3, "=@sn(S1)", P_OK, ""}});
    // Without a database no substituent has a database name.
    CLookupScope none(nullptr);
    ExpectTexts(m_sheet, {{3, "=@sn(S1,1)", P_OK, "<undefined>"}});
}

TEST_F(CFormulaIdentity, ImagesAreTheMoleculesOwnFiles)
{
    CMolecule& molecule = Row(1);
    CStream bytes;
    ASSERT_TRUE(bytes.OpenMemory());
    // The escape ends at P, which is no hexadecimal digit, so exactly four bytes are written. They
    // need not form a real picture, as the test compares objects and not pixels.
    ASSERT_TRUE(bytes.Write("\x89PNG", 4));
    CMsgStack messages;
    ExpectTexts(m_sheet, {{1, "=@image", P_ID, "Label?"}});
    ASSERT_TRUE(molecule.m_embedded.Add("Thumbnail.png", bytes, messages));
    const CTestSheet::CResult result = m_sheet.Evaluate("=@image", 1);
    ASSERT_EQ(result.code, P_OK);
    EXPECT_EQ(result.text, "Binary");
    ASSERT_EQ(result.value.GetType(), CValue::kBinary);
    // The pointers are compared, not the contents: the cell's value refers to the file held by the
    // molecule, so it is good only while the molecule keeps that file.
    EXPECT_EQ(result.value.GetBinary(), molecule.m_embedded.Find("Thumbnail.png"));
    ExpectTexts(m_sheet, {
                             {1, "=@image(\"thumbnail.PNG\")", P_OK, "Binary"},
                             {1, "=@image(Other)", P_ID, "Label?"},
                             {2, "=@image", P_ID, "Label?"},
                             {1, "=@image()", P_SYNTAX, "Bad formula"},
                         });
    // A removed file that was saved stays in the list until the next save,
    // but not for a cell.
    molecule.m_embedded.Find("Thumbnail.png")->SetStreamName("Blob00");
    ASSERT_TRUE(molecule.m_embedded.Remove("Thumbnail.png", messages));
    // Shows that the entry is still in the list, so the failure that follows comes from its
    // removed state and not from a missing name.
    ASSERT_NE(molecule.m_embedded.Find("Thumbnail.png"), nullptr);
    ExpectTexts(m_sheet, {{1, "=@image", P_ID, "Label?"}});
}

TEST_F(CFormulaIdentity, ScoresAreLookedUpInOrder)
{
    CMatch forward;
    forward.m_source = "Alpha";
    forward.m_entry = "Beta";
    forward.m_score = 0.75;
    CMatch backward = forward;
    backward.m_source = "Beta";
    backward.m_entry = "Alpha";
    backward.m_score = 0.25;
    // Repeats the pair Alpha, Beta with another score. The expected 0.75 shows that the first
    // match in the list wins, while the 0.25 of the reversed pair shows that source and entry are
    // not interchangeable.
    CMatch again = forward;
    again.m_score = 0.5;
    CMolecule& molecule = Row(2);
    molecule.m_matches.Add(forward);
    molecule.m_matches.Add(backward);
    molecule.m_matches.Add(again);
    // Names match in either case. A pair without a match is P_NULL, a blank rather than an error
    // text, and so is the same pair in row 1, which holds no matches.
    ExpectTexts(m_sheet, {
                             {2, "=@score(Alpha,Beta)", P_OK, "0.750000000"},
                             {2, "=@score(beta,ALPHA)", P_OK, "0.250000000"},
                             {2, "=@score(Alpha,Gamma)", P_NULL, " "},
                             {1, "=@score(Alpha,Beta)", P_NULL, " "},
                             {2, "=@score(Alpha)", P_SYNTAX, "Bad formula"},
                             {2, "=@score(Alpha,", P_TRUNC, "Bad formula"},
                             {2, "=@score(Alpha,Beta)*2", P_OK, "1.50000000"},
                         });
    // Without a document there is nothing to compare with.
    CFormulaEvaluator evaluator;
    std::string text;
    // The molecule still holds both Alpha, Beta matches, so P_FAILED comes from the absent sheet
    // and not from a failed search.
    EXPECT_EQ(evaluator.EvaluateForMolecule(molecule, 1, "Col", "=@score(Alpha,Beta)", text),
              P_FAILED);
    EXPECT_EQ(text, "Failed!");
}

} // namespace
