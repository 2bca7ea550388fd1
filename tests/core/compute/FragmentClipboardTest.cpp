#include "core/compute/FragmentClipboard.h"

#include "MemoryStreamBytes.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/storage/Card.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBegin = 0xBD0001D0;

// A chain C1-C2-O1 and an apart N1, at the given offset.
void BuildSource(CGeometry& geometry, double dx, double dy, double dz)
{
    CCenter* pC1 = geometry.AddNamedAtom("C1", 6, 4, 0, dx, dy, dz);
    CCenter* pC2 = geometry.AddNamedAtom("C2", 6, 4, 0, dx + 1.5, dy + 0.3, dz);
    CCenter* pO1 = geometry.AddNamedAtom("O1", 8, 4, 0, dx + 2.1, dy + 1.6, dz - 0.4);
    geometry.AddNamedAtom("N1", 7, 4, 0, dx - 5.0, dy + 4.0, dz + 2.0);
    geometry.AddNamedLink("Bond1", pC1, pC2, 1);
    geometry.AddNamedLink("Bond2", pC2, pO1, 1);
    geometry.RenumberSegments();
}

// Picks the chain: its three atoms and two bonds.
void PickChain(CGeometry& geometry)
{
    for (size_t i = 0; i < 3; ++i)
        geometry.m_stack.Push(geometry.m_atoms[i].get());
    for (const auto& pLink : geometry.m_links)
        geometry.m_stack.Push(pLink.get());
}

std::string Copied(CGeometry& geometry)
{
    CStream stream;
    EXPECT_TRUE(stream.OpenMemory());
    EXPECT_EQ(WritePickedFragment(geometry, stream), 1);
    return MemoryBytes(stream);
}

// Pastes a copied block: the begin record is the caller's, as in the
// clipboard stream.
int Paste(CGeometry& geometry, std::string bytes, CMsgStack& messages)
{
    CStream stream;
    EXPECT_TRUE(stream.AttachBuffer(bytes.data(), "r", static_cast<uint32_t>(bytes.size())));
    CCard card;
    uint32_t id = 0;
    EXPECT_TRUE(card.ReadRecord(&stream, id));
    EXPECT_EQ(id, kBegin);
    return ReadPickedFragment(geometry, stream, messages);
}

std::string Written(CGeometry& geometry)
{
    CStream stream;
    EXPECT_TRUE(stream.OpenMemory());
    EXPECT_TRUE(geometry.WriteStream(stream));
    return MemoryBytes(stream);
}

void Centroid(const std::vector<CCenter*>& atoms, double out[3])
{
    out[0] = out[1] = out[2] = 0.0;
    for (const CCenter* pAtom : atoms) {
        out[0] += pAtom->GetX() / static_cast<double>(atoms.size());
        out[1] += pAtom->GetY() / static_cast<double>(atoms.size());
        out[2] += pAtom->GetZ() / static_cast<double>(atoms.size());
    }
}

std::vector<CCenter*> AtomsFrom(const CGeometry& geometry, size_t first)
{
    std::vector<CCenter*> atoms;
    for (size_t i = first; i < geometry.m_atoms.size(); ++i)
        atoms.push_back(geometry.m_atoms[i].get());
    return atoms;
}

} // namespace

TEST(FragmentClipboard, NothingPickedWritesTheMarkersAroundAnEmptyFragment)
{
    CGeometry geometry;
    BuildSource(geometry, 0, 0, 0);
    CFragment empty;
    CStream records;
    ASSERT_TRUE(records.OpenMemory());
    ASSERT_TRUE(empty.WriteStream(records));
    const std::string begin("\xD0\x01\x00\xBD\x08\x00\x00\x00", 8);
    const std::string end("\xA0\x02\x00\xBD\x08\x00\x00\x00", 8);
    EXPECT_EQ(Copied(geometry), begin + MemoryBytes(records) + end);
}

TEST(FragmentClipboard, APasteIsCentredOnOneAngstromAlongEachAxisWhereverTheCopyWas)
{
    std::vector<std::string> copies;
    for (double offset : {0.0, 37.5}) {
        CGeometry source;
        BuildSource(source, offset, -offset, 2 * offset);
        PickChain(source);
        copies.push_back(Copied(source));
    }

    CGeometry target;
    BuildSource(target, 3, 3, 3);
    CMsgStack messages;
    ASSERT_EQ(Paste(target, copies[0], messages), 1);
    const std::vector<CCenter*> first = AtomsFrom(target, 4);
    ASSERT_EQ(first.size(), 3u);
    double centre[3];
    Centroid(first, centre);
    for (double c : centre)
        EXPECT_NEAR(c, 1.0, 1e-9);

    // A second paste lands on the first.
    ASSERT_EQ(Paste(target, copies[1], messages), 1);
    const std::vector<CCenter*> second = AtomsFrom(target, 7);
    ASSERT_EQ(second.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(second[i]->GetX(), first[i]->GetX(), 1e-9);
        EXPECT_NEAR(second[i]->GetY(), first[i]->GetY(), 1e-9);
        EXPECT_NEAR(second[i]->GetZ(), first[i]->GetZ(), 1e-9);
    }
    EXPECT_EQ(target.m_links.size(), 6u);
    EXPECT_TRUE(messages.Records().empty());
}

