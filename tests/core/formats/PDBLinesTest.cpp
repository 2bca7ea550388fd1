#include "core/formats/PDBLines.h"

#include "core/biopolymers/PDBDictionary.h"
#include "core/formats/ReadPDB.h"
#include "core/model/Center.h"
#include "core/model/EntityArena.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include "TempDir.h"
#include "TextStream.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

std::string AtomLine(const char* record, int serial, const char* name, const char* residue,
                     int number, double x)
{
    std::string line;
    FormatString(line, "%-6s%5d %-4s %3s A%4d    %8.3f%8.3f%8.3f  1.00  0.00\n", record, serial,
                 name, residue, number, x, 0.5, -0.25);
    return line;
}

// Water as model `model` with its coordinates shifted by `x`.
std::string WaterModel(const char* modelLine, double x)
{
    return std::string(modelLine) + AtomLine("HETATM", 1, " O  ", "HOH", 1, x) +
           AtomLine("HETATM", 2, " H1 ", "HOH", 1, x + 0.96) +
           AtomLine("HETATM", 3, " H2 ", "HOH", 1, x - 0.24) + "TER\nENDMDL\n";
}

// Everything a read leaves that a difference in the lines it saw would change.
std::string Describe(int result, const CPDBDictionary& dictionary, const CFragment& fragment,
                     const CMsgStack& messages)
{
    std::string text = "result " + std::to_string(result) + "\n";
    for (const auto& pAtom : fragment.m_atoms) {
        double xyz[3];
        pAtom->GetPosition(xyz);
        std::string line;
        FormatString(line, "%s %d %.3f %.3f %.3f\n", pAtom->GetName().c_str(), pAtom->m_element,
                     xyz[0], xyz[1], xyz[2]);
        text += line;
    }
    text += "links " + std::to_string(fragment.m_links.size()) + " metas " +
            std::to_string(fragment.m_metas.size()) + " het names " +
            std::to_string(dictionary.m_hetNames.size()) + "\n";
    for (const CMsgRecord& record : messages.Records())
        text += std::to_string(record.m_line) + ": " + record.m_text + "\n";
    return text;
}

std::string ReadWhole(const std::string& file, int model)
{
    CTextStream in(file);
    CPDBDictionary dictionary;
    CFragment fragment;
    CMsgStack messages;
    const int result = ReadPDB(dictionary, in.Stream(), model, fragment, messages);
    return Describe(result, dictionary, fragment, messages);
}

std::string ReadFromLines(const CPDBLines& lines, int model)
{
    CPDBDictionary dictionary;
    CFragment fragment;
    CMsgStack messages;
    const int result = ReadPDB(dictionary, lines, model, fragment, messages);
    return Describe(result, dictionary, fragment, messages);
}

struct CLinesCase
{
    const char* name;
    std::string file;
    int models; // the reads compared: models 1 to this
};

