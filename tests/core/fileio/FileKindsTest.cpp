/*
 * Holds a second, hand-written copy of the file kind table and compares the program's table with
 * it row by row. It then checks the functions built on that table: the order in which kinds are
 * tried, the lookup by extension and the detection by content. For detection and import it builds
 * a small text from each kind's own patterns, so a new pattern is tested without further code. A
 * change to the program's table therefore needs the same change in kPins, and in the order lists
 * if a rank moves.
 */
#include "core/fileio/FileKinds.h"

#include "core/fileio/ImportFile.h"
#include "core/molecule/Molecule.h"
#include "core/storage/MsgStack.h"

#include "TextStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Content = FileContentTest;
using Route = FileImportRoute;

// Every kind as the program knows it: what the export, the document's open dialog and the
// content tests name it by, and who reads it.
struct CPin
{
    // Codes run from 1 without gaps, and the first test relies on it when it uses code - 1 as the
    // index into the program's table.
    FileTypeCode code;
    std::vector<std::string> exportExtensions;
    std::vector<std::string> openExtensions;
    Content test;
    std::vector<std::string> patterns;
    Route route;
};

// Has to stand before kPins, whose row 24 copies it while the table is initialised. Objects of one
// source file are initialised from top to bottom, so in the other order the copy would read a
// string not yet constructed.
const std::string kPng("\x89PNG\r\n\x1a\n", 8);

const CPin kPins[] = {
    {1, {".QVINPUT"}, {}, Content::LineStart, {"ENDCART"}, Route::Core},
    {2, {}, {}, Content::None, {}, Route::None},
    {3, {".MOL"}, {}, Content::Signature, {" MOL "}, Route::Core},
    {4, {".MO2", ".MOL2"}, {}, Content::LineStart, {"@<TRIPOS>"}, Route::Core},
    {5, {".MAC"}, {}, Content::SecondLine, {}, Route::Core},
    {6, {".PDB"}, {}, Content::LineStart, {"ATOM  ", "HETATM"}, Route::Core},
    {7, {".CSD"}, {}, Content::None, {}, Route::ExportOnly},
    {8, {}, {}, Content::ByDocument, {}, Route::Document},
    {9, {}, {".db"}, Content::None, {}, Route::Document},
    {10, {}, {}, Content::ByDocument, {}, Route::Document},
    {11, {}, {}, Content::ByDocument, {}, Route::Document},
    {12, {}, {}, Content::ByDocument, {}, Route::Document},
    {13, {}, {".qventry"}, Content::None, {}, Route::Document},
    {14, {}, {".sdf"}, Content::LineStart, {"M  END"}, Route::Core},
    {15, {}, {".skc"}, Content::None, {}, Route::Document},
    {16, {}, {".tgf"}, Content::None, {}, Route::Document},
    {17, {}, {".smi", ".smiles"}, Content::None, {}, Route::Document},
    {18, {}, {".xyz"}, Content::None, {}, Route::Document},
    {19, {}, {}, Content::LineStart, {"##TITLE"}, Route::Core},
    {20, {".TXT"}, {}, Content::None, {}, Route::ExportOnly},
    {21, {".QVARCHIVE"}, {}, Content::None, {}, Route::ExportOnly},
    {22, {".QVPROPARC"}, {}, Content::None, {}, Route::ExportOnly},
    {23, {}, {".cdx"}, Content::Signature, {"VjCD0100"}, Route::Core},
    {24, {}, {}, Content::Signature, {kPng}, Route::Embedded},
    {25, {}, {}, Content::Signature, {"Qani"}, Route::Document},
    {26, {}, {".qlst"}, Content::ByDocument, {}, Route::Document},
    {27, {}, {".qmol"}, Content::ByDocument, {}, Route::Document},
    {28, {}, {}, Content::None, {}, Route::None},
};

// The table keeps two slots per field and leaves unused ones empty. Dropping those makes it
// comparable with the pins: a kind with one extension gives a list of one, a kind without gives an
// empty list.
std::vector<std::string> Texts(const std::array<std::string_view, 2>& fields)
{
    std::vector<std::string> texts;
    for (std::string_view field : fields) {
        if (!field.empty())
            texts.emplace_back(field);
    }
    return texts;
}

std::vector<FileTypeCode> Codes(const std::vector<const CFileKind*>& rows)
{
    std::vector<FileTypeCode> codes;
    for (const CFileKind* pRow : rows)
        codes.push_back(pRow->code);
    return codes;
}

// A file holding the kind's content pattern as its content test looks for it.
std::string Sample(const CFileKind& kind, std::string_view pattern)
{
    // A signature is placed at its offset behind spaces. A line pattern goes on the second line,
    // so a test that looked only at the start of the file would fail. The second-line kind has no
    // pattern, so its text is fixed and the argument is ignored.
    switch (kind.content.test) {
    case Content::Signature:
        return std::string(kind.content.offset, ' ') + std::string(pattern) + "\n";
    case Content::LineStart:
        return "a first line\n" + std::string(pattern) + " and the rest\n";
    case Content::SecondLine:
        return "     1 atom\n  16     0 0\n";
    default:
        return {};
    }
}

