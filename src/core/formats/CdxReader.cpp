/*
 * Decodes a binary CDX stream by recursive descent: ReadCDX checks the header, then reads tags up
 * to the closing 0 and hands the document object to CCdxReader. There ReadObject walks one
 * object's tags and passes them to a handler, which leads from document through page, group and
 * fragment to nodes and bonds. Nodes become atoms remembered by object id, and a bond finds its
 * atoms in that list, so it must come after them. Coordinates stay in file units until the final
 * tag is read.
 */
#include "core/formats/CdxReader.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/storage/Stream.h"
#include "util/ByteOrder.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr uint8_t kHeader[22] = {'V', 'j', 'C', 'D', '0', '1', '0', '0', 4, 3, 2,
                                 1,   0,   0,   0,   0,   0,   0,   0,   0, 0, 0};
constexpr double kScale = 0.000001;
// Bounds the recursion of ReadObject, so a deeply nested file fails instead of exhausting the
// stack.
constexpr int kMaxNesting = 256;
constexpr int kMaxElement = 111;

// A tag with this bit opens an object: a 4-byte id, nested tags, then tag 0. A tag without it is a
// property: a 2-byte length, then that many bytes.
constexpr uint16_t kObjectBit = 0x8000;
constexpr uint16_t kDocument = 0x8000;
constexpr uint16_t kPage = 0x8001;
constexpr uint16_t kGroup = 0x8002;
constexpr uint16_t kFragment = 0x8003;
constexpr uint16_t kNode = 0x8004;
constexpr uint16_t kBond = 0x8005;

constexpr uint16_t kBoundingBox = 0x0204;
constexpr uint16_t kPrintMargins = 0x0901;
constexpr uint16_t kPageSize = 0x0902;
constexpr uint16_t kPosition = 0x0200;
constexpr uint16_t kElement = 0x0402;
constexpr uint16_t kIsotope = 0x0420;
constexpr uint16_t kCharge = 0x0421;
constexpr uint16_t kOrder = 0x0600;
constexpr uint16_t kDisplay = 0x0601;
constexpr uint16_t kBegin = 0x0604;
constexpr uint16_t kEnd = 0x0605;

// Marks a node that gave no charge; a stored -128 therefore leaves the atom's charge alone too.
constexpr int8_t kNoCharge = -128;

// The reading state: the stream, the target and the object id of every atom
// created (parallel to the atoms added here).
struct CCdxReader
{
    CStream& in;
    CFragment& fragment;
    // Spans the whole file, not one fragment object. The pointers must stay valid until the last
    // bond is read.
    std::vector<std::pair<int32_t, CCenter*>> nodes;
    // Lowered only on success; a failure needs no lowering because it ends the whole read.
    int depth = 0;

    bool ReadBytes(void* pBuffer, uint32_t length) { return in.Read(pBuffer, length) == length; }

    bool ReadUInt16(uint16_t& value)
    {
        uint8_t b[2];
        if (!ReadBytes(b, 2))
            return false;
        value = ReadLittleEndian16(b);
        return true;
    }

    bool ReadInt32(int32_t& value)
    {
        uint8_t b[4];
        if (!ReadBytes(b, 4))
            return false;
        value = static_cast<int32_t>(ReadLittleEndian32(b));
        return true;
    }

    bool SkipBytes(uint32_t length)
    {
        // The bytes are read away, so a length running past the end is noticed. It comes from a
        // 16-bit field, which keeps the buffer to 65535 bytes.
        std::vector<uint8_t> scratch(length);
        return length == 0 || ReadBytes(scratch.data(), length);
    }

    // A property's length must be the expected one.
    bool ReadLength(uint16_t expected)
    {
        uint16_t length = 0;
        return ReadUInt16(length) && length == expected;
    }

    bool ReadInt16Property(uint16_t& value) { return ReadLength(2) && ReadUInt16(value); }
    bool ReadInt32Property(int32_t& value) { return ReadLength(4) && ReadInt32(value); }
    bool ReadInt8Property(int8_t& value) { return ReadLength(1) && ReadBytes(&value, 1); }
    bool ReadPointProperty(int32_t& first, int32_t& second)
    {
        return ReadLength(8) && ReadInt32(first) && ReadInt32(second);
    }
    bool ReadRectProperty()
    {
        int32_t value = 0;
        return ReadLength(16) && ReadInt32(value) && ReadInt32(value) && ReadInt32(value) &&
               ReadInt32(value);
    }
    bool SkipProperty()
    {
        uint16_t length = 0;
        return ReadUInt16(length) && SkipBytes(length);
    }

