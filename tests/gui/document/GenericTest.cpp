/*
 * Drives the import bridge with a test plug-in whose behaviour is scripted by the files it is
 * given: lines starting with @ set titles, end records or provoke failures. Molecule text in those
 * scripts comes from the program's own input writer, so atom counts can be checked after import. A
 * probe opens the same library beside the bridge and reads its counters, which show whether the
 * plug-in was called and whether its files were closed again.
 */
#include "gui/document/Generic.h"

#include "ImportTestSupport.h"
#include "gui/document/QuorDoc.h"

#include <dlfcn.h>

namespace {

// The test plug-in's own count of calls and open files, read from the loaded
// library (the same copy the bridge uses).
class CPluginProbe
{
public:
    // Opening a library that is already loaded gives the same copy and adds a reference, so the
    // counters read here are the ones the bridge changes. The matching dlclose drops only the
    // probe's reference.
    explicit CPluginProbe(const std::string& file)
        : m_handle(
              dlopen((std::string(QUORVAT_PLUGIN_BUNDLE) + "/Contents/Frameworks/" + file).c_str(),
                     RTLD_NOW))
    {}
    ~CPluginProbe()
    {
        if (m_handle != nullptr)
            dlclose(m_handle);
    }
    // A copy would close the same handle a second time.
    CPluginProbe(const CPluginProbe&) = delete;
    CPluginProbe& operator=(const CPluginProbe&) = delete;

    int Calls() const { return Call("ZodCallCount"); }
    int OpenFiles() const { return Call("ZodOpenCount"); }

private:
    int Call(const char* name) const
    {
        using Counter = int (*)();
        auto counter =
            m_handle != nullptr ? reinterpret_cast<Counter>(dlsym(m_handle, name)) : nullptr;
        // A missing library or symbol gives -1, so it cannot be mistaken for a count of zero.
        return counter != nullptr ? counter() : -1;
    }

    void* m_handle = nullptr;
};

class CGenericTest : public CImportTestBase
{
protected:
    // The calculation-input text of a molecule made from SMILES.
    static std::string InputText(const std::string& smiles)
    {
        auto pMolecule = MoleculeFromSmiles(smiles, "x");
        CStream stream;
        EXPECT_TRUE(stream.OpenMemory());
        EXPECT_TRUE(pMolecule->WriteInput(stream));
        // The text is copied by length while the stream still exists, because its memory belongs
        // to the stream.
        return std::string(reinterpret_cast<const char*>(stream.GetData()),
                           static_cast<size_t>(stream.GetSize()));
    }

    std::string Script(const std::string& name, const std::string& text)
    {
        WriteFileText(Path(name), text);
        return Path(name);
    }

