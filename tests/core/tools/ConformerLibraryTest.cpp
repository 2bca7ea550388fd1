/*
 * Drives the bridge to the conformer library with test builds of that library and checks which
 * calls reach it and which labels come back. CRecordingAux opens the same library file as the
 * bridge it hands out, so calls made through AssignRSLabels appear in the log it reads. Log,
 * handle and bridge are shared by the whole process, so a test clears the log before it counts and
 * puts back a handle it changed. The last test is separate and checks what ResetModeState clears
 * in a geometry.
 */
#include "core/tools/ConformerLibrary.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/model/ToolModes.h"
#include "core/storage/MsgStack.h"
#include "core/tools/ModeState.h"
#include "core/tools/StereoLabels.h"
#include "platform/Library.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The recording variant, with its log.
class CRecordingAux
{
public:
    // Loading one path twice in a process gives the same copy of the library, so this handle sees
    // the globals the bridge's calls change. Clearing here drops entries left by earlier tests.
    CRecordingAux() : m_handle(LoadDynamicLibrary(QUORVAT_AUX_RECORDING)) { Clear(); }

    static CConformerLibrary& Bridge()
    {
        // One bridge for all tests, created on first use. Its current molecule therefore carries
        // over from test to test, and each test has to leave it at 0.
        static CConformerLibrary s_bridge(QUORVAT_AUX_RECORDING);
        return s_bridge;
    }
    std::string Log() const
    {
        // The library returns a pointer into its own buffer. Converting it to std::string here
        // makes a copy that survives later calls.
        return reinterpret_cast<const char* (*)()>(FindLibrarySymbol(m_handle, "AuxTestLog"))();
    }
    void Clear() const
    {
        reinterpret_cast<void (*)()>(FindLibrarySymbol(m_handle, "AuxTestClear"))();
    }
    void SetHandle(int handle) const
    {
        reinterpret_cast<void (*)(int)>(FindLibrarySymbol(m_handle, "AuxTestSetHandle"))(handle);
    }
    int Count(const std::string& call) const
    {
        // The added newline lets the first entry match like the others, and matching on "\n" ties
        // the text to the start of a line. Only the start is compared: "atom 7 " counts every atom
        // of handle 7, while "free 7" would also count "free 71".
        const std::string log = "\n" + Log();
        int count = 0;
        for (size_t at = log.find("\n" + call); at != std::string::npos;
             at = log.find("\n" + call, at + 1))
            ++count;
        return count;
    }

private:
    void* m_handle;
};

// Puts carbons 1.5 apart along x and joins neighbours by single bonds, so n atoms give n - 1
// bonds.
void AddChain(CFragment& fragment, int atoms)
{
    CCenter* pPrevious = nullptr;
    for (int i = 0; i < atoms; ++i) {
        CCenter* pAtom = fragment.AddAtom(6, 4, 0, 1.5 * i, 0.0, 0.0);
        if (pPrevious)
            fragment.AddLink(pPrevious, pAtom, CLink::kSingle);
        pPrevious = pAtom;
    }
}

} // namespace

TEST(ConformerBridge, AvailabilityMessages)
{
    struct CCase
    {
        const char* path;
        bool available;
        const char* message;
    };
    // The expected message names KVaux.dll although the path given here ends in libKVaux.so: the
    // text does not follow the path.
    static CConformerLibrary s_missing("/nonexistent/libKVaux.so");
    static CConformerLibrary s_outdated(QUORVAT_AUX_WITHOUT_GET_NAME);
    const std::pair<CConformerLibrary*, CCase> cases[] = {
        {&s_missing, {"missing", false, "File: KVaux.dll is missing."}},
        {&s_outdated, {"out of date", false, "File: KVaux.dll is out of date."}},
        {&CRecordingAux::Bridge(), {"recording", true, ""}},
    };
    for (const auto& [pBridge, c] : cases) {
        SCOPED_TRACE(c.path);
        CMsgStack messages;
        EXPECT_EQ(pBridge->IsAvailable(messages), c.available);
        // The overload without a message stack must agree with the first.
        EXPECT_EQ(pBridge->IsAvailable(), c.available) << "the same answer without a message";
        if (!c.available) {
            ASSERT_EQ(messages.Count(), 1u);
            EXPECT_EQ(messages.Text(0), c.message);
        }
        CFragment fragment;
        AddChain(fragment, 3);
        // The recording library labels every atom 1, so starting from 2 tells a label that was
        // written from one that was kept.
        fragment.m_atoms[1]->m_stereoCenter = 2;
        EXPECT_EQ(AssignRSLabels(fragment, *pBridge), c.available);
        EXPECT_EQ(fragment.m_atoms[1]->m_stereoCenter, c.available ? 1 : 2)
            << "labels stay as they were without the library";
    }
}

