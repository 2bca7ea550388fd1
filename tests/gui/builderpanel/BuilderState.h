#pragma once

// The builder state and custom list of the fragment library, put back to the
// program's start values around every test of the builder panels.
#include "../../core/builder/CustomDocument.h"
#include "PreferencesGuard.h"
#include "core/builder/FragmentLibrary.h"
#include "core/model/Fragment.h"

#include <gtest/gtest.h>

inline void ResetBuilderState()
{
    CFragmentLibrary& library = CFragmentLibrary::Instance();
    library.m_builderKind = BUILD_ENTRY;
    library.m_atomType = 0;
    library.m_entryGroup = 0;
    library.m_entryRing = 0;
    library.m_customIndex = 0;
    library.m_useSmiles = 0;
    library.m_peptideSequenceMode = 0;
    library.m_nucleotideSequenceMode = 0;
    library.m_peptideSequence.clear();
    library.m_nucleotideSequence.clear();
    library.m_customFragments.clear();
    library.m_pSmilesFragment = std::make_unique<CFragment>();
}

// Preferences and builder state as at start-up (no custom library, test mode
// off) for the guard's lifetime.
class CBuilderStateGuard
{
public:
    CBuilderStateGuard()
    {
        GetPreferences().m_customLibrary.clear();
        GetPreferences().m_testMode = 0;
        ResetBuilderState();
    }
    ~CBuilderStateGuard() { ResetBuilderState(); }
    CBuilderStateGuard(const CBuilderStateGuard&) = delete;
    CBuilderStateGuard& operator=(const CBuilderStateGuard&) = delete;

private:
    CPreferencesGuard m_preferences;
};

// A fragment with a carbon and four hydrogens, freeValences of them free.
inline std::unique_ptr<CFragment> MethylFragment(int freeValences, const std::string& name)
{
    auto pFragment = std::make_unique<CFragment>();
    BuildMethyl(*pFragment, freeValences, false);
    pFragment->m_name = name;
    return pFragment;
}
