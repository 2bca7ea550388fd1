#include "core/formats/InchiLibrary.h"

#include "core/model/Center.h"
#include "core/model/Fraction.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/render/ColorTable.h"
#include "core/storage/EntityClass.h"
#include "platform/Library.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The library's published input and output records, as it lays them out in
// memory.  An atom record is 120 bytes: coordinates, up to 20 neighbours with
// their bond types and stereo codes, the element symbol, the counts, the
// radical and the formal charge.
constexpr size_t kAtomRecordSize = 120;
constexpr size_t kMaxNeighbours = 20;
constexpr size_t kOffsetX = 0;
constexpr size_t kOffsetNeighbours = 24; // int16[20]
constexpr size_t kOffsetBondTypes = 64;  // int8[20]
constexpr size_t kOffsetElement = 104;   // char[6]
constexpr size_t kOffsetBondCount = 110; // int16
constexpr size_t kOffsetRadical = 118;   // int8
constexpr size_t kOffsetCharge = 119;    // int8
constexpr size_t kElementBytes = 6;
constexpr int8_t kInchiAlternating = 4;

struct CInchiInput
{
    void* pAtoms = nullptr;
    void* pStereo = nullptr;
    char* pOptions = nullptr;
    int16_t atomCount = 0;
    int16_t stereoCount = 0;
};

struct CInchiOutput
{
    char* pInchi = nullptr;
    char* pAuxInfo = nullptr;
    char* pMessage = nullptr;
    char* pLog = nullptr;
};

// Model bond types 0..5 to the library's codes; aromatic bonds pass as
// alternating.  Types above 5 have no code and pass as none.
int8_t InchiBondType(int32_t bondType)
{
    static constexpr int8_t kMap[] = {0, 1, 2, 3, 4, kInchiAlternating};
    return bondType >= 0 && bondType <= 5 ? kMap[bondType] : 0;
}

// The library takes whole charges of one byte; a fractional charge (a share
// of a delocalised one) has no place there and passes as none.
int8_t InchiCharge(const CCenter& atom)
{
    const CFraction charge = atom.FormalCharge();
    const int32_t n = charge.Numerator();
    return charge.Denominator() == 1 && n >= INT8_MIN && n <= INT8_MAX ? static_cast<int8_t>(n) : 0;
}

// The model keeps the MDL radical codes, which are the library's own: 1
// singlet, 2 doublet, 3 triplet.
int8_t InchiRadical(const CCenter& atom)
{
    return atom.m_radical >= 1 && atom.m_radical <= 3 ? static_cast<int8_t>(atom.m_radical) : 0;
}

void FillAtomRecord(const CCenter& atom, uint8_t* pRecord)
{
    double position[3];
    atom.GetPosition(position);
    std::memcpy(pRecord + kOffsetX, position, sizeof position);
    const std::string symbol = g_colorTable.ElementSymbol(atom.m_element);
    std::memcpy(pRecord + kOffsetElement, symbol.data(),
                std::min(symbol.size(), kElementBytes - 1));

    int16_t count = 0;
    for (const CEntity* pChild : atom.Children()) {
        if (!pChild->IsClass(QV_BOND) || static_cast<size_t>(count) >= kMaxNeighbours)
            continue;
        const CLink* pLink = static_cast<const CLink*>(pChild);
        const CCenter* pOther = pLink->OtherAtom(&atom);
        if (!pOther)
            continue;
        const int16_t neighbour = static_cast<int16_t>(pOther->m_serial);
        std::memcpy(pRecord + kOffsetNeighbours + 2 * count, &neighbour, sizeof neighbour);
        pRecord[kOffsetBondTypes + count] = static_cast<uint8_t>(InchiBondType(pLink->m_bondType));
        ++count;
    }
    std::memcpy(pRecord + kOffsetBondCount, &count, sizeof count);
    pRecord[kOffsetRadical] = static_cast<uint8_t>(InchiRadical(atom));
    pRecord[kOffsetCharge] = static_cast<uint8_t>(InchiCharge(atom));
}

} // namespace

CInchiLibrary::CInchiLibrary(std::string libraryName) : m_libraryName(std::move(libraryName)) {}

bool CInchiLibrary::Load()
{
    if (m_pLibrary)
        return m_loaded;
    m_pIN_getInchi = nullptr;
    m_pIN_freeInchi = nullptr;
    m_loaded = false;
    m_pLibrary = LoadDynamicLibrary(m_libraryName);
    if (!m_pLibrary)
        return false;
    m_pIN_getInchi = reinterpret_cast<GetInchiFn>(FindLibrarySymbol(m_pLibrary, "GetINCHI"));
    m_pIN_freeInchi = reinterpret_cast<FreeInchiFn>(FindLibrarySymbol(m_pLibrary, "FreeINCHI"));
    m_loaded = m_pIN_getInchi != nullptr && m_pIN_freeInchi != nullptr;
    return m_loaded;
}

std::string CInchiLibrary::MakeInchi(CFragment& geometry)
{
    const size_t atomCount = geometry.m_atoms.size();
    // The library's atom numbers are 16-bit.
    if (atomCount == 0 || atomCount > INT16_MAX || !Load())
        return {};
    for (size_t i = 0; i < atomCount; ++i)
        geometry.m_atoms[i]->m_serial = static_cast<int32_t>(i);
    std::vector<uint8_t> records(atomCount * kAtomRecordSize, 0);
    for (size_t i = 0; i < atomCount; ++i)
        FillAtomRecord(*geometry.m_atoms[i], records.data() + i * kAtomRecordSize);

    char noOptions[] = "";
    CInchiInput input;
    input.pAtoms = records.data();
    input.pOptions = noOptions;
    input.atomCount = static_cast<int16_t>(atomCount);
    CInchiOutput output;
    (void)m_pIN_getInchi(&input, &output);

    constexpr size_t kPrefixLength = 6; // "InChI="
    std::string result;
    if (output.pInchi) {
        const std::string text = output.pInchi;
        result = text.size() > kPrefixLength ? text.substr(kPrefixLength) : std::string();
    } else if (output.pMessage) {
        result = output.pMessage;
    }
    m_pIN_freeInchi(&output);
    return result;
}

CInchiLibrary& TheInchiLibrary()
{
    static CInchiLibrary library;
    return library;
}
