// Default entity labels and unique labels of a geometry.
#include "core/model/Geometry.h"

#include "core/model/Center.h"
#include "core/model/Constraint.h"
#include "core/model/Link.h"
#include "core/model/Nucleotide.h"
#include "core/model/Peptide.h"
#include "core/model/Plane.h"
#include "core/model/PseudoCenter.h"
#include "core/model/Transition.h"
#include "core/render/ColorTable.h"
#include "core/storage/StringHelpers.h"

#include <array>
#include <cctype>
#include <charconv>
#include <climits>
#include <iterator>

namespace {

// How many numbers of a stem ahead the name set is asked to load.
constexpr int32_t kNumbersAhead = 4;

std::string CutName(std::string name)
{
    if (name.size() > static_cast<size_t>(CGeometry::kMaxNameLength))
        name.resize(static_cast<size_t>(CGeometry::kMaxNameLength));
    return name;
}

std::string Numbered(const std::string& stem, int number)
{
    return CutName(stem + std::to_string(number));
}

// The label of an attachment point without its trailing number.
std::string AttachmentPrefix(const std::string& label)
{
    size_t end = label.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(label[end - 1])))
        --end;
    return label.substr(0, end);
}

// Starts loading every cache line of an entity about to be named, for a
// large paste whose entities are out of the cache by then: naming reads the
// label, the class word and the element, far apart in the object.
template <class TEntity> void PrefetchEntity(const TEntity& entity)
{
    constexpr size_t kLine = 64;
    const char* pBytes = reinterpret_cast<const char*>(&entity);
    for (size_t offset = 0; offset < sizeof(TEntity); offset += kLine)
        __builtin_prefetch(pBytes + offset);
}

// Appends the decimal digits of a number, as std::to_string writes them,
// without a temporary string.
void AppendNumber(std::string& text, int32_t number)
{
    char digits[12];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), number);
    text.append(digits, result.ptr);
}

// The first of stem + counter, stem + counter + 1, ... whose name with the
// prefix is not in the set (of upper-cased names); leaves the counter past it.
// `upper` receives the name upper-cased, as the set records it.
std::string FirstFreeNumbered(const CNameSet& usedNames, const std::string& namePrefix,
                              const std::string& stem, int32_t& counter, std::string& upper)
{
    // The digits of an int32 with its sign.
    constexpr size_t kMaxDigits = 11;
    if (stem.size() + kMaxDigits > static_cast<size_t>(CGeometry::kMaxNameLength)) {
        // A cut name may lose its number: every candidate in full.
        std::string candidate;
        do {
            candidate = Numbered(stem, counter++);
        } while (usedNames.count(ToUpper(namePrefix + candidate)) != 0);
        upper = ToUpper(candidate);
        return candidate;
    }
    // Digits have no case, so the key is the upper-cased stem plus the
    // number: a search over a long run of used numbers copies nothing else.
    // `upper` serves as the key's buffer till the name is known.
    if (namePrefix.empty()) {
        upper.assign(stem);
    } else {
        upper.assign(namePrefix);
        upper += stem;
    }
    MakeUpper(upper);
    const size_t stemEnd = upper.size();
    std::string candidate = stem;
    if (counter >= 1) {
        const int32_t number = usedNames.FirstFreeNumber(upper, counter);
        counter = number + 1;
        // Many names in a row of one stem (a paste onto its own molecule)
        // take consecutive numbers: the look-up of a later one is started now.
        if (number < INT32_MAX - kNumbersAhead)
            usedNames.PrefetchNumbered(upper, number + kNumbersAhead);
        // The stem leaves room for any number: nothing is cut.
        AppendNumber(candidate, number);
    } else {
        do {
            upper.resize(stemEnd);
            AppendNumber(upper, counter++);
        } while (usedNames.count(upper) != 0);
        AppendNumber(candidate, counter - 1);
    }
    // The set files the name without the prefix; without one it is the
    // key's stem and the number.
    if (namePrefix.empty()) {
        upper.resize(stemEnd);
        upper.append(candidate, stem.size(), std::string::npos);
    } else {
        upper.assign(candidate);
        MakeUpper(upper);
    }
    return candidate;
}

} // namespace

