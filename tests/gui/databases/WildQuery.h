#pragma once

// Substructure queries of the scan's tests, marked as the panel marks them.
#include "core/model/Center.h"
#include "core/molecule/Molecule.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A query from its SMILES with `wild` hydrogens of heavy atom `wildAtom`
// made wild free valences.
inline std::unique_ptr<CMolecule> QueryOf(const std::string& smiles, int wildAtom, int wild)
{
    auto pQuery = std::make_unique<CMolecule>("query", "query");
    EXPECT_EQ(pQuery->ReadSmiles(smiles, ""), "");
    if (wildAtom < 0)
        return pQuery;
    const CCenter* pHeavy = pQuery->GetAtom(wildAtom);
    for (const auto& pAtom : pQuery->m_geometry.m_atoms) {
        if (wild > 0 && pAtom->m_element == 1 && pAtom->FindLinkTo(pHeavy) != nullptr) {
            pAtom->m_freeValence = 1;
            pAtom->m_wildcard = 1;
            --wild;
        }
    }
    EXPECT_EQ(wild, 0);
    return pQuery;
}
