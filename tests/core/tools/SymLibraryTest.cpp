// The symmetry-library bridge over our KVSym, over a variant that records its
// calls, over one that lacks an entry point and with no library at all.
#include "core/tools/SymLibrary.h"

#include "XyzText.h"
#include "core/compute/MinLibrary.h"
#include "core/model/CFDList.h"
#include "core/molecule/Molecule.h"
#include "core/storage/MsgStack.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The hydrogens mirror each other at y = 0.7572 and y = -0.7572 with the oxygen on the z axis,
// which gives the C2v that the real library must find.
const char* const kWater = "3\nwater\nO 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692\n";
// Methanol: one hydrogen on oxygen, three on carbon (a dummy atom is added).
const char* const kMethanol = "6\nmethanol\nC 0 0 0\nO 1.43 0 0\nH 1.75 0.9 0\nH -0.36 1.03 0\n"
                              "H -0.36 -0.51 0.89\nH -0.36 -0.51 -0.89\n";

// The recording library's own view: its call log and the last records.
class CRecording
{
public:
    // The loader keeps one instance per library file, so this handle reaches the same log and
    // records that the bridge under test fills when it is given the same path.
    CRecording() : m_pHandle(dlopen(QUORVAT_SYM_RECORDING, RTLD_NOW))
    {
        // EXPECT and not ASSERT, because the return inside gtest's ASSERT macros does not compile
        // in a constructor.
        EXPECT_NE(m_pHandle, nullptr);
        // The library's globals live as long as it stays loaded, so calls of an earlier test could
        // still be in the log.
        Reset();
    }
    ~CRecording()
    {
        if (m_pHandle != nullptr)
            dlclose(m_pHandle);
    }
    // A copy would close the same handle a second time in its destructor.
    CRecording(const CRecording&) = delete;
    CRecording& operator=(const CRecording&) = delete;

    std::string Log() const
    {
        using LogFn = const char* (*)();
        // The library returns a pointer into its own string. Building the std::string copies the
        // text, so later calls cannot change a log already taken.
        return reinterpret_cast<LogFn>(dlsym(m_pHandle, "SymTestLog"))();
    }
    std::vector<unsigned char> Records() const
    {
        using RecordsFn = const unsigned char* (*)(int*);
        int size = 0;
        const unsigned char* pBytes =
            reinterpret_cast<RecordsFn>(dlsym(m_pHandle, "SymTestLastRecords"))(&size);
        // Copied for the same reason: the next recorded call replaces the library's buffer.
        return std::vector<unsigned char>(pBytes, pBytes + size);
    }
    void Reset() const
    {
        using ResetFn = void (*)();
        reinterpret_cast<ResetFn>(dlsym(m_pHandle, "SymTestReset"))();
    }

private:
    void* m_pHandle;
};

// Reads a value out of the raw record bytes. The copy is needed because records of 52 bytes leave
// doubles unaligned: the x of the second record starts at 52 + 8 = 60, which is no multiple of 8.
template <typename T> T At(const std::vector<unsigned char>& bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// The last two arguments of Add are the two marks that a selector chooses between. The first
// feature has 4 and 1, so the choice shows; the second has 5 for both, so its mark must stay the
// same.
CCFDList TwoFeatures()
{
    CCFDList list;
    const double a[3] = {1.0, 2.0, 3.0};
    const double b[3] = {-1.5, 0.25, 0.0};
    list.Add(0x80010000, 6, a, 1.7, 0.5, 4, 1);
    list.Add(0x80000001, 0, b, 1.2, 0.0, 5, 5);
    return list;
}

} // namespace