TEST(FragmentClipboard, PastedNamesNeverRepeatNamesOfTheGeometry)
{
    CGeometry geometry;
    BuildSource(geometry, 0, 0, 0);
    PickChain(geometry);
    const std::string copied = Copied(geometry);
    CMsgStack messages;
    for (int paste = 0; paste < 2; ++paste) {
        std::set<std::string> before;
        for (const auto& pAtom : geometry.m_atoms)
            before.insert(pAtom->m_name);
        for (const auto& pLink : geometry.m_links)
            before.insert(pLink->m_name);
        const size_t atoms = geometry.m_atoms.size();
        const size_t links = geometry.m_links.size();
        ASSERT_EQ(Paste(geometry, copied, messages), 1);
        for (size_t i = atoms; i < geometry.m_atoms.size(); ++i)
            EXPECT_EQ(before.count(geometry.m_atoms[i]->m_name), 0u) << geometry.m_atoms[i]->m_name;
        for (size_t i = links; i < geometry.m_links.size(); ++i)
            EXPECT_EQ(before.count(geometry.m_links[i]->m_name), 0u) << geometry.m_links[i]->m_name;
    }
    std::set<std::string> all;
    for (const auto& pAtom : geometry.m_atoms)
        all.insert(pAtom->m_name);
    EXPECT_EQ(all.size(), geometry.m_atoms.size());
}

// Pasting keeps the geometry's name set from one paste to the next; the
// result must be that of a set filled afresh for each paste, written byte
// for byte the same, and every bond's length and frame must be those its
// atoms give (the pasted part is moved without refreshing them on the way).
TEST(FragmentClipboard, RepeatedPastesMatchPastesIntoAFreshNameSet)
{
    CGeometry source;
    BuildSource(source, 2.0, -1.0, 0.5);
    PickChain(source);
    const std::string copied = Copied(source);
    CGeometry kept;
    CGeometry fresh;
    BuildSource(kept, 0, 0, 0);
    BuildSource(fresh, 0, 0, 0);
    CMsgStack messages;
    for (int paste = 0; paste < 3; ++paste) {
        SCOPED_TRACE(paste);
        fresh.m_usedNames.clear();
        ASSERT_EQ(Paste(kept, copied, messages), 1);
        ASSERT_EQ(Paste(fresh, copied, messages), 1);
        EXPECT_TRUE(kept.NameSetIsCurrent());
        EXPECT_EQ(Written(kept), Written(fresh));
    }
    for (const auto& pLink : kept.m_links) {
        const double length = pLink->m_length;
        std::vector<double> frame(pLink->m_frame, pLink->m_frame + 16);
        pLink->UpdateFrame();
        EXPECT_EQ(pLink->m_length, length) << pLink->m_name;
        EXPECT_EQ(std::vector<double>(pLink->m_frame, pLink->m_frame + 16), frame)
            << pLink->m_name;
    }
}

TEST(FragmentClipboard, ThePastedPartBecomesTheCurrentSegment)
{
    CGeometry source;
    BuildSource(source, 0, 0, 0);
    PickChain(source);
    const std::string copied = Copied(source);
    CMsgStack messages;

    CGeometry empty;
    ASSERT_EQ(Paste(empty, copied, messages), 1);
    EXPECT_EQ(empty.m_numberOfSegments, 1);
    EXPECT_EQ(empty.m_currentSegment, 1);

    // Beside two segments the paste is the third, and current.
    ASSERT_EQ(Paste(source, copied, messages), 1);
    EXPECT_EQ(source.m_numberOfSegments, 3);
    EXPECT_EQ(source.m_currentSegment, source.m_atoms[4]->m_segment);
    EXPECT_EQ(source.m_currentSegment, 3);
}

TEST(FragmentClipboard, ADamagedStreamIsReportedAndMergesNothing)
{
    CGeometry source;
    BuildSource(source, 0, 0, 0);
    PickChain(source);
    const std::string copied = Copied(source);

    CGeometry target;
    BuildSource(target, 5, 0, 0);
    const std::string before = Written(target);
    // The last record before the end marker loses its last three bytes.
    CMsgStack messages;
    EXPECT_EQ(Paste(target, copied.substr(0, copied.size() - 11), messages), 0);
    ASSERT_FALSE(messages.Records().empty());
    EXPECT_EQ(messages.Records().back().m_text, "Fragment stream is corrupted.");
    EXPECT_EQ(Written(target), before);
}