std::vector<std::string> Samples(const CFileKind& kind)
{
    std::vector<std::string> samples;
    // This kind lists no patterns, so the loop below would give it no sample. Kinds without a
    // content test return an empty list, and the tests that loop over samples pass them by.
    if (kind.content.test == Content::SecondLine)
        samples.push_back(Sample(kind, {}));
    for (const std::string& pattern : Texts(kind.content.patterns))
        samples.push_back(Sample(kind, pattern));
    return samples;
}

} // namespace

TEST(FileKinds, EveryKindIsPinnedToItsCodeInCodeOrder)
{
    // Stops the test on a difference in size, because the loop indexes the program's table by the
    // pinned codes.
    ASSERT_EQ(std::size(kPins), FileKinds().size());
    for (const CPin& pin : kPins) {
        SCOPED_TRACE(pin.code);
        const CFileKind& kind = FileKinds()[static_cast<std::size_t>(pin.code - 1)];
        EXPECT_EQ(kind.code, pin.code);
        // Compares addresses: the lookup must return the row of the table itself and not an equal
        // copy.
        EXPECT_EQ(&FileKindOf(pin.code), &kind);
        EXPECT_EQ(Texts(kind.exportExtensions), pin.exportExtensions);
        EXPECT_EQ(Texts(kind.openExtensions), pin.openExtensions);
        // A kind has a positive open rank exactly when it has an extension for the open dialog.
        EXPECT_EQ(kind.openRank > 0, !pin.openExtensions.empty());
        EXPECT_EQ(kind.content.test, pin.test);
        EXPECT_EQ(Texts(kind.content.patterns), pin.patterns);
        EXPECT_EQ(kind.route, pin.route);
        EXPECT_EQ(kind.name.empty(), pin.code == 2);
    }
    // 0 and 29 are the nearest codes outside the valid range of 1 to 28, and the other two lie
    // further out.
    for (const FileTypeCode outside : {-1, 0, 29, 1000})
        EXPECT_EQ(FileKindOf(outside).code, kFileTypeUnknown) << outside;
}

TEST(FileKinds, TestsAndExtensionsAreTriedInTheirOrder)
{
    // The lists are compared element by element, so the order matters and not just the members.
    // Among the signatures 25 comes before 23, which shows that the order is not that of the
    // codes.
    EXPECT_EQ(Codes(FileKindsByContent(Content::Signature)),
              (std::vector<FileTypeCode>{3, 25, 23, 24}));
    EXPECT_EQ(Codes(FileKindsByContent(Content::LineStart)),
              (std::vector<FileTypeCode>{19, 4, 1, 6, 14}));
    EXPECT_EQ(Codes(FileKindsByContent(Content::SecondLine)), (std::vector<FileTypeCode>{5}));
    // These ten are the kinds pinned with open extensions, sorted by rank.
    EXPECT_EQ(Codes(FileKindsByOpenRank()),
              (std::vector<FileTypeCode>{23, 18, 17, 14, 15, 16, 9, 13, 26, 27}));
}

TEST(FileKinds, TheCoreNamesEveryExtensionAndContentByTheTable)
{
    for (const CFileKind& kind : FileKinds()) {
        SCOPED_TRACE(kind.code);
        for (const std::string& extension : Texts(kind.exportExtensions)) {
            EXPECT_EQ(FileTypeFromExtension("/some/dir/name" + extension), kind.code);
            // Case must not matter, so .MOL and .mol give the same kind. Only the end of the name
            // counts: name.MOL.bak is unknown.
            std::string lower = extension;
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_EQ(FileTypeFromExtension("name" + lower), kind.code);
            EXPECT_EQ(FileTypeFromExtension("name" + extension + ".bak"), kFileTypeUnknown);
        }
        for (const std::string& sample : Samples(kind)) {
            CTextStream in(sample);
            ASSERT_TRUE(in.IsOpen());
            EXPECT_EQ(DetectFileType(in.Stream()), kind.code) << sample;
        }
    }
}

// A kind the content tests name is read by the core exactly when the table routes it there;
// the others are refused as of no known type, whatever the core's readers would make of them.
TEST(FileKinds, TheCoreImportReadsTheKindsRoutedToIt)
{
    // The import is judged by this message and not by its return value, because the samples are
    // fragments that a reader may reject for reasons of its own.
    const std::string refusal = "Unable to determine import file type.";
    for (const CFileKind& kind : FileKinds()) {
        for (const std::string& sample : Samples(kind)) {
            SCOPED_TRACE(std::to_string(kind.code) + ": " + sample);
            CTextStream in(sample);
            ASSERT_TRUE(in.IsOpen());
            CMolecule molecule("m", "m");
            CMsgStack messages;
            std::string name;
            (void)ImportMoleculeStream(molecule, in.Stream(), name, messages);
            bool refused = false;
            // Searches all messages, as a reader may have added others besides the refusal.
            for (std::size_t index = 0; index < messages.Count(); ++index)
                refused = refused || messages.Text(index) == refusal;
            // Kind 23 is routed to the core and must not be refused. Kinds 24 and 25 are
            // recognised by their signatures too, but are routed elsewhere and must be.
            EXPECT_EQ(refused, kind.route != Route::Core);
        }
    }
}