// Reading a model from the lines read once gives what reading the whole
// file for that model gives: the same atoms, bonds, residues, result and
// messages with their line numbers.
TEST(CPDBLines, EachModelReadsAsFromTheWholeFile)
{
    const std::string longRemark = "REMARK " + std::string(3000, 'x') + "\n";
    const std::string header = "HET    HOH  A   1       3\nHETNAM     HOH WATER\n";
    const CLinesCase cases[] = {
        {"three numbered models, CONECT after them",
         header + WaterModel("MODEL        1\n", 0) + WaterModel("MODEL        2\n", 5) +
             WaterModel("MODEL        3\n", 10) + "CONECT    1    2    3\nEND\n",
         4},
        {"blank serials count the records; atoms after ENDMDL stay with their model",
         WaterModel("MODEL\n", 0) + AtomLine("ATOM", 9, " NA ", " NA", 2, 3) +
             WaterModel("model\n", 7),
         3},
        {"serials out of order and an empty model",
         WaterModel("MODEL        7\n", 0) + "MODEL        2\nENDMDL\n" +
             WaterModel("MODEL        5\n", 3),
         8},
        {"no MODEL records", header + WaterModel("", 0) + AtomLine("atom", 4, " C  ", "UNL", 3, 2),
         2},
        {"a line longer than the buffer counts as its pieces",
         longRemark + WaterModel("MODEL 1\n", 0) + longRemark + WaterModel("MODEL 2\n", 4) +
             AtomLine("ATOM", 5, " C  ", "UNL", 3, 0).substr(0, 40) + "\n",
         2},
        {"a short atom line in the second model warns with its line",
         WaterModel("MODEL 1\n", 0) + "MODEL 2\n" +
             AtomLine("ATOM", 1, " C  ", "UNL", 1, 0).substr(0, 40) + "\nENDMDL\n",
         2},
        {"an empty model before the last model's atoms warns at the file's last line",
         "MODEL 1\nENDMDL\nMODEL 2\n" + AtomLine("ATOM", 1, " C  ", "UNL", 1, 0) +
             AtomLine("ATOM", 2, " O  ", "UNL", 1, 1.2),
         2},
        {"a TER record in another model still breaks the residue of a model read in two parts",
         "MODEL 1\n" + AtomLine("ATOM", 1, " CA ", "GLY", 1, 0) + "ENDMDL\nMODEL 2\n" +
             AtomLine("ATOM", 1, " CA ", "GLY", 1, 0) + "TER       2      GLY A   1\nENDMDL\n" +
             "MODEL 1\n" + AtomLine("ATOM", 2, " C  ", "GLY", 1, 1.5) + "ENDMDL\n",
         2},
        {"without the TER record the parts share the residue",
         "MODEL 1\n" + AtomLine("ATOM", 1, " CA ", "GLY", 1, 0) + "ENDMDL\nMODEL 2\n" +
             AtomLine("ATOM", 1, " CA ", "GLY", 1, 0) + "ENDMDL\n" + "MODEL 1\n" +
             AtomLine("ATOM", 2, " C  ", "GLY", 1, 1.5) + "ENDMDL\n",
         2},
        {"TER records before a model's first atom and between its chains",
         "TER\nTER    \nMODEL 1\n" + AtomLine("ATOM", 1, " CA ", "GLY", 1, 0) +
             "TER    \nter    \n" + AtomLine("ATOM", 2, " CA ", "GLY", 1, 3.8) + "ENDMDL\n",
         1},
        {"file-wide records inside a model reach every model's read",
         "MODEL 1\n" + AtomLine("HETATM", 1, " C1 ", "LIG", 1, 0) +
             AtomLine("HETATM", 2, " O1 ", "LIG", 1, 1.2) + "CONECT    1    2\n" +
             "HET    LIG  A   1       2\nENDMDL\nMODEL 2\n" +
             AtomLine("HETATM", 1, " C1 ", "LIG", 1, 0) +
             AtomLine("HETATM", 2, " O1 ", "LIG", 1, 1.2) + "ENDMDL\nCONECT    1    2\n",
         2},
        {"models numbered below the first, negative and repeated",
         WaterModel("MODEL        3\n", 0) + WaterModel("MODEL       -2\n", 1) +
             WaterModel("MODEL        3\n", 2) + WaterModel("MODEL\n", 3),
         4},
        {"an empty file", "", 1},
    };
    for (const CLinesCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTextStream in(c.file);
        CPDBLines lines;
        ASSERT_TRUE(lines.Read(in.Stream()));
        for (int model = 1; model <= c.models; ++model) {
            SCOPED_TRACE(model);
            EXPECT_EQ(ReadFromLines(lines, model), ReadWhole(c.file, model));
        }
    }
}

// The lines as the stream's own line reading gives them to the PDB reader.
std::vector<std::string> LinesByGetLine(CStream& stream)
{
    std::vector<std::string> lines;
    std::array<char, kPDBLineBytes> buffer;
    while (stream.GetLine(buffer.data(), static_cast<int32_t>(buffer.size()))) {
        std::string_view line(buffer.data());
        lines.emplace_back(line.substr(0, line.find_last_not_of("\r\n") + 1));
    }
    return lines;
}

std::vector<std::string> LinesByReader(CStream& stream)
{
    std::vector<std::string> lines;
    CPDBLineReader reader(stream);
    for (std::string_view line; reader.Next(line);)
        lines.emplace_back(line);
    return lines;
}

