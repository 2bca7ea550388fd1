/*
 * Writes documents to exchange files and reads them back, then gives the reader files assembled
 * byte by byte. AddWater fills the documents, and WriteExchangeFile gets a path without suffix, to
 * which .qxf is added, plus the rotation of the first molecule. CRawFile and ModesFile build the
 * hand-made files, RecordIds walks through written ones, and the fixture's Read stores bytes on
 * disk before reading them. In these checks a result of 1 means success and 0 refusal.
 */
#include "gui/document/QuorExchange.h"

#include "DocumentFixtures.h"
#include "GuiTestSupport.h"
#include "core/model/Center.h"
#include "core/molecule/Molecule.h"
#include "core/records/Exchange.h"
#include "gui/document/QuorDoc.h"

#include <cmath>

namespace {

CMolecule& AddWater(CQuorDoc& document, const std::string& name)
{
    CMolecule* pMolecule = document.NewMolecule(-1, name, true);
    ReadXyz(*pMolecule, kWaterXyz);
    // Set again after ReadXyz, so that the name the test asked for counts whatever the reader left
    // there.
    pMolecule->m_path = name;
    return *pMolecule;
}

// Big-endian file contents written by hand, to make files the writer never would.
struct CRawFile
{
    std::string m_bytes;
    void Int(int32_t value)
    {
        // Highest byte first. The cast to unsigned makes the shift well defined for negative
        // values: -3 becomes FF FF FF FD.
        for (int shift = 24; shift >= 0; shift -= 8)
            m_bytes += static_cast<char>((static_cast<uint32_t>(value) >> shift) & 0xFF);
    }
    void Text(const std::string& text)
    {
        m_bytes += text;
        m_bytes += '\0';
    }
    // Twelve bytes; the length counts the payload that follows and not the header itself.
    void Header(int32_t id, int32_t length)
    {
        Int(static_cast<int32_t>(CExchange::kMarker));
        Int(id);
        Int(length);
    }
};

// The ids of the top-level records of a file.
std::vector<int32_t> RecordIds(const std::string& bytes)
{
    // The cast to uint8_t matters: where char is signed, a byte of 0x80 or more would be
    // sign-extended and overwrite the higher bytes.
    auto read = [&](size_t at) {
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i)
            value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
        return static_cast<int32_t>(value);
    };
    std::vector<int32_t> ids;
    // The first record starts at 8, behind the four magic bytes and the version. Each step skips a
    // header and its payload: a length of 100 at offset 8 leads to 120. The condition ensures that
    // a whole header is there before it is read.
    for (size_t at = 8; at + 12 <= bytes.size(); at += 12 + static_cast<size_t>(read(at + 8)))
        ids.push_back(read(at + 4));
    return ids;
}

// A modes record with the given texts and vector count, then the end.
std::string ModesFile(const std::vector<std::string>& texts, int32_t vectors)
{
    CRawFile file;
    file.m_bytes = "Qani";
    file.Int(1);
    // The 8 bytes are the two counts, of texts and of vectors; each text adds its closing zero.
    // {"1.0 A"} gives 8 + 6 = 14. Vectors are announced but neither written nor counted, so a
    // count above zero points beyond the record.
    int32_t length = 8;
    for (const std::string& text : texts)
        length += static_cast<int32_t>(text.size()) + 1;
    file.Header(2, length);
    file.Int(static_cast<int32_t>(texts.size()));
    for (const std::string& text : texts)
        file.Text(text);
    file.Int(vectors);
    return file.m_bytes;
}

// Compares molecules by distance, as reading may shift them all together.
double Distance(const CMolecule& a, const CMolecule& b)
{
    double p[3];
    double q[3];
    a.GetViewCentroid(p);
    b.GetViewCentroid(q);
    return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

class CExchangeFileTest : public ::testing::Test
{
protected:
    // Reads the file; the messages shown are in m_answers.
    int Read(const std::string& bytes, CQuorDoc& document)
    {
        const std::string path = m_dir / "in.qxf";
        WriteFileText(path, bytes);
        return ReadExchangeFile(document, path);
    }

    CConfigHomeGuard m_config;
    CTempDir m_dir;
    CQueuedAnswers m_answers;
};

} // namespace

