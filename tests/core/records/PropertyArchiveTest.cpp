#include "core/records/PropertyArchive.h"

#include "core/records/Card.h"
#include "core/storage/Stream.h"

#include "PropertyArchiveTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// ReadBinary of the bytes into the archive; its result.
bool ReadBinaryFrom(std::string bytes, CPropertyArchive& archive)
{
    CStream stream;
    EXPECT_TRUE(stream.AttachBuffer(bytes.data(), "r", static_cast<uint32_t>(bytes.size())));
    return archive.ReadBinary(stream);
}

// A record built field by field, for ids and contents our writer never makes.
struct CRawRecord
{
    uint32_t id = kPropertyRecordDoubles;
    std::string key = "RAW";
    int32_t kind = 1;
    int32_t rows = 1;
    int32_t cols = 1;
    std::vector<double> values;
    std::vector<std::string> strings;
};

std::string BytesOf(const CRawRecord& raw)
{
    return Written([&](CStream& s) {
        CCard card;
        card.BeginRecord(raw.id);
        card.PutString(raw.key);
        card.PutString("");
        card.PutInt(raw.kind);
        card.PutInt(raw.rows);
        card.PutInt(raw.cols);
        card.PutDoubleArray(raw.values.data(), static_cast<int32_t>(raw.values.size()));
        card.PutStringList(raw.strings);
        return card.WriteRecord(&s);
    });
}

class CPropertyArchiveLookup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const double homo = -9.5;
        ASSERT_NE(m_archive.SetValues("E_HOMO", 1, 1, &homo), nullptr);
        const double matrix[] = {1, 2, 3, 4, 5, 6};
        ASSERT_NE(m_archive.SetValues("Matrix", 2, 3, matrix, "BYATOM"), nullptr);
        const std::vector<std::string> words{"OPT", "B3LYP", "6-31G*", "FREQ"};
        ASSERT_NE(m_archive.SetStrings("PROP_KEYWORDS", 1, 4, &words), nullptr);
    }

    CPropertyArchive m_archive;
};

} // namespace

TEST_F(CPropertyArchiveLookup, KeysIgnoreCase)
{
    const double* pValue = m_archive.GetValue("e_homo", 1, 1);
    ASSERT_NE(pValue, nullptr);
    EXPECT_EQ(*pValue, -9.5);
    EXPECT_EQ(m_archive.GetValue("E_Homo", 1, 1), pValue);
    ASSERT_NE(m_archive.GetString("prop_keywords", 1, 2), nullptr);
    EXPECT_EQ(*m_archive.GetString("prop_keywords", 1, 2), "B3LYP");
}

TEST_F(CPropertyArchiveLookup, RowsAndColumnsAreOneBasedAndRowMajor)
{
    ASSERT_NE(m_archive.GetValue("MATRIX", 2, 1), nullptr);
    EXPECT_EQ(*m_archive.GetValue("MATRIX", 2, 1), 4.0);
    EXPECT_EQ(*m_archive.GetValue("MATRIX", 1, 3), 3.0);
    EXPECT_EQ(*m_archive.GetValue("MATRIX", 2, 3), 6.0);
}

TEST_F(CPropertyArchiveLookup, OutsideTheMatrixOrOfTheOtherKindGivesNone)
{
    struct Case
    {
        std::string key;
        int32_t row;
        int32_t col;
    };
    const Case valueCases[] = {
        {"E_HOMO", 0, 1},  {"E_HOMO", 1, 0}, {"E_HOMO", 2, 1}, {"E_HOMO", 1, 2},
        {"E_HOMO", -1, 1}, {"MATRIX", 3, 1}, {"MATRIX", 1, 4}, {"PROP_KEYWORDS", 1, 1},
        {"ABSENT", 1, 1},  {"", 1, 1},
    };
    for (const Case& c : valueCases) {
        SCOPED_TRACE(c.key + " " + std::to_string(c.row) + "," + std::to_string(c.col));
        EXPECT_EQ(m_archive.GetValue(c.key, c.row, c.col), nullptr);
    }
    EXPECT_EQ(m_archive.GetString("E_HOMO", 1, 1), nullptr);
    EXPECT_EQ(m_archive.GetString("PROP_KEYWORDS", 1, 5), nullptr);
    EXPECT_EQ(m_archive.GetString("PROP_KEYWORDS", 0, 1), nullptr);
}

