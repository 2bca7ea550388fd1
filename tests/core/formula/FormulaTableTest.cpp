/*
 * Guards the evaluator's function table as a whole. One test compares the names it reports with a
 * list written out here and calls each in upper and lower case to see that it is recognised. The
 * other fills a molecule with data of many kinds, takes a snapshot, evaluates a rule for each
 * structure and identity function and takes a new snapshot after every rule, so that a side effect
 * is pinned to the rule that caused it.
 */
#include "core/formula/FormulaEvaluator.h"

#include "TestSheet.h"
#include "core/model/Center.h"
#include "core/model/Constraint.h"
#include "core/model/Link.h"
#include "core/model/Plane.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/surfaces/IsoSurface.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Every function a rule may call, each once.
const std::vector<std::string> kAllFunctions = {
    // constants and unit conversions
    "PI", "ANGS2AU", "HART2KCAL", "HART2KJ", "HART2EV", "KCAL2HART", "KCAL2KJ", "KCAL2EV",
    "KJ2HART", "KJ2KCAL", "KJ2EV", "EV2HART", "EV2KCAL", "EV2KJ",
    // mathematics
    "ABS", "LN", "LOG", "EXP", "SQRT", "SIN", "COS", "TAN", "ASIN", "ACOS", "ATAN",
    // rows and columns, statistics, regressions
    "ROW", "COL", "REF", "STOR", "LASTRC", "SUM", "AVG", "MIN", "MAX", "NUM", "STDEV", "CORR",
    "FITF", "FITRR", "FITRMSD", "FITVAL", "FITCOEF", "FITCOEFSTD",
    // calculation results
    "ENERGY", "ENERGYAQ", "HEAT", "HOMO", "LUMO", "HOMOBETA", "LUMOBETA", "DIPOLE", "AM1HD",
    "AM1OCT", "AM1SM2", "ENTROPY", "FREEENERGY", "ZEROPOINT", "LOGP", "LIPINSKI", "LOGPC", "LOGPH",
    "LOGPV", "PROP", "PROPROWS", "PROPCOLS",
    // structure, charges and surfaces
    "DISTANCE", "ANGLE", "DIHEDRAL", "LENGTH", "AREA", "CONSTRAINT", "MULLIKEN", "ELECTROSTATIC",
    "NATURAL", "CHEMSHIFT", "ISOTOPE", "WEIGHT", "CPKAREA", "CPKVOLUME", "SAREA", "SVOLUME",
    "BAREA", "EAREA", "PAREA", "PVOLUME", "PROPMIN", "PROPMAX",
    // names, identifiers and features
    "NAME", "CAS", "SMILES", "INCHI", "FORMULA", "SN", "IMAGE", "PROFILE", "SYM", "CFD", "SCORE",
    // Boltzmann populations and averages
    "BOLTZDIST", "BOLTZDISTAQ", "BOLTZAVG", "BOLTZAVGAQ"};

TEST(CFormulaTable, HoldsEveryFunctionOnceAndNothingElse)
{
    // The groups above hold 14 + 11 + 18 + 22 + 22 + 11 + 4 names. A new function changes this
    // number as well as the list.
    ASSERT_EQ(kAllFunctions.size(), 102u);
    const std::vector<std::string_view> names = CFormulaEvaluator::FunctionNames();
    const std::set<std::string> distinct(names.begin(), names.end());
    // A set drops repeats, so it is smaller than the list as soon as one name occurs twice.
    EXPECT_EQ(distinct.size(), names.size()) << "a name stands twice";
    // Equality of the sets works both ways: it fails for a function missing from the evaluator and
    // for one missing from the list.
    EXPECT_EQ(distinct, std::set<std::string>(kAllFunctions.begin(), kAllFunctions.end()));

    // Each name reaches a function of its own: a bare call in any case is
    // never "Function?", nor one that more text follows (an unknown name at
    // the very end reads as one still being typed).
    CTestSheet sheet(1);
    // Calls go out without arguments, so many may fail; any code other than P_FUNC shows that the
    // name was found.
    for (const std::string& name : kAllFunctions) {
        std::string lower = name;
        // Changes the letters A to Z and leaves digits alone: "ANGS2AU" becomes "angs2au".
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        for (const std::string& written : {name, lower}) {
            SCOPED_TRACE(written);
            EXPECT_NE(sheet.Evaluate("=@" + written).code, P_FUNC);
            EXPECT_NE(sheet.Evaluate("=@" + written + "+1").code, P_FUNC);
        }
    }
}