    CPluginProbe m_probe{"libZODaz.so"};
};

TEST_F(CGenericTest, PluginFoundInTheSupportDirectoryClaimsItsFilesFirst)
{
    ASSERT_TRUE(g_importPlugin.IsLoaded());
    std::vector<std::unique_ptr<CMolecule>> molecules;
    molecules.push_back(MoleculeFromSmiles("CCO", ""));
    WriteMolecules(Path("zod_one.sdf"), molecules, WriteSDRecord);
    WriteMolecules(Path("plain.sdf"), molecules, WriteSDRecord);
    // The count runs on for as long as the library stays loaded, so the test compares against a
    // starting value.
    const int before = m_probe.Calls();
    // Both files hold the same molecule and differ only in name, so the plug-in's claim alone
    // explains the different types. The two extra calls show that it was asked about the plain
    // file as well.
    EXPECT_EQ(CQuorDoc::GetImportType(Path("zod_one.sdf")), 10);
    EXPECT_EQ(CQuorDoc::GetImportType(Path("plain.sdf")), 14);
    EXPECT_EQ(m_probe.Calls(), before + 2);
}

TEST_F(CGenericTest, MoleculesAreNamedByTitleOrNumberAndReadFromTheirText)
{
    const std::string ethanol = InputText("CCO");
    const std::string water = InputText("O");
    // Four records cover the naming cases: a title, an untouched name buffer, an empty title and a
    // repeated title. The two without a name are numbered M0000 and M0001, and the repeat becomes
    // ethanol[1].
    const std::string path =
        Script("zod_mixed.txt", "@title ethanol\n" + ethanol + "@end\n@keepname\n" + water +
                                    "@end\n@title\n" + water + "@end\n@title ethanol\n" + water +
                                    "@end\n");
    CQuorDoc document;
    ASSERT_TRUE(document.Open(path));
    // The second leaves the name buffer alone: it must not inherit a name.
    EXPECT_EQ(MoleculeNames(document),
              (std::vector<std::string>{"ethanol", "M0000", "M0001", "ethanol[1]"}));
    // Ethanol has two carbons, one oxygen and six hydrogens, so 9 atoms also show that the
    // hydrogens came through.
    EXPECT_EQ(document.GetMolecule(0)->NumberOfAtoms(), 9);
    EXPECT_EQ(document.GetMolecule(1)->NumberOfAtoms(), 3);
    EXPECT_EQ(document.FocusIndex(), 0);
    EXPECT_TRUE(document.m_changed);
    EXPECT_EQ(m_probe.OpenFiles(), 0);
}

TEST_F(CGenericTest, TextLongerThanTheBufferGrowsIt)
{
    std::string xyz = "1200\nchain\n";
    for (int i = 0; i < 1200; ++i)
        xyz += "H " + std::to_string(3.0 * i) + " 0 0\n";
    CMolecule chain("chain", "chain");
    ReadXyz(chain, xyz);
    CStream input;
    ASSERT_TRUE(input.OpenMemory());
    ASSERT_TRUE(chain.WriteInput(input));
    // Guards the test itself: a shorter text might fit without any growth, and the import would
    // then prove nothing.
    ASSERT_GT(input.GetSize(), 40960);
    const std::string path =
        Script("zod_long.txt", "@title chain\n" +
                                   std::string(reinterpret_cast<const char*>(input.GetData()),
                                               static_cast<size_t>(input.GetSize())) +
                                   "@end\n");
    CQuorDoc document;
    ASSERT_TRUE(document.ImportGeneric(path));
    ASSERT_EQ(document.MoleculeCount(), 1);
    EXPECT_EQ(document.GetMolecule(0)->NumberOfAtoms(), 1200);
}

TEST_F(CGenericTest, PluginFailuresAreShownAndTheFileIsStillClosed)
{
    const std::string water = InputText("O");
    struct Case
    {
        std::string script;
        std::string message;
        size_t molecules;
    };
    const std::string overcount = Path("zod_over.txt");
    // In the first case the water before the error is kept and the one after it is not read, hence
    // one molecule. In the second the plug-in reports one byte more than the buffer holds, and
    // nothing is imported.
    const Case cases[] = {
        {"@title water\n" + water + "@end\n@error Record 2 is damaged.\n@end\n" + water + "@end\n",
         "Record 2 is damaged.\n", 1},
        {"@overcount\n" + water + "@end\n",
         "Generic file reader returned 4097 bytes for a buffer of 4096: " + overcount + "\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Both scripts go to the same path, since the second expected message contains it.
        const std::string path = Script("zod_over.txt", c.script);
        m_answers.Queue("OK");
        CQuorDoc document;
        // The import still returns true after a failure in reading; the failure shows in the
        // message and the molecule count.
        EXPECT_TRUE(document.ImportGeneric(path));
        ASSERT_FALSE(m_answers.Asked().empty());
        EXPECT_EQ(m_answers.Asked().back().m_text, c.message);
        EXPECT_EQ(static_cast<size_t>(document.MoleculeCount()), c.molecules);
        EXPECT_EQ(m_probe.OpenFiles(), 0);
    }
}

TEST_F(CGenericTest, UnterminatedTitleIsCutAtTheBuffersEnd)
{
    const std::string path = Script("zod_fill.txt", "@fillname\n" + InputText("O") + "@end\n");
    CQuorDoc document;
    ASSERT_TRUE(document.ImportGeneric(path));
    ASSERT_EQ(document.MoleculeCount(), 1);
    // The plug-in fills the name buffer without a terminator, and the name must end after 1024
    // characters.
    EXPECT_EQ(document.GetMolecule(0)->GetPath(), std::string(1024, 'N'));
}

TEST_F(CGenericTest, UnopenableAndEmptyFiles)
{
    const std::string refused = Script("zod_refused.txt", "@failopen\n");
    m_answers.Queue("OK");
    CQuorDoc document;
    EXPECT_FALSE(document.Open(refused));
    EXPECT_EQ(m_answers.Asked().back().m_text, "Generic open failed: " + refused + "\n");

    CQuorDoc empty;
    // An empty file is no failure: the import succeeds with no molecules, unlike the refused file
    // above.
    EXPECT_TRUE(empty.ImportGeneric(Script("zod_empty.txt", "")));
    EXPECT_EQ(empty.MoleculeCount(), 0);
    EXPECT_EQ(m_probe.OpenFiles(), 0);
}

TEST_F(CGenericTest, LibraryLackingAnEntryPointIsNeverCalled)
{
    CGeneric partial("ZODazPartial.dll");
    CPluginProbe probe("libZODazPartial.so");
    // Zero rather than -1 proves that the library and its counter are there, so the unchanged zero
    // at the end means the bridge made no counted call.
    ASSERT_EQ(probe.Calls(), 0);
    EXPECT_FALSE(partial.IsLoaded());
    const std::string path = Script("zod_water.txt", "@title water\n" + InputText("O") + "@end\n");
    // Each call on a bridge that is not loaded must return 0 by itself, even with a path and
    // buffers that are valid.
    EXPECT_EQ(partial.Type(path), 0);
    EXPECT_EQ(partial.Open(path), 0);
    char data[16] = {};
    char name[16] = {};
    EXPECT_EQ(partial.Read(1, data, 16, name, 16), 0);
    partial.Close(1);
    EXPECT_EQ(probe.Calls(), 0);

    CGeneric absent("ZODazMissing.dll");
    EXPECT_FALSE(absent.IsLoaded());
    EXPECT_EQ(absent.Type(path), 0);
}

} // namespace