TEST_F(CPropertyArchiveLookup, DimensionsAndValueArrays)
{
    int32_t rows = -1;
    int32_t cols = -1;
    const std::vector<double>* pValues = m_archive.GetValues("matrix", rows, cols);
    ASSERT_NE(pValues, nullptr);
    EXPECT_EQ(pValues->size(), 6u);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(cols, 3);

    EXPECT_EQ(m_archive.GetValues("PROP_KEYWORDS", rows, cols), nullptr);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(cols, 0);
    EXPECT_TRUE(m_archive.GetDimensions("PROP_KEYWORDS", rows, cols));
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(cols, 4);
    EXPECT_FALSE(m_archive.GetDimensions("ABSENT", rows, cols));
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(cols, 0);
}

TEST_F(CPropertyArchiveLookup, StringRowEndsEveryTextWithABlank)
{
    EXPECT_EQ(m_archive.GetStringRow("prop_keywords"), "OPT B3LYP 6-31G* FREQ ");
    EXPECT_EQ(m_archive.GetStringRow("E_HOMO"), "");
    EXPECT_EQ(m_archive.GetStringRow("ABSENT"), "");
}

TEST_F(CPropertyArchiveLookup, ArrayKeysLeaveOutSingleValuesAndTexts)
{
    const double pair[] = {1, 2};
    ASSERT_NE(m_archive.SetValues("a_pair", 2, 1, pair), nullptr);
    std::vector<std::string> keys{"stale"};
    m_archive.ListArrayKeys(keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"A_PAIR", "MATRIX"}));
}