TEST(CSymLibrary, AvailabilityNamesTheLibraryFile)
{
    struct Case
    {
        const char* m_path;
        bool m_available;
        const char* m_message;
    };
    // One library that loads with all its entry points, one path without a file, and one library
    // that loads but has no getCFDcode. The last two must be told apart by their messages.
    const Case cases[] = {
        {QUORVAT_SYM_LIBRARY, true, ""},
        {"/nonexistent/KVSym.dll", false, "File: KVSym.dll is missing."},
        {QUORVAT_SYM_WITHOUT_CODE, false, "File: KVSym.dll is out of date."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_path);
        CSymLibrary library(c.m_path);
        CMsgStack messages;
        EXPECT_EQ(library.IsAvailable(messages), c.m_available);
        // The same stack goes to PointGroup further down and must then still hold one message, so
        // PointGroup has to replace the old one and not add a second.
        EXPECT_EQ(messages.Count(), c.m_available ? 0u : 1u);
        if (!c.m_available) {
            EXPECT_EQ(messages.Text(0), c.m_message);
        }
        // An unusable library: no group, its message, no pharmacophore.
        CMolecule water("w", "w");
        ReadXyz(water, kWater);
        EXPECT_EQ(library.PointGroup(water.m_geometry, messages), c.m_available ? "C2v" : "");
        if (!c.m_available) {
            ASSERT_EQ(messages.Count(), 1u);
            EXPECT_EQ(messages.Text(0), c.m_message);
            // Begin gets no hold on an unusable library, so there is nothing for End to give back
            // and it fails too.
            EXPECT_FALSE(library.BeginPharmacophore(0));
            EXPECT_FALSE(library.EndPharmacophore());
        }
    }
}

TEST(CSymLibrary, PointGroupSendsUpTo700AtomsAndRefusesEmptyAndLargerStructures)
{
    CRecording recording;
    CSymLibrary library(QUORVAT_SYM_RECORDING);
    struct Case
    {
        int m_atoms;
        const char* m_group;
        const char* m_message;
        bool m_called;
    };
    // 700 is the last size that is sent and 701 the first that is refused. The three atoms at the
    // end show that a refusal does not spoil the next call.
    const Case cases[] = {
        {700, "D3h", "", true},
        {701, "", "Maximum atom limit exceeded.", false},
        {0, "", "Molecule Constains No Atoms.", false},
        {3, "D3h", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_atoms);
        recording.Reset();
        CMolecule molecule("m", "m");
        // With zero atoms the molecule is left as constructed, which is the empty structure of the
        // third case.
        if (c.m_atoms > 0)
            ReadXyz(molecule, GridXyz(c.m_atoms));
        CMsgStack messages;
        // An old failure is put on the stack first. A successful call must leave the stack empty
        // and a refused one must leave just its own message, so PointGroup has to clear it either
        // way.
        messages.Add(kMsgFailure, "old", "test", 1);
        EXPECT_EQ(library.PointGroup(molecule.m_geometry, messages), c.m_group);
        if (c.m_message[0] == '\0') {
            EXPECT_EQ(messages.Count(), 0u);
        } else {
            ASSERT_EQ(messages.Count(), 1u);
            EXPECT_EQ(messages.Text(0), c.m_message);
            // Both refusals, too many atoms and none, carry the limit type and not the failure
            // type.
            EXPECT_EQ(messages.Records()[0].m_type, kMsgLimit);
        }
        // The expected log of one call: atom count, tolerance 0.00001 in the six decimals of
        // std::to_string, the two flags 1 and 0, the name length 3 and a name buffer that starts
        // with a zero byte. The 3 of the second line is the length that symaxs_ gave back for
        // "D3H"; prettygroup_ then makes it "D3h".
        const std::string expected = "symaxs_ " + std::to_string(c.m_atoms) +
                                     " 0.000010 1 0 3 name0=0\nprettygroup_ 3\n";
        EXPECT_EQ(recording.Log(), c.m_called ? expected : "");
    }
}

