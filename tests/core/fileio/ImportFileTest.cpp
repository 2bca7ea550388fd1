/*
 * Checks how a file type is found, from the content by DetectFileType and from the name by
 * FileTypeFromExtension. One table of contents and expected codes drives both content tests, first
 * over streams in memory and then over a file on disk. Both functions answer 28 when nothing
 * matches.
 */
#include "core/fileio/ImportFile.h"

#include "core/storage/Stream.h"

#include "FileContents.h"
#include "TempDir.h"
#include "TextStream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Must stay above kDetectCases, which copies from it: both are initialised in the order of their
// definitions.
const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

struct CDetectCase
{
    const char* name;
    std::string content;
    FileTypeCode type;
};

// Near misses stand beside the matches to pin the limits. In a MacroModel atom line type 64 and
// order 4 still count, while types 0 and 65 and order 5 give 28. When several lines could match,
// the earliest wins.
const CDetectCase kDetectCases[] = {
    {"SYBYL MOL", "   2 MOL  water\n", 3},
    {"SYBYL MOL in lower case", "   2 mol  water\n", 3},
    {"exchange file", "Qani\x01\x02", 25},
    {"CDX", "VjCD0100\x04\x03\x02\x01", 23},
    {"CDX in other case", "vjcd0100", 23},
    {"PNG", kPngSignature + std::string("\0\0\0\rIHDR", 8), 24},
    {"PNG signature cut short", kPngSignature.substr(0, 7), 28},
    {"JCAMP-DX", "##TITLE= spectrum\n##JCAMP-DX=4.24\n", 19},
    {"JCAMP-DX in lower case", "##title= spectrum\n", 19},
    {"MOL2 on a later line", "# comment\n\n@<TRIPOS>MOLECULE\nx\n", 4},
    {"calculation input", "title\n0 1\n6 0.0 0.0 0.0\nENDCART\n", 1},
    {"PDB atom", "HEADER    x\nATOM      1  N   ALA A   1\n", 6},
    {"PDB hetero atom", "HETATM    1  O   HOH     1\n", 6},
    {"ATOM needs two blanks", "ATOM 1\n", 28},
    {"molfile", "name\n  prog\n\n  0  0  0  0  0  0            999 V2000\nM  END\n", 14},
    {"first matching line wins", "x\nM  END\nHETATM    1  O   HOH     1\n", 14},
    {"MacroModel", "     3 water\n  16     2 1     3 1     0 0\n", 5},
    {"MacroModel type 64, order 4", "1\n  64     0 4\n", 5},
    {"MacroModel type 0", "1\n   0     2 1\n", 28},
    {"MacroModel type 65", "1\n  65     2 1\n", 28},
    {"MacroModel order 5", "1\n  16     2 5\n", 28},
    {"MacroModel line cut short", "1\n  16     2\n", 28},
    {"one line only", "  16     2 1\n", 28},
    {"empty file", "", 28},
    {"plain text", "hello\nworld\n", 28},
};

} // namespace

TEST(DetectFileType, NamesTheTypeByContentAndRewinds)
{
    for (const CDetectCase& c : kDetectCases) {
        SCOPED_TRACE(c.name);
        CTextStream in(c.content);
        ASSERT_TRUE(in.IsOpen());
        EXPECT_EQ(DetectFileType(in.Stream()), c.type);
        EXPECT_EQ(in.Stream().GetOffset(), 0);
    }
}

TEST(DetectFileType, FileStreamIsBackAtItsStart)
{
    CTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    for (const CDetectCase& c : kDetectCases) {
        SCOPED_TRACE(c.name);
        WriteFileText(dir / "detect.dat", c.content);
        CStream in;
        ASSERT_TRUE(in.OpenFile(dir / "detect.dat", "r"));
        std::string skipped;
        (void)in.ReadLine(skipped); // start away from the beginning
        // Detection has to look from the start and return there, wherever the stream stood. With
        // one-line content the skipped line has already brought the stream to its end.
        EXPECT_EQ(DetectFileType(in), c.type);
        char first = 0;
        EXPECT_EQ(in.Read(&first, 1), c.content.empty() ? 0u : 1u);
        if (!c.content.empty()) {
            EXPECT_EQ(first, c.content[0]);
        }
    }
}

TEST(FileTypeFromExtension, NamesTheTypeByExtensionInAnyCase)
{
    struct Case
    {
        const char* path;
        FileTypeCode type;
    };
    // Only the part after the last dot of the file name counts: "dir.mol/a.mol2" is 4 and
    // "a.mol.bak" is 28. A bare "mol" has no dot and so no extension.
    const Case cases[] = {
        {"/tmp/a.qvinput", 1}, {"a.MOL", 3},      {"dir.mol/a.mol2", 4},
        {"a.Mo2", 4},          {"a.mac", 5},      {"a.pdb", 6},
        {"a.CSD", 7},          {"notes.txt", 20}, {"a.qvarchive", 21},
        {"a.QvPropArc", 22},   {"a.sdf", 28},     {"a.mol.bak", 28},
        {"mol", 28},           {"", 28},          {"a.xyz", 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileTypeFromExtension(c.path), c.type);
    }
}