void CGeometry::DefaultNamePattern(uint64_t classWord, int tableIndex, const std::string& prefix,
                                   std::string& stem, int32_t*& pCounter)
{
    auto classCounter = [&](const char* text, NameCounter counter) {
        stem = text;
        pCounter = &m_classCounters[counter];
    };
    auto tableCounter = [&](std::string text, int32_t* pTable, int size) {
        if (tableIndex < 0 || tableIndex >= size) {
            classCounter("Unk", kUnkCounter);
            return;
        }
        stem = std::move(text);
        pCounter = &pTable[tableIndex];
    };
    switch (classWord) {
    case QV_ATOM:
        tableCounter(g_colorTable.ElementSymbol(tableIndex), m_elementCounters.data(),
                     kElementCounters);
        break;
    case QV_BOND:
        classCounter("Bond", kBondCounter);
        break;
    case QV_POINT:
        classCounter("Point", kPointCounter);
        break;
    case QV_PLANE:
        classCounter("Plane", kPlaneCounter);
        break;
    case QV_DISTANCE_CONSTRAINT:
    case QV_ANGLE_CONSTRAINT:
    case QV_DIHEDRAL_CONSTRAINT:
    case kConstraintMask:
        classCounter("Con", kConCounter);
        break;
    case QV_TRANSITION:
        classCounter("Trans", kTransCounter);
        break;
    case QV_RING:
        classCounter("Ring", kRingCounter);
        break;
    case QV_META:
        classCounter("Meta", kMetaCounter);
        break;
    case QV_PEPTIDE: {
        const CColorEntry* pEntry = tableIndex >= 0 && tableIndex < kPeptideCounters
                                        ? &g_colorTable.m_residueColors[tableIndex]
                                        : nullptr;
        tableCounter(pEntry ? pEntry->m_symbol : "", m_peptideCounters.data(), kPeptideCounters);
        break;
    }
    case QV_CFDGROUP:
    case QV_CFD:
        classCounter("cfd", kCfdCounter);
        break;
    case QV_CYCLE:
        classCounter("Cycle", kCycleCounter);
        break;
    case QV_NUCLEOTIDE: {
        const CColorEntry* pEntry = tableIndex >= 0 && tableIndex < kNucleotideCounters
                                        ? &g_colorTable.m_baseColors[tableIndex]
                                        : nullptr;
        tableCounter(pEntry ? pEntry->m_symbol : "", m_nucleotideCounters.data(),
                     kNucleotideCounters);
        break;
    }
    case QV_SUPERCENTER:
        stem = prefix;
        pCounter = nullptr;
        break;
    default:
        classCounter("Unk", kUnkCounter);
        break;
    }
}

template <class TUsed>
std::string CGeometry::NextUnusedName(uint64_t classWord, int tableIndex,
                                      const std::string& prefix, TUsed used)
{
    std::string stem;
    int32_t* pCounter = nullptr;
    DefaultNamePattern(classWord, tableIndex, prefix, stem, pCounter);
    int32_t localCounter = 1;
    int32_t& counter = pCounter ? *pCounter : localCounter;
    std::string name;
    do {
        name = Numbered(stem, counter++);
    } while (used(name));
    return name;
}

std::string CGeometry::NewEntityName(uint64_t classWord, int tableIndex, const std::string& prefix)
{
    return NextUnusedName(classWord, tableIndex, prefix,
                          [this](const std::string& name) { return FindEntity(name) != nullptr; });
}

std::string CGeometry::NewEntityNameFromNameSet(uint64_t classWord, int tableIndex)
{
    // The set holds a residue's atoms by their full names, the search
    // compares their plain ones.
    if (HasResidues())
        return NewEntityName(classWord, tableIndex);
    return NextUnusedName(classWord, tableIndex, std::string(),
                          [this](const std::string& name) { return IsNameUsed(name); });
}

std::string CGeometry::NewEntityName(uint32_t lo, uint32_t hi, int tableIndex,
                                     const std::string& prefix)
{
    return NewEntityName(MakeClassWord(lo, hi), tableIndex, prefix);
}

void CGeometry::PrepareUniqueName(const CEntity& entity, CNameKey& key,
                                  const CNameKey* pBefore) const
{
    key.text.assign(entity.m_name, 0, static_cast<size_t>(kMaxNameLength));
    MakeUpper(key.text);
    if (pBefore && CNameSet::SameName(key.text, pBefore->text)) {
        key.hash = pBefore->hash;
        return;
    }
    key.hash = CNameSet::Hash(key.text);
    m_usedNames.PrefetchHash(key.hash);
}

std::string CGeometry::MakeUniqueName(CEntity& entity)
{
    CNameKey key;
    PrepareUniqueName(entity, key);
    const std::string namePrefix = NamePrefix(entity, true);
    return TakeOwnName(entity, key, namePrefix) ? CutName(entity.m_name)
                                                : NextUniqueName(entity, key, namePrefix);
}

