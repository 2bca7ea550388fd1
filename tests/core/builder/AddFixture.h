#pragma once

// Helpers of the add tool's tests: the builder state restored after each
// test, structures built by the attach operation itself, the written form
// of a geometry, and vector arithmetic on atom positions.
#include "core/builder/AddSybylAtom.h"
#include "core/builder/FragmentLibrary.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// SYBYL atom-type numbers of the templates used here.
constexpr int kTypeC3 = 1;
constexpr int kTypeC2 = 2;
constexpr int kTypeCar = 3;
constexpr int kTypeC1 = 4;
constexpr int kTypeN3 = 5;
constexpr int kTypeN1 = 7;
constexpr int kTypeO3 = 8;
constexpr int kTypeO2 = 9;
constexpr int kTypeS3 = 10;
constexpr int kTypeH = 13;
constexpr int kTypeNa = 21;

// The builder state and the lengths of the template lists a test may grow,
// put back when the test ends.
class CBuilderStateScope
{
public:
    CBuilderStateScope()
    {
        CFragmentLibrary& l = CFragmentLibrary::Instance();
        m_ints = {l.m_element,     l.m_expertGroup,  l.m_expertRing, l.m_expertLigand,
                  l.m_expertShape, l.m_bondType,     l.m_atomType,   l.m_entryGroup,
                  l.m_entryRing,   l.m_customIndex,  l.m_useSmiles,  l.m_substituentFamily,
                  l.m_builderKind, l.m_expertComplex};
        m_insert = l.m_insert;
        m_groups = l.m_groups.size();
        m_custom = l.m_customFragments.size();
        m_shapes = l.m_heteroGroups.size();
        m_rings = l.m_rings.size();
        if (l.m_pSmilesFragment)
            m_smiles.Assign(*l.m_pSmilesFragment);
        // Every test starts with nothing chosen on the entry page.
        l.m_element = l.m_expertGroup = l.m_expertRing = l.m_expertLigand = 0;
        l.m_expertShape = l.m_expertComplex = l.m_atomType = l.m_entryGroup = 0;
        l.m_entryRing = l.m_customIndex = l.m_useSmiles = l.m_substituentFamily = 0;
        l.m_bondType = 1;
        l.m_builderKind = BUILD_ENTRY;
        l.m_insert = false;
    }
    ~CBuilderStateScope()
    {
        CFragmentLibrary& l = CFragmentLibrary::Instance();
        int32_t* fields[] = {&l.m_element,      &l.m_expertGroup,  &l.m_expertRing,
                             &l.m_expertLigand, &l.m_expertShape,  &l.m_bondType,
                             &l.m_atomType,     &l.m_entryGroup,   &l.m_entryRing,
                             &l.m_customIndex,  &l.m_useSmiles,    &l.m_substituentFamily,
                             &l.m_builderKind,  &l.m_expertComplex};
        for (size_t i = 0; i < m_ints.size(); ++i)
            *fields[i] = m_ints[i];
        l.m_insert = m_insert;
        l.m_groups.resize(m_groups);
        l.m_customFragments.resize(m_custom);
        l.m_heteroGroups.resize(m_shapes);
        l.m_rings.resize(m_rings);
        if (l.m_pSmilesFragment)
            l.m_pSmilesFragment->Assign(m_smiles);
    }
    CBuilderStateScope(const CBuilderStateScope&) = delete;
    CBuilderStateScope& operator=(const CBuilderStateScope&) = delete;

private:
    std::array<int32_t, 14> m_ints{};
    bool m_insert = false;
    size_t m_groups = 0;
    size_t m_custom = 0;
    size_t m_shapes = 0;
    size_t m_rings = 0;
    CFragment m_smiles;
};

// Appends a template to a library list; answers its index.
inline int AddTemplate(CFragmentLibrary::FragmentList& list, std::unique_ptr<CFragment> pTemplate)
{
    list.push_back(std::move(pTemplate));
    return static_cast<int>(list.size()) - 1;
}

// A group template: a free valence joined to a carbon by the bond type, the
// carbon bonded to an oxygen.
inline std::unique_ptr<CFragment> GroupTemplate(int attachBondType)
{
    auto pGroup = std::make_unique<CFragment>();
    pGroup->AddNamedAtom("H1", 1, 1, 1, 0.0, 0.0, 0.0);
    pGroup->AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 1.1);
    pGroup->AddNamedAtom("O1", 8, 4, 0, 1.2, 0.0, 1.6);
    pGroup->AddLinkByIndex(0, 1, attachBondType);
    pGroup->AddLinkByIndex(1, 2, 1);
    return pGroup;
}