    // The rest of an object whose tag was read: its id, then its tags down to
    // its closing tag 0.  Iterative, with the nesting bounded.
    bool SkipObject()
    {
        int32_t id = 0;
        if (!ReadInt32(id))
            return false;
        // Counts the objects still open, this one included: a nested object raises it to 2, its
        // tag 0 lowers it to 1, and the next 0 ends the loop.
        int open = 1;
        while (open > 0) {
            uint16_t tag = 0;
            if (!ReadUInt16(tag))
                return false;
            if (tag == 0) {
                --open;
            } else if (tag & kObjectBit) {
                // Adds the levels already open in ReadObject: at depth 3 the skip fails when open
                // reaches 254. The id is read only to move past it.
                if (depth + ++open > kMaxNesting || !ReadInt32(id))
                    return false;
            } else if (!SkipProperty()) {
                return false;
            }
        }
        return true;
    }

    // The tag itself is already consumed. Tag 0 must be handled before this call, as it would be
    // taken for a property.
    bool SkipTag(uint16_t tag) { return (tag & kObjectBit) ? SkipObject() : SkipProperty(); }

    // Reads an object's id and its tags down to tag 0, handing each tag to
    // `handle` (which answers false to fail the read).
    template <typename Handler> bool ReadObject(int32_t& id, Handler handle)
    {
        if (!ReadInt32(id) || ++depth > kMaxNesting)
            return false;
        for (;;) {
            uint16_t tag = 0;
            if (!ReadUInt16(tag))
                return false;
            if (tag == 0)
                break;
            // The handler must consume exactly the tag's body, or the next two bytes would be
            // misread as a tag.
            if (!handle(tag))
                return false;
        }
        --depth;
        return true;
    }

    bool ReadDocument();
    bool ReadPage();
    bool ReadGroup();
    bool ReadFragment();
    bool ReadNode();
    bool ReadBond();
    CCenter* FindNode(int32_t id) const;
};

bool CCdxReader::ReadDocument()
{
    int32_t id = 0;
    return ReadObject(id, [this](uint16_t tag) {
        switch (tag) {
        case kPage:
            return ReadPage();
        case kBoundingBox:
            return ReadRectProperty();
        // Both hold two 4-byte values, which are read for the length check and dropped.
        case kPrintMargins:
        case kPageSize: {
            int32_t a = 0;
            int32_t b = 0;
            return ReadPointProperty(a, b);
        }
        default:
            return SkipTag(tag); // the text properties are not used
        }
    });
}

bool CCdxReader::ReadPage()
{
    int32_t id = 0;
    return ReadObject(id, [this](uint16_t tag) {
        if (tag == kGroup)
            return ReadGroup();
        if (tag == kFragment)
            return ReadFragment();
        return SkipTag(tag);
    });
}

bool CCdxReader::ReadGroup()
{
    int32_t id = 0;
    // Only fragments are followed here, so a group within a group is skipped with all it holds.
    return ReadObject(
        id, [this](uint16_t tag) { return tag == kFragment ? ReadFragment() : SkipTag(tag); });
}

bool CCdxReader::ReadFragment()
{
    int32_t id = 0;
    return ReadObject(id, [this](uint16_t tag) {
        if (tag == kNode)
            return ReadNode();
        if (tag == kBond)
            return ReadBond();
        return SkipTag(tag);
    });
}

bool CCdxReader::ReadNode()
{
    // A node without an element property is carbon.
    uint16_t element = 6;
    uint16_t isotope = 0;
    // Kept apart from the number, so a stored isotope of 0 is still written to the atom.
    bool hasIsotope = false;
    int8_t charge = kNoCharge;
    int32_t x = 0;
    int32_t y = 0;
    int32_t id = 0;
    const bool read = ReadObject(id, [&](uint16_t tag) {
        switch (tag) {
        case kPosition:
            return ReadPointProperty(x, y);
        case kElement:
            return ReadInt16Property(element);
        case kIsotope:
            return hasIsotope = ReadInt16Property(isotope);
        case kCharge:
            return ReadInt8Property(charge);
        default:
            return SkipTag(tag); // abbreviations (fragments in nodes) too
        }
    });
    // The element is unsigned, so 0 passes and 112 fails. If the property is repeated, the last
    // value is the one judged.
    if (!read || element > kMaxElement)
        return false;
    CCenter* pAtom = fragment.AddAtom(element, 0, 0, x, y, 0.0);
    nodes.emplace_back(id, pAtom);
    if (hasIsotope)
        pAtom->m_massNumber = isotope;
    if (charge != kNoCharge)
        pAtom->m_formalCharge = CFraction(charge, 1);
    return true;
}