TEST_F(CPropertyArchiveLookup, SettingAKeyReplacesAnEntryOfEitherKind)
{
    const double value = 3.0;
    ASSERT_NE(m_archive.SetValues("prop_keywords", 1, 1, &value), nullptr);
    EXPECT_EQ(m_archive.GetString("PROP_KEYWORDS", 1, 1), nullptr);
    EXPECT_EQ(*m_archive.GetValue("PROP_KEYWORDS", 1, 1), 3.0);

    std::vector<std::string>* pTexts = m_archive.SetStrings("e_homo", 2, 1, nullptr);
    ASSERT_NE(pTexts, nullptr);
    EXPECT_EQ(*pTexts, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(m_archive.GetValue("E_HOMO", 1, 1), nullptr);
}

TEST_F(CPropertyArchiveLookup, RefusedSettersLeaveTheArchiveUnchanged)
{
    const std::vector<std::string> three{"a", "b", "c"};
    EXPECT_EQ(m_archive.SetStrings("E_HOMO", 2, 2, &three), nullptr);
    EXPECT_EQ(m_archive.SetStrings("E_HOMO", 0, 3, nullptr), nullptr);
    EXPECT_EQ(m_archive.SetStrings("E_HOMO", -1, -3, nullptr), nullptr);
    EXPECT_EQ(m_archive.SetValues("E_HOMO", -1, -3, nullptr), nullptr);
    EXPECT_EQ(m_archive.SetValues("E_HOMO", -1, 0, nullptr), nullptr);
    EXPECT_EQ(m_archive.SetValues("E_HOMO", 0x40000000, 0x40000000, nullptr), nullptr);
    EXPECT_EQ(m_archive.SetValues("", 1, 1, nullptr), nullptr);
    m_archive.SetStringList("E_HOMO", {});
    ASSERT_NE(m_archive.GetValue("E_HOMO", 1, 1), nullptr);
    EXPECT_EQ(*m_archive.GetValue("E_HOMO", 1, 1), -9.5);
}

TEST(CPropertyArchive, ValuesWithoutSourceAreZerosTheCallerFills)
{
    CPropertyArchive archive;
    std::vector<double>* pValues = archive.SetValues("DIPOLE_VEC", 1, 3, nullptr, "DEBYE");
    ASSERT_NE(pValues, nullptr);
    EXPECT_EQ(*pValues, (std::vector<double>{0, 0, 0}));
    (*pValues)[2] = 1.25;
    EXPECT_EQ(*archive.GetValue("dipole_vec", 1, 3), 1.25);
    *archive.GetValue("dipole_vec", 1, 1) = -2.0;
    EXPECT_EQ((*pValues)[0], -2.0);

    ASSERT_NE(archive.SetValues("EMPTY", 0, 5, nullptr), nullptr);
    int32_t rows = -1;
    int32_t cols = -1;
    EXPECT_NE(archive.GetValues("EMPTY", rows, cols), nullptr);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(cols, 5);
}

TEST(CPropertyArchive, StringListIsOneRow)
{
    CPropertyArchive archive;
    archive.SetStringList("initial_keywords", {"SP", "AM1"});
    EXPECT_EQ(archive.GetStringRow("INITIAL_KEYWORDS"), "SP AM1 ");
    int32_t rows = 0;
    int32_t cols = 0;
    EXPECT_TRUE(archive.GetDimensions("INITIAL_KEYWORDS", rows, cols));
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(cols, 2);
}

TEST(CPropertyEntry, ConstructorTakesTheDataGiven)
{
    const CPropertyEntry values(2, 1, std::vector<double>{1.5, 2.5}, std::nullopt, "DEBYE");
    ASSERT_NE(values.ValueAt(1, 0), nullptr);
    EXPECT_EQ(*values.ValueAt(1, 0), 2.5);
    EXPECT_EQ(values.StringAt(0, 0), nullptr);
    EXPECT_EQ(values.Label(), "DEBYE");
    EXPECT_TRUE(values.IsArray());

    const CPropertyEntry texts(1, 2, std::nullopt, std::vector<std::string>{"a", "b"}, "");
    ASSERT_NE(texts.StringAt(0, 1), nullptr);
    EXPECT_EQ(*texts.StringAt(0, 1), "b");
    EXPECT_EQ(texts.ValueAt(0, 0), nullptr);
    int32_t rows = 0;
    int32_t cols = 0;
    EXPECT_FALSE(texts.GetValueDimensions(rows, cols));
    texts.GetDimensions(rows, cols);
    EXPECT_EQ(rows * 10 + cols, 12);
}

TEST(CPropertyArchive, RemoveAndClear)
{
    CPropertyArchive archive;
    archive.SetStringList("A", {"x"});
    archive.SetStringList("B", {"y"});
    archive.Remove("a");
    archive.Remove("");
    archive.Remove("ABSENT");
    EXPECT_EQ(archive.GetString("A", 1, 1), nullptr);
    EXPECT_NE(archive.GetString("B", 1, 1), nullptr);
    EXPECT_FALSE(archive.IsEmpty());
    archive.Clear();
    EXPECT_TRUE(archive.IsEmpty());
}

TEST(CPropertyArchiveBinary, RecordLayout)
{
    CPropertyArchive archive;
    const double values[] = {1.5, -2.0};
    ASSERT_NE(archive.SetValues("k", 1, 2, values, "U"), nullptr);
    const std::string bytes = BinaryOf(archive);

    std::string expected("\x30\x04\x00\xBD\x28\x00\x00\x00"
                         "K\0U\0"
                         "\x01\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00",
                         24);
    expected.append("\x00\x00\x00\x00\x00\x00\xF8\x3F", 8);
    expected.append("\x00\x00\x00\x00\x00\x00\x00\xC0", 8);
    EXPECT_EQ(bytes, expected);

    const std::vector<std::string> texts{"ab", ""};
    CPropertyArchive textArchive;
    ASSERT_NE(textArchive.SetStrings("T", 2, 1, &texts), nullptr);
    EXPECT_EQ(BinaryOf(textArchive), std::string("\x30\x04\x00\xBD\x1B\x00\x00\x00"
                                                 "T\0\0"
                                                 "\x02\x00\x00\x00\x02\x00\x00\x00\x01\x00\x00\x00"
                                                 "ab\0\0",
                                                 27));
}

TEST(CPropertyArchiveBinary, RoundTripGivesEqualEntries)
{
    std::vector<ArchiveBuild> builds = ArchiveBuilds();
    // Shapes only the binary form keeps: the text form reads 0 rows as 1 and
    // ends a label at a blank.
    builds.push_back([](CPropertyArchive& a) {
        a.SetValues("EMPTY", 0, 0, nullptr);
        const std::vector<std::string> labels{"1A", "2B", "3C", "4D"};
        a.SetStrings("FREQ_LAB", 2, 2, &labels, "Mixed Case");
    });
    for (std::size_t i = 0; i < builds.size(); ++i) {
        SCOPED_TRACE(i);
        CPropertyArchive archive;
        builds[i](archive);
        const std::string bytes = BinaryOf(archive);
        CPropertyArchive copy;
        EXPECT_TRUE(ReadBinaryFrom(bytes, copy));
        EXPECT_EQ(BinaryOf(copy), bytes);
        EXPECT_EQ(copy.IsEmpty(), archive.IsEmpty());
    }
}

TEST(CPropertyArchiveBinary, FloatRecordReadsBackRoundedToSinglePrecision)
{
    CPropertyArchive archive;
    const double coords[] = {0.1, -1.0 / 3.0, 12345.678901};
    ASSERT_NE(archive.SetValues("conf_coords", 1, 3, coords), nullptr);
    const std::string bytes =
        Written([&](CStream& s) { return archive.WriteKeyBinaryFloats(s, "Conf_Coords"); });
    EXPECT_EQ(bytes.size(), 8u + 12u + 1u + 12u + 12u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x60\x04\x00\xBD", 4));

    CPropertyArchive copy;
    EXPECT_TRUE(ReadBinaryFrom(bytes, copy));
    for (int32_t col = 1; col <= 3; ++col) {
        SCOPED_TRACE(col);
        ASSERT_NE(copy.GetValue("CONF_COORDS", 1, col), nullptr);
        EXPECT_EQ(*copy.GetValue("CONF_COORDS", 1, col),
                  static_cast<double>(static_cast<float>(coords[col - 1])));
    }
}

// The key writers of both forms, and the whole-archive writers of both forms.
TEST(CPropertyArchiveWriters, KeyWritersNeedAPresentKey)
{
    CPropertyArchive archive;
    archive.SetStringList("A", {"x"});
    using KeyWriter = bool (CPropertyArchive::*)(CStream&, const std::string&) const;
    const std::pair<const char*, KeyWriter> writers[] = {
        {"doubles", &CPropertyArchive::WriteKeyBinary},
        {"floats", &CPropertyArchive::WriteKeyBinaryFloats},
        {"text", &CPropertyArchive::WriteKeyText},
    };
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        CStream stream;
        ASSERT_TRUE(stream.OpenMemory());
        EXPECT_FALSE((archive.*write)(stream, "B"));
        EXPECT_FALSE((archive.*write)(stream, ""));
        EXPECT_EQ(stream.GetSize(), 0);
        EXPECT_TRUE((archive.*write)(stream, "a"));
        EXPECT_GT(stream.GetSize(), 0);
    }
}

TEST(CPropertyArchiveWriters, FailedWriteIsReported)
{
    CPropertyArchive archive;
    archive.SetValues("BIG", 10, 10, nullptr);
    using Writer = bool (CPropertyArchive::*)(CStream&) const;
    const std::pair<const char*, Writer> writers[] = {
        {"binary", &CPropertyArchive::WriteBinary},
        {"text", &CPropertyArchive::WriteAllText},
    };
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        std::string small(64, '\0');
        CStream stream;
        ASSERT_TRUE(stream.AttachBuffer(small.data(), "w", static_cast<uint32_t>(small.size())));
        EXPECT_FALSE((archive.*write)(stream));
    }
}