TEST_F(CExchangeFileTest, ManyMoleculesAreFramesAndOneCarriesItsModes)
{
    CQuorDoc three;
    for (const char* name : {"w1", "w2", "w3"})
        AddWater(three, name);
    ASSERT_EQ(WriteExchangeFile(three, m_dir / "three", three.GetMolecule(0)->m_rotation.data()),
              1);
    // Each of the three molecules becomes a record 3, with no modes record. The single molecule
    // below has a record 2 in front of its record 3.
    EXPECT_EQ(RecordIds(ReadFileText(m_dir / "three.qxf")), (std::vector<int32_t>{0, 3, 3, 3}));

    CQuorDoc one;
    CMolecule& water = AddWater(one, "w1");
    CModeList& modes = water.m_geometry.m_modes;
    // Drops modes already present, so that the two added below are numbered 0 and 1.
    modes.Clear();
    modes.Add("Equilibrium", "");
    modes.SetDisplacements(0, {{0, 0, 0}, {0.96, 0, 0}, {-0.24, 0.93, 0}});
    modes.Add("1600.5", "A1");
    modes.SetDisplacements(1, {{0, 0, 0.1}, {0, 0, -0.5}, {0, 0, 0.5}});
    ASSERT_EQ(WriteExchangeFile(one, m_dir / "one", water.m_rotation.data()), 1);
    EXPECT_EQ(RecordIds(ReadFileText(m_dir / "one.qxf")), (std::vector<int32_t>{0, 2, 3}));

    CQuorDoc read;
    ASSERT_EQ(ReadExchangeFile(read, m_dir / "one.qxf"), 1);
    ASSERT_EQ(read.MoleculeCount(), 1);
    const CModeList& readModes = read.GetMolecule(0)->m_geometry.m_modes;
    ASSERT_EQ(readModes.Count(), 2u);
    EXPECT_EQ(readModes.Name(1), "1600.5");
    EXPECT_EQ(readModes.Label(1), "A1");
    CVector vector;
    // Mode 1, atom 2: the third vector set above, {0, 0, 0.5}.
    ASSERT_TRUE(readModes.GetDisplacement(1, 2, vector));
    EXPECT_NEAR(vector.z, 0.5, 1e-6);
}