void CGeometry::MakeUniqueNames(CFragment& source)
{
    // Without residues in the fragment no atom has a residue prefix, and
    // finding that out reads each atom's children.
    const bool residues = source.HasResidues();
    auto rename = [this, residues](const auto& list) {
        // Names looked up a few entities ahead arrive while the ones before
        // are made; each key waits in its place of the ring till its turn.
        constexpr size_t kAhead = 8;
        std::array<CNameKey, kAhead> keys;
        // A run of equal labels (every atom "C") is hashed and looked up once.
        auto prepare = [this, &keys, &list](size_t index) {
            const CNameKey* pBefore = index > 0 ? &keys[(index - 1) % kAhead] : nullptr;
            PrepareUniqueName(*list[index], keys[index % kAhead], pBefore);
        };
        for (size_t i = 0; i < kAhead && i < list.size(); ++i)
            prepare(i);
        // The last own label refused; the set only grows here, so it stays
        // refused and the next entity with it goes straight to numbering.
        CNameKey refused;
        for (size_t i = 0; i < list.size(); ++i) {
            // The entities of a large paste are out of the cache by now:
            // each is loaded whole a few turns before its label is prepared.
            if (i + 2 * kAhead < list.size())
                PrefetchEntity(*list[i + 2 * kAhead]);
            CEntity& entity = *list[i];
            const CNameKey& key = keys[i % kAhead];
            const std::string namePrefix = NamePrefix(entity, residues);
            const bool knownRefused = namePrefix.empty() && !key.text.empty() &&
                                      key.hash == refused.hash &&
                                      CNameSet::SameName(key.text, refused.text);
            if (knownRefused || !TakeOwnName(entity, key, namePrefix)) {
                if (namePrefix.empty() && !knownRefused)
                    refused = key;
                entity.m_name = NextUniqueName(entity, key, namePrefix);
            } else if (entity.m_name.size() > static_cast<size_t>(kMaxNameLength)) {
                entity.m_name = entity.m_name.substr(0, static_cast<size_t>(kMaxNameLength));
            }
            if (i + kAhead < list.size())
                prepare(i + kAhead);
        }
    };
    rename(source.m_metas);
    rename(source.m_atoms);
    rename(source.m_links);
    rename(source.m_constraints);
    rename(source.m_points);
    rename(source.m_planes);
    rename(source.m_transitions);
}

std::string CGeometry::NamePrefix(const CEntity& entity, bool residues)
{
    return residues && entity.GetClass() == QV_ATOM ? entity.GetNamePrefix() : std::string();
}

bool CGeometry::TakeOwnName(const CEntity& entity, const CNameKey& key,
                            const std::string& namePrefix)
{
    // Decided on the prepared key, before any default label is composed.
    // Without a prefix the name looked up is the one recorded, so one
    // insertion both tests and records.
    if (key.text.empty())
        return false;
    if (namePrefix.empty())
        return m_usedNames.insert(key.text, key.hash);
    if (IsNameUsed(namePrefix + CutName(entity.m_name)))
        return false;
    m_usedNames.insert(key.text, key.hash);
    return true;
}

std::string CGeometry::NextUniqueName(CEntity& entity, const CNameKey& key,
                                      const std::string& namePrefix)
{
    const uint64_t classWord = entity.GetClass();
    int tableIndex = 0;
    std::string prefix;
    if (classWord == QV_ATOM)
        tableIndex = static_cast<CCenter&>(entity).m_element;
    else if (classWord == QV_PEPTIDE)
        tableIndex = static_cast<CPeptide&>(entity).m_aminoAcid;
    else if (classWord == QV_NUCLEOTIDE)
        tableIndex = static_cast<CNucleotide&>(entity).m_base;
    else if (classWord == QV_SUPERCENTER)
        prefix = AttachmentPrefix(entity.m_name);

    std::string stem;
    int32_t* pCounter = nullptr;
    DefaultNamePattern(classWord, tableIndex, prefix, stem, pCounter);
    int32_t localCounter = 1;
    int32_t& counter = pCounter ? *pCounter : localCounter;

    // An atom without a label first tries its class's next number.
    if (classWord == QV_ATOM && key.text.empty()) {
        std::string candidate = Numbered(stem, counter++);
        if (namePrefix.empty()) {
            if (m_usedNames.insert(ToUpper(candidate)))
                return candidate;
        } else if (!IsNameUsed(namePrefix + candidate)) {
            m_usedNames.insert(ToUpper(candidate));
            return candidate;
        }
    }
    std::string upper;
    std::string candidate = FirstFreeNumbered(m_usedNames, namePrefix, stem, counter, upper);
    m_usedNames.insert(upper);
    return candidate;
}
