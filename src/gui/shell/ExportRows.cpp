/*
 * Chooses a writer by file extension, runs it and tells the user the outcome. ExportByExtension
 * tests the extensions in turn and hands a pointer to the matching document method to ReportedRow
 * or ListRow, which differ in how messages are made. Extensions without a row go to ExportFocus
 * with the full path, where the writer's answer decides the result.
 */
#include "gui/shell/ExportRows.h"

#include "core/model/Molecule.h"
#include "core/storage/Preferences.h"
#include "gui/shell/MsgBox.h"
#include "gui/shell/QuorDoc.h"

#include <strings.h>

namespace {

constexpr int32_t kMsgInformation = 32;

// Case is ignored, so ".SDF" chooses the same row as ".sdf".
bool Is(const std::string& extension, const char* row)
{
    return strcasecmp(extension.c_str(), row) == 0;
}

void Show(int32_t type, const std::string& text)
{
    CMsgBox box;
    box.ShowMessage(type, text, __FILE__, __LINE__);
}

// The one-molecule rows report what they wrote whatever the writer answered.
int ReportedRow(CQuorDoc& document, const std::string& stem, const std::string& extension,
                bool namesFocus, bool (CQuorDoc::*writer)(const std::string&))
{
    (void)(document.*writer)(stem);
    // With namesFocus the text reads document:molecule, which needs a focus molecule; without it
    // the document name stands alone.
    const std::string who =
        namesFocus ? document.m_name + ":" + document.GetFocus()->GetPath() : document.m_name;
    Show(kMsgInformation, who + " exported to " + stem + extension);
    return 1;
}

// The list writers leave their own messages, which are shown.
int ListRow(CQuorDoc& document, const std::string& stem,
            int (CQuorDoc::*writer)(const std::string&, CMsgStack&))
{
    // The box doubles as the message stack the writer fills, so it must be the same object that is
    // displayed afterwards.
    CMsgBox box;
    (void)(document.*writer)(stem, box);
    box.Display();
    return 1;
}

// STAND-IN: screen images come with the image capture; until then the row
// tells the user that nothing was written.
int ImageRow()
{
    Show(kMsgFailure, "Unable to export molecule.");
    return 0;
}

} // namespace

int ExportByExtension(CQuorDoc& document, const std::string& extension, const std::string& stem,
                      const std::string& path)
{
    if (Is(extension, ".qvinput"))
        return ReportedRow(document, stem, ".qvinput", true, &CQuorDoc::ExportInput);
    if (Is(extension, ".xyz"))
        return ReportedRow(document, stem, ".xyz", true, &CQuorDoc::ExportXYZ);
    // Outside test mode ".db" fails this test and ends up at ExportFocus like an extension without
    // a row.
    if (Is(extension, ".db") && GetPreferences().m_testMode != 0)
        return ReportedRow(document, stem, ".db", false, &CQuorDoc::ExportReactionDB);
    if (Is(extension, ".qventry"))
        return ReportedRow(document, stem, ".qventry", false, &CQuorDoc::ExportEntry);
    if (Is(extension, ".sdf"))
        return ListRow(document, stem, &CQuorDoc::ExportSD);
    if (Is(extension, ".mol2"))
        return ListRow(document, stem, &CQuorDoc::ExportMOL2);
    if (Is(extension, ".skc"))
        return ListRow(document, stem, &CQuorDoc::ExportSketch);
    if (Is(extension, ".tgf"))
        return ListRow(document, stem, &CQuorDoc::ExportTGF);
    if (Is(extension, ".smi") || Is(extension, ".smiles"))
        return ListRow(document, stem, &CQuorDoc::ExportSmiles);
    if (Is(extension, ".bmp") || Is(extension, ".jpg") || Is(extension, ".png"))
        return ImageRow();
    // Only an answer of exactly 1 counts as success here; anything else shows the failure message
    // and returns 0.
    if (document.ExportFocus(path) != 1) {
        Show(kMsgFailure, "Unable to export molecule.");
        return 0;
    }
    Show(kMsgInformation,
         document.m_name + ":" + document.GetFocus()->GetPath() + " exported to " + path);
    return 1;
}
