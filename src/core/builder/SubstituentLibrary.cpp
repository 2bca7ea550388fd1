// The substituent families of the template library: one template per family,
// a free valence bonded to a hydrogen that carries the family's attachment
// point, whose substituents come from the family's document.
#include "core/builder/FragmentLibrary.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/SuperCenter.h"
#include "core/storage/Preferences.h"
#include "platform/BundlePath.h"

#include <array>
#include <string>

namespace {

constexpr double kHydrogenBondLength = 0.741;

// The family's document: a file of the support directory, or for the custom
// families the path the preferences hold.
struct CFamily
{
    const char* label;
    const char* document; // under Substituents/; null for a custom family
    std::string CPreferences::*customPath;
};

const std::array<CFamily, 12> kFamilies = {{
    {"R", "R", nullptr},
    {"Ar", "Ar", nullptr},
    {"OR", "OR", nullptr},
    {"EWG", "EWG", nullptr},
    {"EDG", "EDG", nullptr},
    {"LG", "LG", nullptr},
    {"CustomA", nullptr, &CPreferences::m_customSubstituent1},
    {"CustomB", nullptr, &CPreferences::m_customSubstituent2},
    {"CustomC", nullptr, &CPreferences::m_customSubstituent3},
    {"Sp\u00B2", "SP2", nullptr},
    {"Sp\u00B3", "SP3", nullptr},
    {"Arom", "Arom", nullptr},
}};

std::unique_ptr<CFragment> MakeFamily(const std::string& label, const std::string& path)
{
    auto pFamily = std::make_unique<CFragment>();
    (void)pFamily->AddNamedAtom("H1", 1, 1, 1, 0.0, 0.0, 0.0);
    CCenter* pCarrier = pFamily->AddNamedAtom("H0", 1, 1, 0, 0.0, 0.0, kHydrogenBondLength);
    (void)pFamily->AddLinkByIndex(0, 1, 1);
    auto pPoint = std::make_unique<CSuperCenter>(label + "1", label, 0);
    pCarrier->AddChild(pPoint.get());

    // A missing document leaves the family without substituents.
    (void)CFragmentLibrary::ReadFragmentDocument(path, pPoint->m_substituents);
    for (auto& pSubstituent : pPoint->m_substituents) {
        if (!pSubstituent)
            continue;
        (void)pSubstituent->SetAttachmentLink(std::string());
        // Any hydrogen of a built-in substituent can carry the next one.
        for (auto& pAtom : pSubstituent->m_atoms) {
            if (pAtom->IsHydrogen())
                pAtom->m_freeValence = 1;
        }
    }
    pFamily->m_metas.push_back(std::move(pPoint));
    return pFamily;
}

} // namespace

void CFragmentLibrary::LoadSubstituentLibrary()
{
    // Emptied first: every family keeps its index however often this runs.
    m_substituents.clear();
    m_substituents.push_back(std::make_unique<CFragment>());
    const std::string base = GetBundlePath() + "/Contents/Resources/Databases/Substituents/";
    const CPreferences& preferences = GetPreferences();
    for (const CFamily& family : kFamilies) {
        const std::string path = family.document
                                     ? base + family.document + ".quorvat"
                                     : preferences.*family.customPath;
        m_substituents.push_back(MakeFamily(family.label, path));
    }
}