TEST(CPropertyArchiveBinary, OtherRecordsAreSkippedAndExistingEntriesStay)
{
    CPropertyArchive first;
    first.SetStringList("FIRST", {"a"});
    CPropertyArchive second;
    second.SetStringList("SECOND", {"b"});
    CRawRecord other;
    other.id = 0xBD000999;
    const std::string bytes = BinaryOf(first) + BytesOf(other) + BinaryOf(second);

    CPropertyArchive archive;
    archive.SetStringList("KEPT", {"k"});
    archive.SetStringList("SECOND", {"old"});
    EXPECT_TRUE(ReadBinaryFrom(bytes, archive));
    EXPECT_EQ(archive.GetStringRow("FIRST"), "a ");
    EXPECT_EQ(archive.GetStringRow("SECOND"), "b ");
    EXPECT_EQ(archive.GetStringRow("KEPT"), "k ");
    EXPECT_EQ(archive.GetStringRow("RAW"), "");
}

TEST(CPropertyArchiveBinary, MoleculeHeaderRecordEndsTheArchive)
{
    CPropertyArchive before;
    before.SetStringList("BEFORE", {"a"});
    CPropertyArchive after;
    after.SetStringList("AFTER", {"b"});
    CRawRecord header;
    header.id = kPropertyArchiveEndRecord;
    std::string bytes = BinaryOf(before) + BytesOf(header) + BinaryOf(after);

    CStream stream;
    ASSERT_TRUE(stream.AttachBuffer(bytes.data(), "r", static_cast<uint32_t>(bytes.size())));
    CPropertyArchive archive;
    EXPECT_TRUE(archive.ReadBinary(stream));
    EXPECT_EQ(archive.GetStringRow("BEFORE"), "a ");
    EXPECT_EQ(archive.GetStringRow("AFTER"), "");
    // The header record is consumed: the stream goes on with the next record.
    EXPECT_TRUE(archive.ReadBinary(stream));
    EXPECT_EQ(archive.GetStringRow("AFTER"), "b ");
}