// Water without free valences (no attachment).
inline std::unique_ptr<CFragment> WaterTemplate()
{
    auto pWater = std::make_unique<CFragment>();
    pWater->AddNamedAtom("O1", 8, 4, 0, 0.0, 0.0, 0.0);
    pWater->AddNamedAtom("H1", 1, 1, 0, 0.96, 0.0, 0.0);
    pWater->AddNamedAtom("H2", 1, 1, 0, -0.24, 0.93, 0.0);
    pWater->AddLinkByIndex(0, 1, 1);
    pWater->AddLinkByIndex(0, 2, 1);
    return pWater;
}

// The attach operation with only the atom-type selector.
inline uint64_t AttachType(CGeometry& g, CCenter* pValence, int type, CMsgStack& messages)
{
    return AddSybylAtom(g, pValence, nullptr, nullptr, 0, 0, type, 0, 0, 0, 0, 0, 0, 0, nullptr,
                        messages);
}

// The free valences bonded to the atom, in child order.
inline std::vector<CCenter*> FreeValencesOf(const CCenter& atom)
{
    std::vector<CCenter*> valences;
    for (size_t i = 0; i < atom.Children().size(); ++i) {
        CCenter* pNeighbour = atom.Neighbor(static_cast<int>(i));
        if (pNeighbour && pNeighbour->IsFreeValence())
            valences.push_back(pNeighbour);
    }
    return valences;
}

// The first free valence of the atom bonded by the type, or null.
inline CCenter* FreeValenceOfType(const CCenter& atom, int bondType)
{
    for (CCenter* pValence : FreeValencesOf(atom)) {
        if (atom.FindLinkTo(pValence)->m_bondType == bondType)
            return pValence;
    }
    return nullptr;
}

// The heavy atoms (not free valences) in list order.
inline std::vector<CCenter*> HeavyAtoms(const CGeometry& g)
{
    std::vector<CCenter*> atoms;
    for (const auto& pAtom : g.m_atoms) {
        if (!pAtom->IsFreeValence())
            atoms.push_back(pAtom.get());
    }
    return atoms;
}

inline int CountFreeValences(const CGeometry& g)
{
    int count = 0;
    for (const auto& pAtom : g.m_atoms)
        count += pAtom->IsFreeValence() ? 1 : 0;
    return count;
}

// Methane (or another atom type) built in an empty geometry: its typed atom.
inline CCenter* BuildType(CGeometry& g, int type = kTypeC3)
{
    CMsgStack messages;
    AttachType(g, nullptr, type, messages);
    return HeavyAtoms(g).back();
}

// Propane built click by click: its three carbons, the middle one second.
inline std::array<CCenter*, 3> BuildPropane(CGeometry& g)
{
    CMsgStack messages;
    CCenter* pFirst = BuildType(g);
    AttachType(g, FreeValencesOf(*pFirst).front(), kTypeC3, messages);
    CCenter* pMiddle = HeavyAtoms(g).back();
    AttachType(g, FreeValencesOf(*pMiddle).front(), kTypeC3, messages);
    return {pFirst, pMiddle, HeavyAtoms(g).back()};
}

// The geometry's written fragment stream: equal bytes, equal structures.
inline std::vector<uint8_t> WrittenForm(CGeometry& g)
{
    CStream stream;
    EXPECT_TRUE(stream.OpenMemory());
    EXPECT_TRUE(g.WriteStream(stream));
    const int32_t size = stream.GetSize();
    const uint8_t* pData = stream.GetData();
    return std::vector<uint8_t>(pData, pData + size);
}

struct CVec3
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

inline CVec3 PositionOf(const CEntity& entity)
{
    double p[3];
    entity.GetPosition(p);
    return {p[0], p[1], p[2]};
}

inline CVec3 operator-(const CVec3& a, const CVec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline CVec3 operator+(const CVec3& a, const CVec3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

inline CVec3 Scaled(double f, const CVec3& a)
{
    return {f * a.x, f * a.y, f * a.z};
}

inline double Dot(const CVec3& a, const CVec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline CVec3 Cross(const CVec3& a, const CVec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline double Length(const CVec3& a)
{
    return std::sqrt(Dot(a, a));
}

inline CVec3 Unit(const CVec3& a)
{
    return Scaled(1.0 / Length(a), a);
}

inline double Distance(const CEntity& a, const CEntity& b)
{
    return Length(PositionOf(a) - PositionOf(b));
}

// The angle at b between b->a and b->c, degrees.
inline double AngleDegrees(const CEntity& a, const CEntity& b, const CEntity& c)
{
    const CVec3 u = Unit(PositionOf(a) - PositionOf(b));
    const CVec3 v = Unit(PositionOf(c) - PositionOf(b));
    return std::acos(std::max(-1.0, std::min(1.0, Dot(u, v)))) * 180.0 / M_PI;
}

inline void ExpectDirection(const CVec3& actual, const CVec3& expected)
{
    const CVec3 a = Unit(actual);
    const CVec3 e = Unit(expected);
    EXPECT_NEAR(a.x, e.x, 1e-6);
    EXPECT_NEAR(a.y, e.y, 1e-6);
    EXPECT_NEAR(a.z, e.z, 1e-6);
}
