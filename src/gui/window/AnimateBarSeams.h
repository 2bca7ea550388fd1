#pragma once

// The document, sheet and main-window operations the mode bar hands its
// actions to.  Each is one call; they are gathered here so that the bar's
// pages read the same whichever file carries the operation.
#include <cstdint>
#include <string>

class CMainWindow;
class CQuorDoc;
class CStatusMessage;

// The record's mode becomes the focus molecule's tool mode (0 without one),
// the focus molecule's prompt fills the rest, and a read-only document marks
// the record read-only and disabled.
void BarFillStatus(CQuorDoc& document, CStatusMessage& status);
// The focus molecule applies the record's value to its picks; messages shown,
// the main window and the views refreshed.
void BarApplyValue(CQuorDoc& document, const CStatusMessage& status);
// Makes or removes the constraint of that class on the focus molecule's picks.
void BarToggleConstraint(CQuorDoc& document, double value, uint64_t classWord);
// The display style of the surface or slice of that name.
void BarSetSurfaceStyle(CQuorDoc& document, const std::string& name, int style);
// Aligns the document's molecules to the focus molecule.
void BarAlignMolecules(CQuorDoc& document);
// Appends the spreadsheet column name := formula, resets the spreadsheet
// models, gives the new column the width 120 in every view and refreshes them.
void BarPostColumn(CQuorDoc& document, const std::string& name, const std::string& formula);
// The generated lists of the Fold, Tautomer and Pharma pages.
void BarGenerateConformerList(CMainWindow& window);
void BarGenerateTautomerList(CMainWindow& window);
void BarExtractLigandPharmacophores(CMainWindow& window);
// "Generate a List?" with OK and Cancel; true for OK.
bool BarConfirmGenerateList();