// Checks the byte layout that the library reads: a mask at 0, an integer at 4, three coordinates
// from 8, two more doubles at 32 and 40 and the mark at 48. That is 4 + 4 + 24 + 16 + 4 = 52
// bytes. Ordinary alignment would pad the record to 56 and shift every record after the first.
TEST(CSymLibrary, PharmacophoreRecordsAre52BytesWithTheSelectedMarks)
{
    CRecording recording;
    CSymLibrary library(QUORVAT_SYM_RECORDING);
    const CCFDList features = TwoFeatures();
    for (int selector = 0; selector < 2; ++selector) {
        SCOPED_TRACE(selector);
        recording.Reset();
        // The 2 given here comes back as the second number of the getPharm line, the print level;
        // the first number is the feature count.
        ASSERT_TRUE(library.BeginPharmacophore(2));
        EXPECT_TRUE(library.BuildPharmacophore(features, selector));
        EXPECT_EQ(library.Pharmacophore(), 7);
        // The library's message ends in a blank, a tab and a line feed, which the bridge has to
        // strip.
        EXPECT_EQ(library.LastMessage(), "pharmacophore made");
        const std::vector<unsigned char> bytes = recording.Records();
        ASSERT_EQ(bytes.size(), 2u * 52u);
        EXPECT_EQ(At<uint32_t>(bytes, 0), 0x80010000u);
        EXPECT_EQ(At<int32_t>(bytes, 4), 6);
        EXPECT_EQ(At<double>(bytes, 8), 1.0);
        EXPECT_EQ(At<double>(bytes, 24), 3.0);
        EXPECT_EQ(At<double>(bytes, 32), 1.7);
        EXPECT_EQ(At<double>(bytes, 40), 0.5);
        // Selector 0 takes the first mark of the feature, selector 1 the second.
        EXPECT_EQ(At<int32_t>(bytes, 48), selector == 0 ? 4 : 1);
        EXPECT_EQ(At<uint32_t>(bytes, 52), 0x80000001u);
        EXPECT_EQ(At<double>(bytes, 52 + 16), 0.25);
        EXPECT_EQ(At<int32_t>(bytes, 52 + 48), 5);
        EXPECT_TRUE(library.EndPharmacophore());
        // Zero stands for no pharmacophore; 7 is the fixed handle that the recording library hands
        // out.
        EXPECT_EQ(library.Pharmacophore(), 0);
        EXPECT_EQ(recording.Log(), "getPharm 2 2\nreleasePharm 7\n");
    }
    // An empty list makes no call.
    recording.Reset();
    // Begin takes the hold before anything is built, so End succeeds even though the build failed.
    // With no handle made, no release may be logged either.
    ASSERT_TRUE(library.BeginPharmacophore(0));
    EXPECT_FALSE(library.BuildPharmacophore(CCFDList(), 0));
    EXPECT_TRUE(library.EndPharmacophore());
    EXPECT_EQ(recording.Log(), "");
}

