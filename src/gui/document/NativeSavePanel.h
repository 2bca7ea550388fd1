#pragma once

// The one dialog that chooses where a document is saved, exported, saved
// before a submission, or where loose calculation files are copied to.  In
// the save-as mode it offers the target format (and so the extension), the
// kind of charges written into MOL2 files and the JPEG quality.  It confirms
// the replacement of an existing item itself and then saves.
#include <string>

class CQuorDoc;
class CPendingReplacement;

constexpr int kSavePanelSaveAs = 0;  // save as or export
constexpr int kSavePanelSubmit = 1;  // save before a submission
constexpr int kSavePanelConvert = 2; // copy loose calculation files
constexpr int kUserCanceledErr = -128;

// The last chosen format item of the save-as dialog; -1 until one was chosen.
extern int g_exportFormat;

// The format items' extensions; " " for the separators 2, 10 and 21 and for
// anything outside 1..23.  Item 20 is ".jxyz" when alternative is set.
const char* ExportExtension(int item, bool alternative = false);

// The path a save-as writes when format item `item` is chosen: as typed when
// its name ends in an extension some save writes by, else with the item's
// extension added ("water" with MDL Molfile chosen is "water.mol").
std::string WithChosenExtension(const std::string& path, int item, bool alternative = false);

// Runs the dialog until a target is confirmed or the user cancels, then saves
// (modes 0 and 1) or converts the loose files at sourcePath into a new
// document of the session (mode 2).  1 when the save went through, -128 when
// cancelled, 0 or 4 when the save or conversion failed, otherwise a system
// error number.  The Alt key held as it opens offers the XYZ list (".jxyz").
int RunNativeSavePanel(CQuorDoc* pDocument, int mode, const std::string& sourcePath);
int RunNativeSavePanel(CQuorDoc* pDocument, int mode, const std::string& sourcePath,
                       bool optionKey);

// Decides whether the target may be written: 0 go on, -128 show the dialog
// again (the user has been told why, or declined), otherwise an error number.
// An item the user agreed to replace is moved aside into replacement.  A
// stored document saved under a new document name is copied to the target.
int CheckForReplacing(const std::string& folder, const std::string& name,
                      const std::string& targetPath, CQuorDoc& document,
                      CPendingReplacement& replacement);
