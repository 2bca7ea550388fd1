#include "gui/document/ExportRows.h"

#include "core/molecule/Molecule.h"
#include "core/storage/Preferences.h"
#include "core/storage/StringHelpers.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorDocImageExport.h"

namespace {

constexpr int32_t kMsgInformation = 32;

void Show(int32_t type, const std::string& text)
{
    CMsgBox box;
    box.ShowMessage(type, text, __FILE__, __LINE__);
}

// A writer of the focus molecule or of every molecule, and the text that
// names what it wrote.
int FinishRow(CQuorDoc& document, bool written, const std::string& what)
{
    if (written)
        Show(kMsgInformation, what);
    else
        Show(kMsgFailure, "Attempt to export " + document.m_name + " failed.");
    return 1;
}

using ListWriter = int (CQuorDoc::*)(const std::string&, CMsgStack&);

ListWriter ListWriterFor(const std::string& extension)
{
    struct CRow
    {
        const char* extension;
        ListWriter write;
    };
    static const CRow kRows[] = {
        {".sdf", &CQuorDoc::ExportSD},     {".mol2", &CQuorDoc::ExportMOL2},
        {".skc", &CQuorDoc::ExportSketch}, {".tgf", &CQuorDoc::ExportTGF},
        {".smi", &CQuorDoc::ExportSmiles}, {".smiles", &CQuorDoc::ExportSmiles}};
    for (const CRow& row : kRows)
        if (EqualsNoCase(extension, row.extension))
            return row.write;
    return nullptr;
}

} // namespace

int ExportByExtension(CQuorDoc& document, const std::string& extension, const std::string& stem,
                      const std::string& path)
{
    // The screen images are the 3-D view's picture, not a molecule's.
    if (IsScreenImageExtension(extension))
        return ExportScreenImage(document, stem, extension);
    const std::string focusName = document.m_name + ":" + document.GetFocus()->GetPath();
    if (EqualsNoCase(extension, ".qvinput"))
        return FinishRow(document, document.ExportInput(stem),
                         focusName + " exported to " + stem + ".qvinput");
    if (EqualsNoCase(extension, ".xyz"))
        return FinishRow(document, document.ExportXYZ(stem),
                         focusName + " exported to " + stem + ".xyz");
    // The save panel offers ".mol" as the MDL molfile only.
    if (EqualsNoCase(extension, ".mol"))
        return FinishRow(document, document.ExportMolfile(path),
                         focusName + " exported to " + path);
    if (EqualsNoCase(extension, ".db") && GetPreferences().m_testMode != 0)
        return FinishRow(document, document.ExportReactionDB(stem),
                         document.m_name + " exported to " + stem + ".db");
    if (EqualsNoCase(extension, ".qventry"))
        return FinishRow(document, document.ExportEntry(stem),
                         document.m_name + " exported to " + stem + ".qventry");
    // The list writers keep an extension of their kind that the path has
    // (".smi" for SMILES), so they are given the whole path.
    if (const ListWriter write = ListWriterFor(extension)) {
        CMsgBox box;
        (void)(document.*write)(path, box);
        box.Display();
        return 1;
    }
    if (document.ExportFocus(path) != 1) {
        Show(kMsgFailure, "Unable to export molecule.");
        return 0;
    }
    Show(kMsgInformation, focusName + " exported to " + path);
    return 1;
}