TEST_F(CExchangeFileTest, DefaultNamesBecomeFramesAndRealNamesStay)
{
    const struct
    {
        std::vector<std::string> names;
        std::vector<std::string> read;
    } cases[] = {{{"w1", "w2", "w3"}, {"Frame: 1", "Frame: 2", "Frame: 3"}},
                 {{"w1", "benzene"}, {"w1", "benzene"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read[0]);
        CQuorDoc document;
        for (const std::string& name : c.names)
            AddWater(document, name);
        // Moves the second water away from the first; otherwise a lost translation could go
        // unnoticed in the distance check.
        document.GetMolecule(1)->m_translation = {3.0, 1.0, -2.0};
        const double before = Distance(*document.GetMolecule(0), *document.GetMolecule(1));
        ASSERT_EQ(WriteExchangeFile(document, m_dir / "names",
                                    document.GetMolecule(0)->m_rotation.data()),
                  1);
        CQuorDoc read;
        ASSERT_EQ(ReadExchangeFile(read, m_dir / "names.qxf"), 1);
        std::vector<std::string> names;
        for (int i = 0; i < read.MoleculeCount(); ++i)
            names.push_back(read.GetMolecule(i)->GetPath());
        EXPECT_EQ(names, c.read);
        // AddWater gave the focus to the last molecule, but after reading it is on the first.
        EXPECT_EQ(read.GetFocus(), read.GetMolecule(0));
        // The molecules keep their places relative to each other.
        EXPECT_NEAR(Distance(*read.GetMolecule(0), *read.GetMolecule(1)), before, 1e-4);
    }
}

TEST_F(CExchangeFileTest, ModeTextsSplitIntoNameAndLabel)
{
    CExchange in;
    ASSERT_TRUE(in.OpenMemory());
    // The first 20 bytes are magic, version and record header. ReadExchangeModes starts behind
    // them, so they are cut off here and from the length passed below.
    const std::string payload = ModesFile({"-1234.5 A1", " 1234.5  A1 (imaginary)", "77"}, 0);
    ASSERT_TRUE(in.Write(payload.data() + 20, static_cast<uint32_t>(payload.size() - 20)));
    in.Rewind();
    CModeList modes;
    int32_t next = 0;
    ASSERT_EQ(ReadExchangeModes(in, next, modes, static_cast<int32_t>(payload.size() - 20)), 1);
    EXPECT_EQ(next, CExchange::kEndOfData);
    // Three texts give four modes, because the reader puts the equilibrium in front.
    ASSERT_EQ(modes.Count(), 4u);
    EXPECT_EQ(modes.Name(0), "Equilibrium");
    // Both spellings must end up equal: extra blanks are dropped, and "(imaginary)" turns 1234.5
    // into -1234.5 and leaves the label.
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ(modes.Name(i), "-1234.5");
        EXPECT_EQ(modes.Label(i), "A1");
    }
    EXPECT_EQ(modes.Name(3), "77");
    EXPECT_EQ(modes.Label(3), "");
}

TEST_F(CExchangeFileTest, BadFilesAreRefusedWithTheirMessage)
{
    const std::vector<std::string> thousand(1000, "1.0 A");
    const std::vector<std::string> tooMany(1001, "1.0 A");
    std::string lowerMagic = ModesFile({}, 0);
    lowerMagic[0] = 'q';
    std::string version2 = ModesFile({}, 0);
    // Byte 7 is the lowest byte of the big-endian version, which fills bytes 4 to 7.
    version2[7] = 2;
    CRawFile unknown;
    unknown.m_bytes = "Qani";
    unknown.Int(1);
    // The record is well formed and empty, so its id is the sole reason to refuse it.
    unknown.Header(42, 0);
    const struct
    {
        const char* what;
        std::string bytes;
        int result;
        // Null where no message is compared. The truncated file is one such case: 14 bytes end
        // inside the first header, after the marker and half of the id.
        const char* message;
    } cases[] = {
        {"1000 modes", ModesFile(thousand, 0), 1, nullptr},
        {"1001 modes", ModesFile(tooMany, 0), 0,
         "The qxf file is damaged.\nMore than 1000 vibrations detected."},
        {"vectors beyond the record", ModesFile({"1.0 A"}, 1000), 0, "The qxf file is damaged."},
        {"a negative vector count", ModesFile({}, -3), 0, "The qxf file is damaged."},
        {"magic in lower case", lowerMagic, 0, "The qxf file is not a valid exchange file."},
        {"version 2", version2, 0, "Unable to open a version 2 exchange file."},
        {"an unknown record", unknown.m_bytes, 0, "The qxf file is damaged."},
        {"a truncated header", ModesFile({}, 0).substr(0, 14), 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new queue for each case, so that Asked holds only the messages of this file.
        CQueuedAnswers answers;
        if (c.message != nullptr)
            answers.Queue("OK");
        CQuorDoc document;
        EXPECT_EQ(Read(c.bytes, document), c.result);
        if (c.message != nullptr) {
            ASSERT_EQ(answers.Asked().size(), 1u);
            EXPECT_EQ(answers.Asked()[0].m_text, std::string(c.message) + "\n");
        }
    }
}