TEST(CPropertyArchiveBinary, DamagedHeaderStopsAndKeepsWhatWasRead)
{
    CPropertyArchive first;
    first.SetStringList("FIRST", {"a"});
    CPropertyArchive second;
    second.SetStringList("SECOND", {"b"});
    std::string bytes = BinaryOf(first) + BinaryOf(second);
    bytes.resize(bytes.size() - 3);

    CPropertyArchive archive;
    EXPECT_FALSE(ReadBinaryFrom(bytes, archive));
    EXPECT_EQ(archive.GetStringRow("FIRST"), "a ");
    EXPECT_EQ(archive.GetStringRow("SECOND"), "");
}

TEST(CPropertyArchiveBinary, RecordsWithImpossibleDimensionsAreRefused)
{
    struct Case
    {
        const char* what;
        CRawRecord record;
    };
    const auto make = [](int32_t kind, int32_t rows, int32_t cols, std::vector<double> values,
                         std::vector<std::string> strings) {
        CRawRecord raw;
        raw.kind = kind;
        raw.rows = rows;
        raw.cols = cols;
        raw.values = std::move(values);
        raw.strings = std::move(strings);
        return raw;
    };
    const Case cases[] = {
        {"negative rows", make(1, -1, 5, {1, 2, 3, 4, 5}, {})},
        {"negative rows and cols", make(1, -2, -1, {1, 2}, {})},
        {"product beyond 32 bits", make(1, 0x7FFFFFFF, 0x7FFFFFFF, {1}, {})},
        {"far beyond the payload", make(1, 46340, 46340, {1, 2, 3}, {})},
        {"one value short", make(1, 2, 2, {1, 2, 3}, {})},
        {"floats beyond the payload",
         [&] {
             CRawRecord raw = make(1, 1, 3, {1}, {});
             raw.id = kPropertyRecordFloats;
             return raw;
         }()},
        {"texts beyond the payload", make(2, 1000, 1000, {}, {"a", "b"})},
        {"negative text dimensions", make(2, -1, -2, {}, {"a", "b"})},
    };
    CPropertyArchive before;
    before.SetStringList("BEFORE", {"a"});
    CPropertyArchive after;
    after.SetStringList("AFTER", {"b"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPropertyArchive archive;
        EXPECT_FALSE(
            ReadBinaryFrom(BinaryOf(before) + BytesOf(c.record) + BinaryOf(after), archive));
        EXPECT_EQ(archive.GetStringRow("BEFORE"), "a ");
        EXPECT_EQ(archive.GetStringRow("AFTER"), "b ");
        int32_t rows = 0;
        int32_t cols = 0;
        EXPECT_FALSE(archive.GetDimensions("RAW", rows, cols));
    }
}

TEST(CPropertyArchiveBinary, RecordWithoutDataStoresNothing)
{
    CRawRecord neither;
    neither.kind = 0;
    CRawRecord odd;
    odd.kind = 7;
    CRawRecord noTexts; // a text entry holds at least one text
    noTexts.kind = 2;
    noTexts.rows = 0;
    noTexts.cols = 4;
    CPropertyArchive archive;
    EXPECT_TRUE(ReadBinaryFrom(BytesOf(neither) + BytesOf(odd) + BytesOf(noTexts), archive));
    EXPECT_TRUE(archive.IsEmpty());
}