// What the functions must leave as it was: the molecule's stored form, its
// archive, its change words, its graphics, files and matches, and the sheet.
struct CSnapshot
{
    // The two byte strings catch changes of content; the counts below also cover parts whose
    // change might not show in the stored bytes.
    std::string stream;
    std::string archive;
    // The value GetModified reports, kept apart from the molecule's own m_modified word below, so
    // that a change in either one shows.
    uint64_t modified = 0;
    uint32_t ownModified = 0;
    size_t graphics = 0;
    size_t volumes = 0;
    size_t matches = 0;
    size_t atoms = 0;
    size_t constraints = 0;

    // Compares all nine fields. A field added to the snapshot has to be added here too, or its
    // changes go unnoticed.
    bool operator==(const CSnapshot& other) const
    {
        return stream == other.stream && archive == other.archive && modified == other.modified &&
               ownModified == other.ownModified && graphics == other.graphics &&
               volumes == other.volumes && matches == other.matches && atoms == other.atoms &&
               constraints == other.constraints;
    }
};

// Copies by length, not up to a terminator, so zero bytes inside the binary data are kept. The
// copy stays valid after the stream is gone.
std::string Bytes(CStream& stream)
{
    return std::string(reinterpret_cast<const char*>(stream.GetData()),
                       static_cast<size_t>(stream.GetSize()));
}

// Serialises the molecule and its property archive into memory, then reads the change words and
// counts. Each snapshot is made by the same steps in the same order, so two of them differ only if
// the molecule did in between.
CSnapshot Take(CMolecule& molecule)
{
    CSnapshot snapshot;
    CStream stream;
    EXPECT_TRUE(stream.OpenMemory());
    // Success is 0 here but true for WriteBinary below, hence the two different checks.
    EXPECT_EQ(molecule.WriteToStream(stream), 0);
    snapshot.stream = Bytes(stream);
    CStream archive;
    EXPECT_TRUE(archive.OpenMemory());
    EXPECT_TRUE(molecule.m_properties.WriteBinary(archive));
    snapshot.archive = Bytes(archive);
    snapshot.modified = molecule.GetModified();
    snapshot.ownModified = molecule.m_modified;
    snapshot.graphics = molecule.m_graphics.Count();
    snapshot.volumes = molecule.m_graphics.VolumeCount();
    snapshot.matches = molecule.m_matches.Count();
    snapshot.atoms = molecule.m_geometry.m_atoms.size();
    snapshot.constraints = molecule.m_geometry.m_constraints.size();
    return snapshot;
}