TEST(CSymLibrary, MatchingSendsFeaturesThenHeavyAtomsOnly)
{
    CRecording recording;
    CSymLibrary library(QUORVAT_SYM_RECORDING);
    CMolecule methanol("m", "m");
    ReadXyz(methanol, kMethanol);
    // Element 0 makes this the dummy atom, which the atom records below must leave out.
    methanol.m_geometry.AddAtom(0, 0, 0, 3.0, 3.0, 3.0);
    ASSERT_EQ(methanol.NumberOfAtoms(), 7);
    ASSERT_TRUE(library.BeginPharmacophore(0));
    // The match calls pass this pharmacophore's handle on, which is the 7 at the start of each
    // logged match.
    ASSERT_TRUE(library.BuildPharmacophore(TwoFeatures(), 0));

    // An empty list: 64, its message, no call.
    recording.Reset();
    // Starts at -1 so that the zero checked below must have been written by the call.
    int count = -1;
    EXPECT_EQ(library.MatchCFDs(methanol.m_geometry, CCFDList(), count, 0, 0), 64);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(library.LastMessage(), "No CFDs found.");
    EXPECT_EQ(recording.Log(), "");

    // The direction flag: the list has a DIR_EMPTY feature, the pharmacophore none.
    struct Case
    {
        bool m_dirEmptyInList;
        int m_dirEmptyInPharmacophore;
        int m_flag;
    };
    // The flag is 1 only when the list has the feature and the pharmacophore has none. The second
    // case has it on both sides and the third on neither, and both give 0.
    const Case cases[] = {{true, 0, 1}, {true, 2, 0}, {false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_flag);
        recording.Reset();
        CCFDList list = TwoFeatures();
        if (c.m_dirEmptyInList) {
            const double p[3] = {0, 0, 0};
            list.Add(0x80000080, 0, p, 1.0, 1.0, 4, 5);
        }
        // Three features with the added one, otherwise two. The carbon and the oxygen bring the
        // record count to 5 or 4.
        const int features = list.Count();
        EXPECT_EQ(library.MatchCFDs(methanol.m_geometry, list, count, 1, c.m_dirEmptyInPharmacophore),
                  0);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(library.MatchCount(), 2);
        // In order: handle 7, the number of records, a fixed 0, the direction flag and another
        // fixed 0.
        EXPECT_EQ(recording.Log(), "getCfdMatches 7 " + std::to_string(features + 2) + " 0 " +
                                       std::to_string(c.m_flag) + " 0\n");
        const std::vector<unsigned char> bytes = recording.Records();
        ASSERT_EQ(bytes.size(), static_cast<size_t>(features + 2) * 52u);
        // Feature records carry no sizes here, the similarity marks.
        EXPECT_EQ(At<double>(bytes, 32), 0.0);
        // The list holds 1.7 and 0.5 for this feature, so the zeros show that the match leaves the
        // sizes out, unlike the pharmacophore records above.
        EXPECT_EQ(At<double>(bytes, 40), 0.0);
        // TwoFeatures gives this feature the marks 4 and 1; a match sends the second.
        EXPECT_EQ(At<int32_t>(bytes, 48), 1);
        // Then carbon and oxygen: no hydrogen, no dummy atom.
        const size_t carbon = static_cast<size_t>(features) * 52;
        // An atom record has the plain element number where a feature has its mask, and a mark of
        // 0. Features lack no high bit, so the library can tell the two kinds apart.
        EXPECT_EQ(At<uint32_t>(bytes, carbon), 6u);
        EXPECT_EQ(At<double>(bytes, carbon + 8), 0.0);
        EXPECT_EQ(At<uint32_t>(bytes, carbon + 52), 8u);
        EXPECT_EQ(At<double>(bytes, carbon + 52 + 8), 1.43);
        EXPECT_EQ(At<int32_t>(bytes, carbon + 52 + 4), 0);
        EXPECT_EQ(At<int32_t>(bytes, carbon + 52 + 48), 0);
    }

    // Rotations: only indices below the match count reach the library.
    recording.Reset();
    double score = 0;
    double second = 0;
    int matched = 0;
    double transform[16];
    double further = 0;
    // The recording library answers 0.9 - 0.1 * index, so index 1 gives 0.8 up to rounding, hence
    // the comparison with a tolerance.
    EXPECT_TRUE(library.GetAlignRotation(1, score, second, matched, transform, further));
    EXPECT_DOUBLE_EQ(score, 0.8);
    EXPECT_EQ(matched, 3);
    EXPECT_EQ(further, 4.0);
    // The last match returned a count of 2, so 2 is the first index out of range.
    EXPECT_FALSE(library.GetAlignRotation(2, score, second, matched, transform, further));
    EXPECT_FALSE(library.GetAlignRotation(-1, score, second, matched, transform, further));
    // One line for three calls: the refused indices never got to the library. The word "nulls"
    // records that the bridge passes no coordinate and no flag pointer.
    EXPECT_EQ(recording.Log(), "getAlignRotx3 7 1 nulls\n");
    EXPECT_TRUE(library.EndPharmacophore());
}

TEST(CSymLibrary, OneThreadHoldsThePharmacophoreFromBeginToEnd)
{
    CRecording recording;
    CSymLibrary library(QUORVAT_SYM_RECORDING);
    ASSERT_TRUE(library.BeginPharmacophore(0));
    ASSERT_TRUE(library.BuildPharmacophore(TwoFeatures(), 0));
    // Beginning again on the same thread releases the old one and does not wait.
    ASSERT_TRUE(library.BeginPharmacophore(0));
    // The handle from the first build is gone, so the thread has to build again before it can
    // match.
    EXPECT_EQ(library.Pharmacophore(), 0);
    ASSERT_TRUE(library.BuildPharmacophore(TwoFeatures(), 0));

    std::atomic<bool> otherBegan{false};
    // The other thread has to wait inside Begin until this one calls End, and sets the flag only
    // after that.
    std::thread other([&] {
        EXPECT_TRUE(library.BeginPharmacophore(0));
        otherBegan.store(true);
        EXPECT_TRUE(library.EndPharmacophore());
    });
    // Gives the other thread up to 1000 chances to get through Begin too early. If it is merely
    // slow to start, the flag stays false and the test does not fail by accident.
    for (int i = 0; i < 1000 && !otherBegan.load(); ++i)
        std::this_thread::yield();
    EXPECT_FALSE(otherBegan.load());
    EXPECT_EQ(library.Pharmacophore(), 7);
    // Must come before the join: the other thread is waiting for this hold, so joining first would
    // never return.
    EXPECT_TRUE(library.EndPharmacophore());
    other.join();
    EXPECT_TRUE(otherBegan.load());
    // Each release must have a build before it. Two release lines in a row would mean that a
    // handle was released twice.
    EXPECT_EQ(recording.Log().find("releasePharm 7\nreleasePharm"), std::string::npos)
        << recording.Log();
}

