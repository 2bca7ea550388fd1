/*
 * Checks that CEntityName behaves like a string for texts of different lengths, whether the
 * characters lie inside the object or in a separate block. A shared list of texts is run through
 * construction, assignment, moving and joining, and one helper compares each result through the
 * read functions and checks where the characters are stored. The last test covers names made
 * within an arena scope, which must stay readable after the scope has closed and must not be
 * shared with a copy.
 */
#include "core/model/EntityName.h"

#include "core/model/EntityArena.h"
#include "core/model/PseudoCenter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Texts on both sides of the inline limit, with bytes a name may hold.
const std::vector<std::string>& Texts()
{
    // The text with a zero byte is given its length, since a plain literal would end at the N. The
    // nine texts give 81 pairs where a test combines them.
    static const std::vector<std::string> texts = {
        "",
        "C",
        "H12",
        "Bond99",
        "Bond100",
        "HD21\\ALA",
        std::string("N\0x", 3),
        "\xC3\x85ngstr\xC3\xB6m",
        std::string(300, 'q'),
    };
    return texts;
}

// Every read of the name gives the text, and the characters are terminated.
void ExpectText(const CEntityName& name, const std::string& text)
{
    EXPECT_EQ(name.size(), text.size());
    EXPECT_EQ(name.length(), text.size());
    EXPECT_EQ(name.empty(), text.empty());
    EXPECT_EQ(name.str(), text);
    EXPECT_EQ(std::string(name), text);
    EXPECT_EQ(std::string_view(name), text);
    EXPECT_EQ(std::string(name.begin(), name.end()), text);
    // memcmp compares the full length, where a string comparison would stop at the zero byte
    // inside one of the texts.
    EXPECT_EQ(std::memcmp(name.c_str(), text.data(), text.size()), 0);
    EXPECT_EQ(name.c_str()[text.size()], '\0');
    EXPECT_EQ(name.data(), name.c_str());
    // Storage depends on the present length alone. A name that shrinks to the limit or below must
    // give up its block, and one that grows past it must get one.
    EXPECT_EQ(name.InBlock(), text.size() > CEntityName::kInlineChars);
}

TEST(EntityNameTest, HoldsEveryTextWhateverItsLength)
{
    for (const std::string& text : Texts()) {
        SCOPED_TRACE(text);
        CEntityName name(text);
        ExpectText(name, text);

        CEntityName assigned;
        assigned = text;
        ExpectText(assigned, text);
        EXPECT_TRUE(assigned == name);
        EXPECT_TRUE(assigned == text);
        EXPECT_TRUE(text == assigned);
        EXPECT_FALSE(assigned != text);
        EXPECT_FALSE(assigned == text + "x");
        EXPECT_TRUE(assigned != text + "x");
        // A text that is the beginning of another sorts before it.
        EXPECT_TRUE(assigned < text + "x");
    }
}

TEST(EntityNameTest, ChangesFromAnyTextToAnyOther)
{
    for (const std::string& before : Texts()) {
        for (const std::string& after : Texts()) {
            SCOPED_TRACE(before + " -> " + after);
            CEntityName name(before);
            // The old text matters as much as the new one: going from 300 characters to one, or
            // back, changes where the characters are kept.
            name = after;
            ExpectText(name, after);

            CEntityName copied(before);
            const CEntityName source(after);
            copied = source;
            ExpectText(copied, after);
            ExpectText(source, after);

            CEntityName moved(before);
            CEntityName from(after);
            moved = std::move(from);
            ExpectText(moved, after);
            // The source of a move has to be empty afterwards, which is more than std::string
            // promises in general.
            ExpectText(from, "");

            CEntityName joined(before);
            joined += after;
            ExpectText(joined, before + after);
            // The three sums cover a name on the left, on the right and on both sides, with the
            // sum of two plain strings as the measure.
            EXPECT_EQ(before + after, CEntityName(before) + after);
            EXPECT_EQ(before + after, before + CEntityName(after));
            EXPECT_EQ(before + after, CEntityName(before) + CEntityName(after));
        }
    }
}

TEST(EntityNameTest, TakesAPartOfItself)
{
    for (const std::string& text : Texts()) {
        SCOPED_TRACE(text);
        CEntityName name(text);
        // The view points into the name's own characters, so they must not be overwritten or freed
        // before they are read. For "Bond100" the part starts at 7 / 2 = 3 and gives "d100".
        name = name.view().substr(text.size() / 2);
        ExpectText(name, text.substr(text.size() / 2));

        CEntityName itself(text);
        CEntityName& same = itself;
        itself = same;
        ExpectText(itself, text);
        // Growing may need new storage while the same name is still being read as the source; the
        // 300 characters become 600 here.
        itself += itself;
        ExpectText(itself, text + text);
    }
}

TEST(EntityNameTest, ReadsLikeAString)
{
    CEntityName name("CA\\ALA12");
    EXPECT_EQ(name.find('\\'), 2U);
    EXPECT_EQ(name.find("ALA"), 3U);
    EXPECT_EQ(name.rfind('A'), 5U);
    EXPECT_EQ(name.rfind("CA", 0), 0U);
    // With position 0 rfind tries just the start of the name, which makes it a test for a prefix.
    // "ALA" stands at 3 and is therefore not found.
    EXPECT_EQ(name.rfind("ALA", 0), CEntityName::npos);
    EXPECT_EQ(name.find_first_of("0123456789"), 6U);
    EXPECT_EQ(name.substr(3), "ALA12");
    EXPECT_EQ(name.substr(0, 2), "CA");
    EXPECT_EQ(name[1], 'A');
    EXPECT_EQ(name.front(), 'C');
    EXPECT_EQ(name.back(), '2');
    EXPECT_EQ(name.compare("CA\\ALA12"), 0);
    EXPECT_LT(name.compare("CB"), 0);
    EXPECT_EQ(name.compare(3, 3, "ALA"), 0);
    std::ostringstream out;
    out << name;
    EXPECT_EQ(out.str(), "CA\\ALA12");
    name.assign("Bond1234", 6);
    EXPECT_EQ(name, "Bond12");
    name.clear();
    EXPECT_TRUE(name.empty());
    EXPECT_EQ(name, "");
}

// A long name made during a read is cut from the read's arena and, like the
// entity that holds it, outlives the read's scope; an entity's copy has its
// own.
TEST(EntityNameTest, NamesOfEntitiesOutliveTheReadAndCopy)
{
    const std::string longName = "Point123456789";
    std::unique_ptr<CPseudoCenter> pPoint;
    {
        CEntityArenaScope scope;
        pPoint = std::make_unique<CPseudoCenter>(longName, 0);
        EXPECT_TRUE(CEntityArena::IsInBlock(pPoint.get()));
    }
    ExpectText(pPoint->m_name, longName);
    auto pCopy = std::make_unique<CPseudoCenter>(*pPoint);
    // The source goes before the copy is read, so a copy that merely pointed at the source's
    // characters would be caught.
    pPoint.reset();
    ExpectText(pCopy->m_name, longName);
    pCopy->m_name = "P1";
    ExpectText(pCopy->m_name, "P1");
    EXPECT_EQ(pCopy->GetName(), "P1");
}

} // namespace