// What matters here is the state left behind, not the result: a rule may fail, but it must be a
// known function and leave no trace.
TEST(CFormulaTable, StructureAndIdentityFunctionsChangeNothing)
{
    // The second molecule is there for @name(M0002), a rule in row 1 that refers to another row.
    CTestSheet sheet(2);
    CMolecule& molecule = *sheet.m_molecules[0];
    // An empty string is the answer expected on success.
    ASSERT_EQ(molecule.ReadSmiles("CC(=O)NCCO", ""), "");
    ASSERT_EQ(sheet.m_molecules[1]->ReadSmiles("O", ""), "");
    CGeometry& g = molecule.m_geometry;
    // Only the Mulliken charge is set, so the electrostatic and natural charge rules run without a
    // value set for them.
    g.m_atoms[0]->SetExtra(&CCenterExtras::m_mullikenCharge, 0.5);
    g.m_planes.push_back(std::make_unique<CPlane>("P1", g.m_atoms[0].get(), g.m_atoms[1].get(),
                                                  g.m_atoms[2].get(), 0));
    g.m_constraints.push_back(std::make_unique<CConstraint>(
        "R1", g.m_atoms[0].get(), g.m_atoms[2].get(), nullptr, nullptr, 2.5, 0, 0, 0, 0,
        uint32_t{QV_DISTANCE_CONSTRAINT}, 0));
    // The request says completed, but no volumes are attached, so the surface rules run on a label
    // that exists without grid data.
    molecule.m_graphics.Add(
        std::make_unique<CIsoSurface>("Dens", "SURFACE=DENSITY PROPERTY=ELPOT completed",
                                      "Graphic9", nullptr, nullptr, nullptr, nullptr));
    const std::vector<double> volumes(g.m_atoms.size(), 1.0);
    // One value per atom, as many as the molecule has, because @pvolume needs a complete list.
    ASSERT_NE(molecule.m_properties.SetValues("ATOMIC_CPK_VOLUME", 1,
                                              static_cast<int32_t>(volumes.size()), volumes.data()),
              nullptr);
    CMatch match;
    // This source and entry are the pair that @score(A,B) asks for.
    match.m_source = "A";
    match.m_entry = "B";
    molecule.m_matches.Add(match);
    CStream png;
    ASSERT_TRUE(png.OpenMemory());
    // The first four bytes of the PNG signature, 0x89 and the letters PNG; the length is passed
    // explicitly.
    ASSERT_TRUE(png.Write("\x89PNG", 4));
    CMsgStack messages;
    ASSERT_TRUE(molecule.m_embedded.Add("Thumbnail.png", png, messages));
    // What the functions may keep: the CPK results and the perceived features.
    double cpkVolume = 0.0;
    double cpkArea = 0.0;
    // Done before the first snapshot, together with the feature count and the SMILES, so that
    // results kept by the molecule are already there and do not look like a change made by a rule.
    ASSERT_EQ(g.ComputeCPKVolumeArea(&cpkVolume, &cpkArea), 0);
    int features = 0;
    ASSERT_EQ(molecule.CountCFDs(&features, 0xFFFFFFFF, true), 0);
    std::string smiles;
    ASSERT_EQ(molecule.GetSmiles(smiles), 0);

    // The names are read back from the molecule because ReadSmiles, not this test, assigned them.
    const std::string a0 = g.m_atoms[0]->m_name;
    const std::string a1 = g.m_atoms[1]->m_name;
    const std::string a2 = g.m_atoms[2]->m_name;
    const std::string a3 = g.m_atoms[3]->m_name;
    const std::string bond = g.m_links[0]->m_name;
    const std::vector<std::string> rules = {
        "=@distance(" + a0 + "," + a1 + ")",
        "=@angle(" + a0 + "," + a1 + "," + a2 + ")",
        "=@dihedral(" + a0 + "," + a1 + "," + a2 + "," + a3 + ")",
        "=@length(" + bond + ")",
        "=@length(R1)",
        "=@area(P1)",
        "=@constraint(R1)",
        "=@mulliken(" + a0 + ")",
        "=@electrostatic(" + a0 + ")",
        "=@natural(" + a0 + ")",
        "=@chemshift(" + a0 + ")",
        "=@isotope(" + a0 + ")",
        "=@weight",
        "=@cpkarea",
        "=@cpkvolume",
        "=@parea(N:,O:)",
        "=@pvolume(N:,O:)",
        "=@sarea(Dens)",
        "=@svolume(Dens)",
        "=@barea(Dens)",
        "=@earea(Dens)",
        "=@propmin(Dens)",
        "=@propmax(Dens)",
        "=@name",
        "=@name(M0002)",
        "=@cas",
        "=@smiles",
        "=@inchi",
        "=@formula",
        "=@sym",
        "=@profile",
        "=@cfd('HBD')",
        "=@cfd('NEG')",
        "=@sn(" + a0 + ")",
        "=@image",
        "=@score(A,B)",
    };
    // Taken after all setup is finished; anything added to the molecule below this point would
    // count as a change.
    const CSnapshot before = Take(molecule);
    const CSnapshot otherBefore = Take(*sheet.m_molecules[1]);
    // Snapshots are compared after each rule, not once at the end, and the trace names the rule.
    // Changes are not undone, so after a first failure the following rules fail as well.
    for (const std::string& rule : rules) {
        SCOPED_TRACE(rule);
        const CTestSheet::CResult result = sheet.Evaluate(rule);
        EXPECT_NE(result.code, P_FUNC);
        EXPECT_TRUE(Take(molecule) == before);
    }
    // One comparison at the end suffices for the other molecule, to show that no rule evaluated in
    // row 1 altered it.
    EXPECT_TRUE(Take(*sheet.m_molecules[1]) == otherBefore);
}

} // namespace