TEST(CSymLibrary, ReadsAndWritesFeatureTypeTexts)
{
    EXPECT_EQ(CFDTypeMaskFromText("HBA_CENTER"), 0x80000001u);
    // Letter case and the blanks around the whole text do not matter, and a hexadecimal token is
    // combined with the names: 0x80000001 | 0x100 = 0x80000101.
    EXPECT_EQ(CFDTypeMaskFromText(" hba_center|0x100 "), 0x80000101u);
    EXPECT_EQ(CFDTypeMaskFromText("HBA_CENTER | HBD"), 0u);
    // 0x80010000 | 0x80040000 = 0x80050000. The unknown name adds nothing and does not spoil the
    // others.
    EXPECT_EQ(CFDTypeMaskFromText("RING_AROM|POS|unknown"), 0x80050000u);
    EXPECT_EQ(CFDTypeMaskFromText("DIR_EMPTY"), 0x80000080u);
    // The mask is HBA_CENTER and HBD_CENTER together; the one name for both is preferred to the
    // two parts.
    EXPECT_EQ(CSymLibrary::TypeMaskText(0x80000011), "HB_CENTER");
    EXPECT_EQ(CSymLibrary::TypeMaskText(0x80000013), "HB_CENTER|HBA_LP");
    EXPECT_EQ(CSymLibrary::TypeMaskText(0x8000FF00), "HPHOBE");
    // A bit without a name makes the text fall back to eight hexadecimal digits.
    EXPECT_EQ(CSymLibrary::TypeMaskText(0x80100000), "0x80100000");
    EXPECT_EQ(CSymLibrary::TypeMaskText(0), "NULL");
    // The bits are those of HB_CENTER but the top bit is missing, so no name fits.
    EXPECT_EQ(CSymLibrary::TypeMaskText(0x11), "0x00000011");
    EXPECT_EQ(CFDTypeMaskFromText(CSymLibrary::TypeMaskText(0x80000013)), 0x80000013u);
}

// Every table entry's name reads as its mask, and the mask's text reads back
// as the mask (a composite may be named by its parts: the table walk takes
// HB_EMPTY before EMPTY).
TEST(CSymLibrary, EveryTypeNameAndItsMaskAreInverse)
{
    struct Entry
    {
        const char* name;
        uint32_t mask;
    };
    const Entry entries[] = {
        {"HPHOBE", 0x8000FF00},       {"HB_CENTER", 0x80000011},     {"HB_EMPTY", 0x80000042},
        {"EMPTY", 0x80020042},        {"POS_HB_CENTER", 0x80040011}, {"POS_HB_ACCEPTOR", 0x80040001},
        {"HBA_CENTER", 0x80000001},   {"HBA_LP", 0x80000002},        {"HBD_CENTER", 0x80000010},
        {"HBD", 0x80000020},          {"HBD_EMPTY", 0x80000040},     {"DIR_EMPTY", 0x80000080},
        {"HPHOBE_GENERAL", 0x80000100}, {"HPHOBE_HALOGEN", 0x80000200},
        {"HPHOBE_ARYL", 0x80000400},  {"HPHOBE_RING", 0x80000800},   {"RING_AROM", 0x80010000},
        {"RING_EMPTY", 0x80020000},   {"POS", 0x80040000},           {"NEG", 0x80080000},
        {"EXCL_VOL", 0xC0000000},
    };
    for (const Entry& entry : entries) {
        EXPECT_EQ(CSymLibrary::TypeMaskFromText(entry.name), entry.mask) << entry.name;
        // Compares masks and not texts, because a text need not come back the same: EMPTY is
        // written as HB_EMPTY|RING_EMPTY, and 0x80000042 | 0x80020000 is again 0x80020042.
        EXPECT_EQ(CSymLibrary::TypeMaskFromText(CSymLibrary::TypeMaskText(entry.mask)), entry.mask)
            << entry.name;
    }
}