// The line reader cuts the lines the stream's GetLine gives, from memory and
// from a file, also where a line or its CR LF straddles the reader's blocks.
TEST(CPDBLineReader, CutsTheLinesGetLineGives)
{
    const std::string block(65536 - 1, 'x'); // the reader's block less one byte
    const std::string piece(kPDBLineBytes - 1, 'p');
    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"one line without an end", "ATOM"},
        {"LF, CR LF and CR", "a\nb\r\nc\rd\r\re\n\n"},
        {"LF CR is two line ends", "a\n\rb"},
        {"a NUL ends the line's text", std::string("ab\0cd\nef\0", 9)},
        {"a line filling the buffer, then its line end alone", piece + "\nnext\n"},
        {"a long line in pieces", std::string(5000, 'q') + "\r\nend"},
        {"CR LF straddling a block", std::string(block.size() - 1, 'y') + "\r\nafter\n"},
        {"CR at a block's end, LF after it",
         block.substr(0, 100) + "\n" + std::string(block.size() - 101, 'z') + "\r\n"},
        {"long lines across blocks",
         std::string(3 * 65536 + 7, 'w') + "\n" + piece + "\r" + std::string(70000, 'v')},
    };
    const CTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTextStream memory(c.text);
        CTextStream memoryAgain(c.text);
        const std::vector<std::string> expected = LinesByGetLine(memory.Stream());
        EXPECT_EQ(LinesByReader(memoryAgain.Stream()), expected);
        const std::string path = dir / "lines.pdb";
        std::ofstream(path, std::ios::binary) << c.text;
        CStream byLine;
        CStream byReader;
        ASSERT_TRUE(byLine.OpenFile(path, "r"));
        ASSERT_TRUE(byReader.OpenFile(path, "r"));
        EXPECT_EQ(LinesByGetLine(byLine), expected);
        EXPECT_EQ(LinesByReader(byReader), expected);
    }
}

// The resident size of this process in bytes, from /proc/self/status.
double ResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return 1024.0 * std::atof(line.c_str() + 6);
    ADD_FAILURE() << "no VmRSS in /proc/self/status";
    return 0.0;
}

// A file of many one-atom models, padded beyond the size at which a large
// read once took a 2 MB block for each model: every model reads its own
// atom, and the memory all the models hold follows their atoms.
TEST(CPDBLines, ManyOneAtomModelsHoldMemoryForTheirAtoms)
{
    constexpr int kModels = 2000;
    constexpr double kMemoryBound = 64.0 * (1 << 20); // bytes: 2 MB a model would be 4 GB
    std::string file;
    for (int i = 0; i < 4000; ++i)
        file += "REMARK 999 " + std::string(68, 'x') + "\n";
    for (int model = 1; model <= kModels; ++model)
        file += "MODEL " + std::to_string(model) + "\n" +
                AtomLine("HETATM", 1, "NA  ", " NA", 1, 0.001 * model) + "ENDMDL\n";
    CTextStream in(file);
    CPDBLines lines;
    ASSERT_TRUE(lines.Read(in.Stream()));
    const double before = ResidentBytes();
    std::vector<std::unique_ptr<CFragment>> read;
    for (int model = 1; model <= kModels; ++model) {
        SCOPED_TRACE(model);
        CPDBDictionary dictionary;
        CMsgStack messages;
        read.push_back(std::make_unique<CFragment>());
        ASSERT_EQ(ReadPDB(dictionary, lines, model, *read.back(), messages), kModels);
        ASSERT_EQ(read.back()->m_atoms.size(), 1u);
        EXPECT_NEAR(read.back()->m_atoms[0]->GetX(), 0.001 * model, 1e-9);
        EXPECT_EQ(read.back()->m_atoms[0]->m_element, 11);
        // Checked as the reads go, so that a fault stops the test before it takes the machine.
        if (model % 100 == 0)
            ASSERT_LT(ResidentBytes() - before, kMemoryBound);
    }
    // The whole file's read of one model holds no more than its atom either.
    for (int model = 1; model <= 40; ++model) {
        CTextStream whole(file);
        CPDBDictionary dictionary;
        CMsgStack messages;
        read.push_back(std::make_unique<CFragment>());
        ASSERT_EQ(ReadPDB(dictionary, whole.Stream(), model, *read.back(), messages), kModels);
        ASSERT_EQ(read.back()->m_atoms.size(), 1u);
    }
    EXPECT_LT(ResidentBytes() - before, kMemoryBound);
}