TEST(ConformerBridge, LabellingSendsTheStructureWithinTheLimit)
{
    const CRecordingAux aux;
    {
        SCOPED_TRACE("200 atoms are labelled");
        CFragment fragment;
        AddChain(fragment, kMaxStereoLabelAtoms);
        fragment.m_atoms[3]->m_massNumber = 13;
        fragment.m_atoms[4]->m_frozen = 1;
        aux.Clear();
        EXPECT_TRUE(AssignRSLabels(fragment, CRecordingAux::Bridge()));
        // The fields are atoms, bonds, constraints and a final 0. A chain of 200 atoms has 199
        // bonds.
        EXPECT_EQ(aux.Count("create 200 199 0 0"), 1);
        EXPECT_EQ(aux.Count("atom 7 "), kMaxStereoLabelAtoms);
        EXPECT_EQ(aux.Count("atom 7 0 1548 0"), 1) << "6 x 256 + the atom's mass number 12";
        EXPECT_EQ(aux.Count("atom 7 3 1549 0"), 1) << "carbon-13: 6 x 256 + 13";
        EXPECT_EQ(aux.Count("atom 7 4 1548 1"), 1) << "the frozen flag";
        // The fields are handle, bond, its two atoms and the type, with indices from 0. The last
        // of the 199 bonds is therefore 198, between atoms 198 and 199.
        EXPECT_EQ(aux.Count("bond 7 0 0 1 1"), 1);
        EXPECT_EQ(aux.Count("bond 7 198 198 199 1"), 1);
        EXPECT_EQ(aux.Count("getRS 7"), 1);
        EXPECT_EQ(aux.Count("free 7"), 1);
        EXPECT_EQ(fragment.m_atoms.back()->m_stereoCenter, 1);
        EXPECT_EQ(fragment.m_atoms.back()->m_serial, kMaxStereoLabelAtoms - 1);
        // The molecule has been freed, so the bridge must no longer hold its handle.
        EXPECT_EQ(CRecordingAux::Bridge().CurrentMolecule(), 0);
    }
    {
        SCOPED_TRACE("201 atoms: all 0 without a call");
        CFragment fragment;
        AddChain(fragment, kMaxStereoLabelAtoms + 1);
        // A label other than 0 shows that the labels are reset and not just left alone.
        fragment.m_atoms[5]->m_stereoCenter = 1;
        aux.Clear();
        EXPECT_TRUE(AssignRSLabels(fragment, CRecordingAux::Bridge()));
        EXPECT_EQ(aux.Log(), "");
        for (const auto& pAtom : fragment.m_atoms)
            EXPECT_EQ(pAtom->m_stereoCenter, 0);
    }
    {
        SCOPED_TRACE("no library molecule: labels unchanged, nothing more sent");
        CFragment fragment;
        AddChain(fragment, 2);
        fragment.m_atoms[0]->m_stereoCenter = 2;
        // With handle 0 the library reports that it made no molecule. AssignRSLabels still returns
        // true, so its result does not tell this case from a successful labelling.
        aux.SetHandle(0);
        aux.Clear();
        EXPECT_TRUE(AssignRSLabels(fragment, CRecordingAux::Bridge()));
        // The handle is a global of the library, so it goes back to 7 before the checks; otherwise
        // later labelling would get 0 as well.
        aux.SetHandle(7);
        EXPECT_EQ(aux.Count("atom"), 0);
        EXPECT_EQ(aux.Count("free"), 0);
        EXPECT_EQ(fragment.m_atoms[0]->m_stereoCenter, 2);
    }
}

TEST(ConformerBridge, SetCurrentMoleculeReturnsThePreviousOne)
{
    CConformerLibrary& bridge = CRecordingAux::Bridge();
    // Expects 0 because the tests before it leave no current molecule, and the next line restores
    // that state.
    EXPECT_EQ(bridge.SetCurrentMolecule(5), 0);
    EXPECT_EQ(bridge.SetCurrentMolecule(0), 5);
    EXPECT_EQ(bridge.CurrentMolecule(), 0);
}

TEST(ResetModeState, OnlyTheReactionAndViewModesForgetTheirState)
{
    struct CCase
    {
        uint64_t mode;
        bool nameKept;
        bool bondKept;
    };
    // The last two rows show that the whole 64-bit mode is compared: a reaction mode with bit 32
    // set, or combined with the view mode, clears nothing.
    const CCase cases[] = {
        {MODE_REACTION, false, true},
        {MODE_VIEW, true, false},
        {MODE_ADD, true, true},
        {MODE_REACTION | (uint64_t{1} << 32), true, true},
        {MODE_REACTION | MODE_VIEW, true, true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.mode);
        // A fresh geometry per row, with both the name and the selected bond set, so that what one
        // mode clears cannot hide what the next one keeps.
        CGeometry geometry;
        CCenter* pA = geometry.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
        CCenter* pB = geometry.AddAtom(6, 4, 0, 1.5, 0.0, 0.0);
        CLink* pBond = geometry.AddLink(pA, pB, CLink::kSingle);
        geometry.SetSelectedLink(pBond);
        geometry.m_reactionName = "No Match";
        ResetModeState(geometry, c.mode);
        EXPECT_EQ(geometry.m_reactionName, c.nameKept ? "No Match" : "");
        EXPECT_EQ(geometry.m_pSelectedLink, c.bondKept ? pBond : nullptr);
    }
}
