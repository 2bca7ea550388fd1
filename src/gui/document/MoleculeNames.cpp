#include "gui/document/MoleculeNames.h"

#include "core/molecule/Molecule.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string Upper(const std::string& text)
{
    std::string upper = text;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

std::string NumberedName(const char* format, int number)
{
    char text[32];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

} // namespace

bool CMoleculeNames::SameName(const std::string& a, const std::string& b)
{
    return Upper(a) == Upper(b);
}

void CMoleculeNames::Remember(const CMolecule& molecule)
{
    ++m_upperNames[Upper(molecule.GetPath())];
    m_entryNames[molecule.m_name] = molecule.m_name;
    if (!m_pendingEntry.empty() && molecule.m_name == m_pendingEntry) {
        m_entryMapIsIdentity = true;
        m_pendingEntry.clear();
    }
}

void CMoleculeNames::Forget(const CMolecule& molecule)
{
    auto it = m_upperNames.find(Upper(molecule.GetPath()));
    if (it != m_upperNames.end() && --it->second == 0)
        m_upperNames.erase(it);
    m_entryNames.erase(molecule.m_name);
    m_defaultNameHint = 1;
    m_suffixHints.clear();
    m_entryHint = 1;
}

void CMoleculeNames::NamesChanged(const Molecules& molecules)
{
    m_upperNames.clear();
    for (const auto& pMolecule : molecules)
        ++m_upperNames[Upper(pMolecule->GetPath())];
    m_defaultNameHint = 1;
    m_suffixHints.clear();
}

std::string CMoleculeNames::UniqueName(const std::string& name) const
{
    if (name.empty()) {
        for (int n = m_defaultNameHint;; ++n) {
            std::string candidate = NumberedName("M%04d", n);
            if (m_upperNames.count(candidate) == 0) {
                m_defaultNameHint = n;
                return candidate;
            }
        }
    }
    const std::string upper = Upper(name);
    if (m_upperNames.count(upper) == 0)
        return name;
    int& hint = m_suffixHints[upper];
    for (int n = std::max(hint, 1);; ++n) {
        const std::string suffix = "[" + std::to_string(n) + "]";
        if (m_upperNames.count(upper + suffix) == 0) {
            hint = n;
            return name + suffix;
        }
    }
}

void CMoleculeNames::RebuildEntryMap(const Molecules& molecules)
{
    m_entryNames.clear();
    for (const auto& pMolecule : molecules)
        m_entryNames[pMolecule->m_name] = pMolecule->m_name;
    m_entryHint = 1;
    m_entryMapIsIdentity = true;
    m_pendingEntry.clear();
}

void CMoleculeNames::RenumberEntries(Molecules& molecules)
{
    m_entryNames.clear();
    int number = 1;
    for (const auto& pMolecule : molecules) {
        std::string entry = NumberedName("M%04d", number++);
        m_entryNames[pMolecule->m_name] = entry;
        pMolecule->m_name = entry;
    }
    m_entryMapIsIdentity = false;
}

std::string CMoleculeNames::NextEntryName(int* pCounter)
{
    int n = pCounter != nullptr ? *pCounter : m_entryHint;
    std::string name;
    for (;; ++n) {
        name = NumberedName("M%04d", n);
        if (m_entryNames.count(name) == 0)
            break;
    }
    m_entryNames[name] = name;
    m_entryMapIsIdentity = false;
    if (pCounter != nullptr)
        *pCounter = n + 1;
    else
        m_entryHint = n;
    return name;
}

std::string CMoleculeNames::NewEntryName(const Molecules& molecules, int* pCounter)
{
    // The map follows the molecules as they come and go, so it needs a
    // rebuild only when it holds anything else.
    if (!m_entryMapIsIdentity)
        RebuildEntryMap(molecules);
    std::string name = NextEntryName(pCounter);
    m_pendingEntry = name;
    return name;
}

void CMoleculeNames::KeepEntries(const std::vector<std::string>& entries)
{
    m_entryNames.clear();
    for (const std::string& entry : entries)
        m_entryNames[entry] = entry;
}