TEST(CPDBLines, ModelsAreNumberedAsTheReaderNumbersThem)
{
    CPDBModelCounter counter;
    EXPECT_EQ(counter.Current(), 1);
    const struct
    {
        const char* line;
        int current;
        int highest;
    } steps[] = {
        {"ATOM      1  C", 1, 1}, {"MODEL        4", 1, 1}, {"ENDMDL", 1, 1},
        {"MODEL", 2, 2},          {"model       x1", 3, 3}, {"MODEL    -9", 4, 4},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.line);
        counter.See(step.line);
        EXPECT_EQ(counter.Current(), step.current);
        EXPECT_EQ(counter.Highest(), step.highest);
    }
    EXPECT_EQ(counter.Records(), 4);
}

} // namespace

// The models of a large file take their entities from the arena the lines
// hold, so that each model does not leave the end of a block of its own
// unused; they outlive the lines and each other, and read as from the whole
// file.  A small file's models stay on the heap.
TEST(CPDBLines, ModelsOfALargeFileShareOneArenaAndOutliveIt)
{
    constexpr int kModels = 3;
    constexpr int kAtoms = 1100; // per model: the three together take an arena
    std::string file;
    for (int model = 1; model <= kModels; ++model) {
        file += "MODEL " + std::to_string(model) + "\n";
        for (int i = 0; i < kAtoms; ++i)
            file +=
                AtomLine("HETATM", i + 1, " C  ", "UNL", i / 10 + 1, 1.4 * (i % 10) + 0.01 * model);
        file += "ENDMDL\n";
    }
    auto pLines = std::make_unique<CPDBLines>();
    CTextStream in(file);
    ASSERT_TRUE(pLines->Read(in.Stream()));
    ASSERT_NE(pLines->Arena(), nullptr);
    std::vector<std::unique_ptr<CFragment>> models;
    std::set<std::uintptr_t> blocks;
    for (int model = 1; model <= kModels; ++model) {
        CPDBDictionary dictionary;
        CMsgStack messages;
        models.push_back(std::make_unique<CFragment>());
        ReadPDB(dictionary, *pLines, model, *models.back(), messages);
        for (const auto& pAtom : models.back()->m_atoms)
            blocks.insert(reinterpret_cast<std::uintptr_t>(pAtom.get()) /
                          CEntityArena::kBlockBytes);
    }
    // Each model alone fills less than a block.
    EXPECT_LT(blocks.size(), static_cast<std::size_t>(kModels));
    for (int model = 1; model <= kModels; ++model)
        EXPECT_EQ(ReadFromLines(*pLines, model), ReadWhole(file, model)) << model;
    pLines.reset();
    models[1].reset();
    for (int model : {1, 3}) {
        SCOPED_TRACE(model);
        const CFragment& fragment = *models[static_cast<std::size_t>(model - 1)];
        ASSERT_EQ(fragment.m_atoms.size(), static_cast<std::size_t>(kAtoms));
        EXPECT_EQ(fragment.m_links.size(), static_cast<std::size_t>(kAtoms / 10 * 9));
        EXPECT_NEAR(fragment.m_atoms.back()->GetX(), 1.4 * 9 + 0.01 * model, 1e-9);
        EXPECT_EQ(fragment.m_links.back()->AtomB(), fragment.m_atoms.back().get());
    }
    CTextStream small(WaterModel("MODEL 1\n", 0) + WaterModel("MODEL 2\n", 4));
    CPDBLines smallLines;
    ASSERT_TRUE(smallLines.Read(small.Stream()));
    EXPECT_EQ(smallLines.Arena(), nullptr);
}