TEST(CSymLibrary, BlanksAroundTheBarsHideTheTokens)
{
    // "HBA_CENTER " and " 0X100" are no names and no hexadecimal token.
    EXPECT_EQ(CSymLibrary::TypeMaskFromText("hba_center | 0x100"), 0u);
    // Reading stops at the G. The seven digits before it, 8000001, give 0x08000001, so the top bit
    // is lost.
    EXPECT_EQ(CSymLibrary::TypeMaskFromText("0x8000001G"), 0x08000001u);
    // 0x80000011 | 0x80080000: the composite name is taken first and the rest follows in table
    // order.
    EXPECT_EQ(CSymLibrary::TypeMaskText(0x80080011), "HB_CENTER|NEG");
    EXPECT_EQ(CSymLibrary::TypeMaskText(0x8001FF00), "HPHOBE|RING_AROM");
    EXPECT_EQ(CSymLibrary::TypeMaskText(0x80000080), "DIR_EMPTY");
    EXPECT_EQ(CSymLibrary::TypeMaskText(0x80020042), "HB_EMPTY|RING_EMPTY");
}


// Needs coordinates from the SMILES reader that are symmetric within the small tolerance the
// bridge sends, since no minimiser runs in between.
TEST(CSymLibrary, StructuresBuiltFromSmilesGetTheirGroup)
{
    struct Case
    {
        const char* m_smiles;
        const char* m_group;
    };
    const Case cases[] = {{"O", "C2v"}, {"C", "Td"}, {"c1ccccc1", "D6h"}, {"C=C", "D2h"},
                          {"N", "C3v"}, {"ClC(Cl)(Cl)Cl", "Td"}};
    CSymLibrary library(QUORVAT_SYM_LIBRARY);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_smiles);
        CMolecule molecule("m", "m");
        ASSERT_EQ(molecule.ReadSmiles(c.m_smiles, ""), "");
        CMsgStack messages;
        EXPECT_EQ(library.PointGroup(molecule.m_geometry, messages), c.m_group);
    }
}

TEST(CSymLibrary, MinimisedStructuresGetTheirGroupBack)
{
    struct Case
    {
        const char* m_smiles;
        const char* m_group;
    };
    const Case cases[] = {{"O", "C2v"}, {"C", "Td"}, {"c1ccccc1", "D6h"}, {"N", "C3v"}};
    CSymLibrary library(QUORVAT_SYM_LIBRARY);
    CMinLibrary minimiser(QUORVAT_FORCE_FIELD_LIBRARY);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_smiles);
        CMolecule molecule("m", "m");
        ASSERT_EQ(molecule.ReadSmiles(c.m_smiles, ""), "");
        // Shaken out of its symmetry, then relaxed back into it.
        std::vector<double> xyz;
        // Moves each coordinate by at most 0.05. The shift depends on both atom and axis, so it
        // distorts the molecule and does not just move it as a whole.
        for (int i = 0; i < molecule.NumberOfAtoms(); ++i) {
            double p[3];
            molecule.GetAtomPosition(i, p);
            for (int k = 0; k < 3; ++k)
                xyz.push_back(p[k] + 0.05 * std::sin(1.7 * i + 2.3 * k));
        }
        molecule.SetCoordinates(xyz);
        CMsgStack messages;
        // Makes sure the symmetry is really broken. Without this check the last one could pass
        // with a minimiser that does nothing.
        EXPECT_NE(library.PointGroup(molecule.m_geometry, messages), c.m_group);
        ASSERT_TRUE(minimiser.MinimizeMolecule(molecule.m_geometry, " MMFF ", messages));
        EXPECT_EQ(library.PointGroup(molecule.m_geometry, messages), c.m_group);
    }
}