CCenter* CCdxReader::FindNode(int32_t id) const
{
    // Searches in reading order: with a duplicate id the first atom wins.
    for (const auto& node : nodes) {
        if (node.first == id)
            return node.second;
    }
    return nullptr;
}

int BondTypeFromOrder(uint16_t order)
{
    // Only these exact values are told apart; 0x0001, or a combination such as 0x0006, ends as a
    // single bond.
    switch (order) {
    case 0x0002:
        return CLink::kDouble;
    case 0x0004:
        return CLink::kTriple;
    case 0x0008:
        return CLink::kQuad;
    case 0x0040:
        return CLink::kGeneric;
    case 0x0080:
        return CLink::kAromatic;
    default:
        return CLink::kSingle;
    }
}

// The wedge of a display code, and whether the bond runs the other way.
void ApplyDisplay(CLink& link, uint16_t display)
{
    // Codes 3 and 4 set the same wedge, as do 6 and 7, but 4 and 7 also reverse the link. Codes
    // not listed leave it as it was added.
    switch (display) {
    case 3:
        link.m_stereo = CLink::kStereoDown;
        break;
    case 4:
        link.m_stereo = CLink::kStereoDown;
        link.Reverse();
        break;
    case 5:
        link.m_stereo = CLink::kStereoBar;
        break;
    case 6:
        link.m_stereo = CLink::kStereoUp;
        break;
    case 7:
        link.m_stereo = CLink::kStereoUp;
        link.Reverse();
        break;
    default:
        break;
    }
}

bool CCdxReader::ReadBond()
{
    uint16_t order = 1;
    uint16_t display = 0;
    int32_t begin = 0;
    int32_t end = 0;
    // Needed because 0 is a possible id: an absent end must not be looked up as object 0.
    bool hasBegin = false;
    bool hasEnd = false;
    int32_t id = 0;
    const bool read = ReadObject(id, [&](uint16_t tag) {
        switch (tag) {
        case kOrder:
            return ReadInt16Property(order);
        case kDisplay:
            return ReadInt16Property(display);
        case kBegin:
            return hasBegin = ReadInt32Property(begin);
        case kEnd:
            return hasEnd = ReadInt32Property(end);
        default:
            return SkipTag(tag);
        }
    });
    if (!read)
        return false;
    CCenter* pBegin = hasBegin ? FindNode(begin) : nullptr;
    CCenter* pEnd = hasEnd ? FindNode(end) : nullptr;
    // A bond without two different atoms is dropped; the read goes on.
    if (pBegin == nullptr || pEnd == nullptr || pBegin == pEnd)
        return true;
    CLink* pLink = fragment.AddLink(pBegin, pEnd, BondTypeFromOrder(order));
    ApplyDisplay(*pLink, display);
    return true;
}

} // namespace

void ScaleCDXCoordinates(CFragment& fragment)
{
    // A coordinate of 1500000 becomes 1.5, and a second call would shrink it again. Atoms that
    // were in the fragment before ReadCDX are scaled along with the new ones.
    for (const auto& pAtom : fragment.m_atoms) {
        double position[3];
        pAtom->GetPosition(position);
        for (double& value : position)
            value *= kScale;
        pAtom->SetPosition(position);
    }
}

bool ReadCDX(CStream& in, CFragment& fragment)
{
    CCdxReader reader{in, fragment, {}, 0};
    uint8_t header[sizeof kHeader];
    if (!reader.ReadBytes(header, sizeof header) ||
        std::memcmp(header, kHeader, sizeof header) != 0)
        return false;
    for (;;) {
        // Running out of data before a top-level tag 0 is a failure, even when the document object
        // itself was complete.
        uint16_t tag = 0;
        if (!reader.ReadUInt16(tag))
            return false;
        if (tag == 0)
            break;
        const bool read = tag == kDocument ? reader.ReadDocument() : reader.SkipTag(tag);
        if (!read)
            return false;
    }
    ScaleCDXCoordinates(fragment);
    fragment.UpdateLinks();
    return true;
}