// A model's lists of atoms, bonds and residues keep little room beyond what
// they hold, read from the lines or from the whole file: they stay as long
// as the model, and a file of many models holds many.
TEST(CPDBLines, AModelsListsKeepLittleUnusedRoom)
{
    struct CCase
    {
        const char* name;
        int atoms; // two a hetero residue, bonded to each other
    };
    const CCase cases[] = {{"just past a doubling", 1030}, {"a large model", 5000}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = "HET    LIG  A   1       2\nMODEL 1\n";
        for (int i = 0; i < c.atoms; ++i)
            file += AtomLine("HETATM", i + 1, " C  ", "LIG", i / 2 + 1, 1.4 * i);
        file += "ENDMDL\nMODEL 2\nENDMDL\n";
        CTextStream in(file);
        CPDBLines lines;
        ASSERT_TRUE(lines.Read(in.Stream()));
        CPDBDictionary dictionary;
        CMsgStack messages;
        CFragment fromLines;
        ReadPDB(dictionary, lines, 1, fromLines, messages);
        CTextStream whole(file);
        CFragment fromFile;
        ReadPDB(dictionary, whole.Stream(), 1, fromFile, messages);
        for (const CFragment* pFragment : {&fromLines, &fromFile}) {
            const CFragment& fragment = *pFragment;
            ASSERT_EQ(fragment.m_atoms.size(), static_cast<std::size_t>(c.atoms));
            ASSERT_EQ(fragment.m_links.size(), static_cast<std::size_t>(c.atoms / 2));
            ASSERT_EQ(fragment.m_metas.size(), static_cast<std::size_t>(c.atoms / 2));
            EXPECT_LE(fragment.m_atoms.capacity(), fragment.m_atoms.size() * 9 / 8);
            EXPECT_LE(fragment.m_links.capacity(), fragment.m_links.size() * 9 / 8);
            EXPECT_LE(fragment.m_metas.capacity(), fragment.m_metas.size() * 9 / 8);
        }
    }
}

// A stream that holds more than its size says (a pipe says 0) still gives
// its whole text, read into room that grows as it comes.
TEST(CPDBLines, AStreamHoldingMoreThanItsSizeSaysReadsWhole)
{
    std::string file;
    for (int model = 1; model <= 40; ++model)
        file += WaterModel(("MODEL " + std::to_string(model) + "\n").c_str(), 0.1 * model);
    const CTempDir dir;
    const std::string path = dir / "models.pipe";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::thread writer([&path, &file] { std::ofstream(path, std::ios::binary) << file; });
    CStream pipe;
    const bool opened = pipe.OpenFile(path, "r");
    CPDBLines lines;
    const bool read = opened && lines.Read(pipe);
    if (!opened) // the writer waits for a reader
        std::ifstream{path};
    writer.join();
    ASSERT_TRUE(read);
    EXPECT_EQ(lines.ByteCount(), file.size());
    for (int model : {1, 17, 40})
        EXPECT_EQ(ReadFromLines(lines, model), ReadWhole(file, model)) << model;
}

// Each line keeps its whole text, whatever its length up to the cut and
// wherever it lies in the file.
TEST(CPDBLines, LinesOfEveryLengthKeepTheirWholeText)
{
    std::string atom = AtomLine("ATOM  ", 1, " CA ", "ALA", 1, 1.0);
    atom.pop_back(); // its line end
    std::vector<std::string> expected;
    std::string text;
    for (const std::size_t length : {std::size_t{80}, std::size_t{255}, std::size_t{256},
                                     std::size_t{300}, std::size_t{65537}, kPDBLineBytes - 1}) {
        std::string line = atom;
        for (std::size_t i = line.size(); i < length; ++i)
            line += static_cast<char>('a' + i % 26);
        text += line + "\n";
        expected.push_back(line.substr(0, kPDBLineBytes - 1));
    }
    CTextStream stream(text);
    CPDBLines lines;
    ASSERT_TRUE(lines.Read(stream.Stream()));
    std::vector<std::string> seen;
    lines.ForEachLineOf(1, [&](const CPDBLines::CLine& line) {
        if (line.text.rfind("ATOM", 0) == 0)
            seen.emplace_back(line.text);
    });
    EXPECT_EQ(seen, expected);
}
