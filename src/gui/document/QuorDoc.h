#pragma once

// One open document: its molecules in order with one in focus, its storage on
// disk, a few document-wide switches, and the operations with which commands
// change it and refresh the main window.  The session owns the documents.
// Parts with state of their own live in rooms the document owns: the names
// of its molecules (CMoleculeNames), the windows registered on it
// (CRegisteredViews) and the worker threads that hold it busy
// (CDocumentWorkers).
#include "core/model/HitTest.h"
#include "core/model/ToolModes.h"
#include "core/sheet/Charts.h"
#include "core/sheet/Sheet.h"
#include "core/storage/FileHandle.h"
#include "gui/document/DocumentWorkers.h"
#include "gui/document/MoleculeNames.h"
#include "gui/document/RegisteredViews.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CCalculations;
class CEntity;
class CGraphics;
class CMolecule;
class CMsgStack;
class CStatusMessage;
class CStream;

class CQuorDoc
{
public:
    CQuorDoc();
    virtual ~CQuorDoc();
    CQuorDoc(const CQuorDoc&) = delete;
    CQuorDoc& operator=(const CQuorDoc&) = delete;

    // Expires when the document is destroyed.  Whoever keeps the document's
    // address across an event loop checks it before each use: a new document
    // may be given the same address.
    std::weak_ptr<const void> LifeGuard() const { return m_pLifeGuard; }

    // ---- molecules and focus ----
    int MoleculeCount() const { return static_cast<int>(m_molecules.size()); }
    // Null when the index is out of range.
    CMolecule* GetMolecule(int index) const;
    CMolecule* GetFocus() const { return m_pFocus; }
    // -1 without a focus molecule.
    int FocusIndex() const;
    // Null is allowed; the old focus molecule goes back to View mode.
    void SetFocusMolecule(CMolecule* pMolecule, bool update);
    void SetFocusIndex(int index);
    void StepFocus(int delta);
    // One tick of the animation: the focus walks to the end, stays one step
    // on the end molecule and turns back.
    void AnimateStep();
    // Inserts a new molecule at the index (-1: at the end); the document keeps it.
    CMolecule* NewMolecule(int index, const std::string& name, bool makeFocus);
    // -1 stands for the focus molecule; with ask the user confirms first.
    void DeleteMolecule(int index, bool ask);
    [[nodiscard]] bool ImportMolecule(const std::string& path);
    [[nodiscard]] bool ImportDataDirectory(const std::string& path);
    void SortMolecules();
    CMolecule* FindMoleculeByEntry(const std::string& entryName) const;
    // Appends a molecule that was built elsewhere; the document keeps it.
    CMolecule* AppendMolecule(std::unique_ptr<CMolecule> pMolecule);
    // Puts the document's molecule at the index, the molecule there taking
    // its old place: a reorder, one place at a time.  Nothing for an index
    // out of range or a molecule of another document.
    void SetMoleculeAt(int index, CMolecule* pMolecule);
    // Reorders the molecules in one pass: order[i] is the present index of
    // the molecule that goes to index i.  Molecules move with everything they
    // hold (picks, undo copy), so the focus stays on its molecule.  False, and
    // nothing moved, unless order is a permutation of every present index.
    bool ReorderMolecules(const std::vector<int>& order);

    // ---- names (CMoleculeNames) ----
    const CMoleculeNames& Names() const { return m_names; }
    std::string UniqueMoleculeName(const std::string& name) const
    {
        return m_names.UniqueName(name);
    }
    // Callers that rename a molecule directly tell the document afterwards.
    void MoleculeNamesChanged() { m_names.NamesChanged(m_molecules); }
    [[nodiscard]] bool SetFocusName(const std::string& name);
    void RebuildEntryMap() { m_names.RebuildEntryMap(m_molecules); }
    void RenumberEntries() { m_names.RenumberEntries(m_molecules); }
    std::string NextEntryName(int* pCounter) { return m_names.NextEntryName(pCounter); }
    std::string NewEntryName(int* pCounter = nullptr)
    {
        return m_names.NewEntryName(m_molecules, pCounter);
    }

    // ---- state ----
    void SetModified(uint32_t bits) { m_modified |= bits; }
    uint64_t GetModified() const;
    bool IsLocked() const;
    bool AllowsMultiple() const { return true; }
    bool ReadDocumentRecord(CStream& stream);
    // The storage path: stem and extension.
    std::string StoredPath() const { return m_pathStem + m_extension; }

    // ---- refresh ----
    void UpdateViews(bool resetModels);
    void UpdateMainWindow();
    // The refresh after an edit that changed only how things look (colours,
    // display models): the R/S labels depend on the structure alone, so they
    // are not perceived again.
    void UpdateMainWindowDisplayOnly();
    void UpdateWindowTitle(bool force);
    void UpdateStereoLabels();
    std::string WindowTitle() const;

    // ---- storage ----
    // Opens or imports the file into this empty document; false on failure
    // (the user has been told, or cancelled).
    [[nodiscard]] bool Open(const std::string& path);
    // An open result (OpenResult.h), or 8 when the user cancelled.
    int OpenStorage(const std::string& path);
    int LoadMolecules(CFileHandle& list, std::vector<std::string> entryNames);
    void CloseStorage();

    // ---- saving, reload after jobs, list directories (QuorDocSave.cpp,
    // QuorDocReload.cpp, QuorDocLists.cpp) ----
    // 1 written, 0 failed (the document on disk is as it was), 4 read-only.
    int WriteStorage(const std::string& path, bool toDirectory);
    // The same; warned is set when a molecule's embedded files could not be
    // saved (the user has been told, the document stays changed).
    int WriteStorage(const std::string& path, bool toDirectory, bool& warned);
    // Nonzero when every molecule was written: the molecules' results or'ed.
    int SaveMolecules(CFileHandle& list, const std::vector<std::string>& entryNames);
    int SaveAs(bool submit);
    // False when the user cancelled closing.
    bool SaveChangesPrompt();
    std::string SuggestedName() const;
    // Copies the storage at the source to the target (a document extension)
    // before the document is saved there; false when nothing was copied.
    [[nodiscard]] bool CopyStorageTo(const std::string& sourcePath, const std::string& targetPath);
    bool WriteDocumentRecord(CStream& stream) const;
    bool MarkSubmitted();
    bool RefreshInUse();
    void UpdateDocument();
    bool Reload();
    int RefreshMolecules(CFileHandle& list, const std::vector<std::string>& entryNames);
    int WriteListDirectory(const std::string& path, CMsgStack& messages);
    void WriteGlobalSettings(CStream& stream);
    // A molecule list directory, or a list file naming its directory: its
    // molecule files and sheet.  0 when the path does not exist; 0 with a
    // message when it is neither.
    int ReadListDirectory(const std::string& path);
    void ReadGlobalSettings(CStream& stream);
    int ReadQmolFile(const std::string& path);
    int WriteJXYZ(const std::string& path, CMsgStack& messages);
    // ---- import of foreign files and other documents (QuorDocImport.cpp) ----
    // The kind of file at the path (ImportType, 1 to 28); 28 when unknown or
    // unreadable.
    static int GetImportType(const std::string& path);
    // Adds the file's molecules to this document; false (the user told) when
    // the kind is unknown.
    [[nodiscard]] bool AppendMolecules(const std::string& path);
    // Each reads the file into this document; false when it cannot be opened
    // (the user is told where the routine says so).
    [[nodiscard]] bool ImportTGF(const std::string& path);
    [[nodiscard]] bool ImportSketch(const std::string& path);
    [[nodiscard]] bool ImportSD(const std::string& path);
    [[nodiscard]] bool ImportMOL2(const std::string& path);
    [[nodiscard]] bool ImportReactionDB(const std::string& path);
    [[nodiscard]] bool ImportPDB(const std::string& path);
    [[nodiscard]] bool ImportXYZ(const std::string& path);
    [[nodiscard]] bool ImportSmiles(const std::string& path);
    [[nodiscard]] bool ImportGeneric(const std::string& path);
    [[nodiscard]] bool ImportDocumentMolecules(const std::string& path);
    [[nodiscard]] bool ImportEntry(const std::string& path);
    // Molecules written as card records, inserted from the index on (-1:
    // appended), each made the focus molecule; each keeps its stored name
    // unless the document has it.  Reading stops at the end of the data, at
    // an end record or at damage (a bad record header, a molecule that ends
    // early): the molecules read before stay, a damaged one does not.
    struct CPasteResult
    {
        int m_count = 0;        // molecules added
        bool m_damaged = false; // reading stopped at damage
    };
    CPasteResult PasteMolecules(CStream& stream, int index);
    [[nodiscard]] bool RenameMolecule(int index, const std::string& name);

    // ---- molecule-list exports (QuorDocExport.cpp) ----
    // The list writers append their extension to the base path unless it
    // ends with one of their kind already (".smi" or ".smiles"), may ask which
    // molecules to write and leave their messages in the list: 1 written, 0
    // not written, 8 cancelled.  A file is replaced only when the whole new
    // one could be written.
    int ExportSD(const std::string& basePath, CMsgStack& messages);
    int ExportMOL2(const std::string& basePath, CMsgStack& messages);
    int ExportSketch(const std::string& basePath, CMsgStack& messages);
    int ExportTGF(const std::string& basePath, CMsgStack& messages);
    int ExportSmiles(const std::string& basePath, CMsgStack& messages);
    // False without a focus molecule or when the file could not be written.
    [[nodiscard]] bool ExportInput(const std::string& basePath);
    [[nodiscard]] bool ExportXYZ(const std::string& basePath);
    // The focus molecule as an MDL molfile at the path, whole or not at all.
    [[nodiscard]] bool ExportMolfile(const std::string& path);
    [[nodiscard]] bool ExportReactionDB(const std::string& basePath);
    // The entry file and its index file; false when either was not written.
    [[nodiscard]] bool ExportEntry(const std::string& basePath);
    // The focus molecule by the path's extension; 1 written, 0 not (the user told).
    int ExportFocus(const std::string& path);

    // ---- drawing and view ----
    // Draws into the current GL context; true when the last molecule drawn
    // asked for more frames.
    bool Draw(bool quality, bool pick);
    void DrawPlots();
    // Weighted means of the molecules (weight: atoms and features); each
    // returns the total weight.
    int GetCentroid(double xyz[3]) const;
    int GetViewCentroid(double xyz[3]) const;
    int GetSelectedCentroid(double xyz[3]) const;
    double GetRadius() const;
    // The focus molecule's tool mode; 0 without one.
    ToolMode GetMode() const;
    void TranslateAll(double dx, double dy);

    // ---- picks and movement in the 3-D view ----
    // A click or double click of the view: the focus molecule's tool handles
    // it; answers its change bits (0 without a focus molecule).  With the
    // global model on, the other molecules pick the same labels.
    uint64_t Pick(const PickBuffer& buffer, int hitCount);
    uint64_t DoubleClickPick(const PickBuffer& buffer, int hitCount);
    // The molecule's picks become its entities of these labels, in order;
    // labels it lacks are skipped.
    void CopyPicksByLabel(CMolecule& molecule, const std::vector<std::string>& labels);
    // Matrices are 4 x 4, column by column.
    void RotateAbout(const double m[16], const double centre[3]);
    // Coupled: every molecule; else the focus molecule.
    void RotateMolecules(const double m[16]);
    void TranslateMolecules(double dx, double dy);
    void RotateSlice(const std::string& name, const double m[16]);
    void TranslateSlice(const std::string& name, double dx, double dy);
    // Grows the slice of that name about its centre; a NaN factor stops the program.
    void ScaleSlice(const std::string& name, double factor);
    // The zoom of the view; a NaN factor stops the program.
    void ScaleMolecules(double factor);
    void RotateFocus(const double m[16]);
    void TranslateFocus(double dx, double dy);
    void TwistSelectedBond(double degrees);
    void StretchSelectedBond(double distance);
    // The tool of the focus molecule; stops the animation.
    void SetMode(ToolMode mode);
    [[nodiscard]] bool RenameFocus(const std::string& name);
    // Labels lose surrounding blanks; a null entity renames the focus molecule.
    [[nodiscard]] bool RenameEntity(CEntity* pEntity, const std::string& label);
    [[nodiscard]] bool RenamePicked(const std::string& label);

    // ---- requests to the focus molecule; without one they do nothing ----
    // UnpickAll, ClearFocus and Undo refresh the main window.
    void UnpickAll();
    // UnpickAll, then the undo copy goes.
    void ClearPicksAndUndo();
    void ClearFocus();
    void Undo();
    bool CanUndo() const;
    // One frame of the focus molecule's vibration; true while it vibrates.
    bool AnimateVibrationStep();
    void TerminatePeptides(uint32_t lo, uint32_t hi);
    int FindLigands();
    int AssignBondOrders();
    // False for molecules of more than 100 atoms, whose tautomers cost too much.
    bool HasTautomers();
    // Status, texts, calculation settings, fragments, surfaces and point group
    // of the focus molecule (QuorDocRequests.cpp).
    // The record's mode becomes the focus tool (0 without one) and the focus
    // molecule fills its texts; a read-only document marks it read-only and
    // disabled.
    void GetStatus(CStatusMessage& status) const;
    // Needs a focus molecule; stops the program without one.
    void GetCalculations(CCalculations& out) const;
    // Deletes the focus molecule's fragments below the per-element counts;
    // answers how many went.
    int DeleteFragments(const std::array<int, 104>& counts);
    // "OUTPUT", "OUTPUT2", "ARCHIVE", "PROPERTYARCHIVE" or "JOBLOG" of the
    // focus molecule; null without one or for another name.
    const char* GetText(const std::string& name);
    // Requests the surface from every molecule under one new name about the
    // document's centre (global surfaces), else from the focus molecule;
    // answers the name (empty when the focus molecule alone would take it and
    // there is none).
    std::string AddSurface(const std::string& request);
    // The focus molecule's point group; false without a focus molecule.
    bool GetPointGroup(std::string& out) const;

    // ---- minimisation ----
    // Hands the focus molecule to the minimiser with the keyword text and
    // starts the worker thread; a missing library is shown, a refused
    // preparation (no atoms, a run active) does nothing.
    void Minimize(const std::string& keywords);
    // After the minimiser's run has been released: the document is no longer
    // busy with it.
    void MinimizerEnded();

    // ---- plot objects ----
    CEntity* FindPlotObject(const std::string& name) const;
    // The first free "Plot%d", "Curve%d" or "Fit%d" from 1 for QV_PLOT,
    // QV_CURVE or QV_REGRESSION; any other class stops the program.
    std::string UniqueObjectName(uint64_t classWord) const;
    // Deletes the object with its dependants, drops them from every
    // molecule's picks and purges the charts.
    void DeletePlotObject(CEntity& object);
    // False when the object has that name already or another object has it
    // (the user is told).
    [[nodiscard]] bool RenamePlotObject(CEntity& object, const std::string& name);
    // The focus molecule's last pick must be a plot or curve (a curve moves
    // its plot); ScaleCurve needs a curve.
    void RotatePlot(const double m[16]);
    void TranslatePlot(double dx, double dy);
    void ScalePlot(double factor);
    void ScaleCurve(double factor);

    // ---- spreadsheet: registered views (CRegisteredViews), cells, headers
    // and plot data (QuorDocTables.cpp, QuorDocPlotData.cpp) ----
    CRegisteredViews& Views() { return m_views; }
    const CRegisteredViews& Views() const { return m_views; }
    void AddSpreadsheetView(CSpreadsheetViewLink* pView) { m_views.AddSpreadsheetView(pView); }
    void RemoveSpreadsheetView(CSpreadsheetViewLink* pView)
    {
        m_views.RemoveSpreadsheetView(pView);
    }
    // Output views are refreshed by UpdateViews.
    void AddOutputBrowser(COutputBrowserLink* pBrowser) { m_views.AddOutputBrowser(pBrowser); }
    void RemoveOutputBrowser(COutputBrowserLink* pBrowser)
    {
        m_views.RemoveOutputBrowser(pBrowser);
    }
    void ResetSpreadsheetModels() { m_views.ResetSpreadsheetModels(); }
    void RefreshSpreadsheetWidgets() { m_views.RefreshSpreadsheetWidgets(); }
    // Column -1 stands for the number of sheet columns; a column above that
    // or a negative width changes nothing.
    void SetColumnWidth(int column, int width);
    // Posts a value as a new last sheet column: every column of the title
    // takes the formula and a new one is appended, every registered view
    // shows it, kPostedColumnWidth pixels wide unless keepWidth.  The
    // document counts as changed; the formula is not evaluated here.
    static constexpr int kPostedColumnWidth = 120;
    void PostColumn(const std::string& title, const std::string& formula, bool keepWidth = false);
    // Rows: molecules 0 .. M-1, then calculator rows (label index); columns
    // are the sheet's "Titles" cells.
    void SetMoleculeCell(int row, int column, const std::string& text);
    void SetCalculatorCell(int label, int column, const std::string& text);
    // Tab-separated lines from the 1-based row and column on.
    void PasteText(CStream& stream, int row, int column);
    void SetColumnHeader(int column, const std::string& text);
    void SetLabelHeader(int label, const std::string& text);
    void FillAxisLabels(CPlotAxis& axis);
    void UpdatePlotData(CPlot& plot);
    // Fills the data set by its name; count is for "Ordinal" only.
    void GetDataValues(CDataMatrix& data, int count);
    void GetMagnitudeValues(CDataMatrix& data);
    void GetWeightValues(CDataMatrix& data);
    // Deletes molecules from first on whose SMILES repeats an earlier one;
    // the first molecule becomes the focus.  Empty SMILES (large molecules)
    // never match.
    void RemoveDuplicateMolecules(int first);

    CSheet m_sheet;

    // ---- document-wide operations (QuorDocOperations.cpp) ----
    // Each reaches every molecule or only the focus molecule by one of the
    // switches m_globalModel, m_globalSurf, m_globalCalc and m_coupled.
    // The model-word operations answer the last molecule's new word.
    uint64_t SetModelStyle(uint32_t lo, uint32_t hi);
    uint64_t ToggleModelOptions(uint32_t lo, uint32_t hi);
    uint64_t SetModelOptions(uint32_t lo, uint32_t hi);
    uint64_t ClearModelOptions(uint32_t lo, uint32_t hi);
    void Center();
    int RegisterCFDs();
    // The four structure operations show their counts; the caller refreshes.
    void RestoreDefaultFolds();
    void ReplaceCoordinates();
    void RegisterPeptides();
    void AddBonds();
    void AddHydrogens();
    void ResetEntityModels(uint32_t lo, uint32_t hi);
    // 0 gives the default colours.
    void ResetColors(uint32_t color);
    void SetCalculations(const CCalculations& settings, uint32_t lo, uint32_t hi);
    // Null bounds: each surface's own data range, common to all molecules
    // under m_globalSurf.
    void SetPropertyRange(const std::string& name, const float* pMin, const float* pMax);
    bool DisplaySurface(int index, bool on);
    void DeleteSurface(const std::string& name);
    // The last molecule's answer (false when an entry was NaN); false for an
    // empty document.
    bool SetViewMatrices(const double m[16]);
    // Surface setters by surface name; they need a focus molecule.
    void SetSliceShape(const std::string& name, int shape);
    void SetContourCount(const std::string& name, int count);
    void SetAccessibleArea(const std::string& name, bool on);
    void SetIsoValue(const std::string& name, double value);
    void SwapPhase(const std::string& name);
    void SetSliceFrame(const std::string& name, int on);
    void SetSliceGrid(const std::string& name, int on);
    void SetPropertyShown(const std::string& name, int on);
    void SetSurfaceStyle(const std::string& name, int style);
    // The first molecule of that name without regard to case; null when none.
    CMolecule* FindMolecule(const std::string& name) const;
    void ToggleConstraint(double value, uint32_t lo, uint32_t hi);
    void ApplyBarValue(const CStatusMessage& status);
    // Aligns every molecule to the focus molecule on a worker thread while
    // a modal progress dialog runs.
    void AlignMolecules();

    // ---- worker jobs (alignment, minimisation) ----
    // Workers take a CDocumentWorkerMark on these for their run.
    CDocumentWorkers& Workers() { return m_workers; }
    const CDocumentWorkers& Workers() const { return m_workers; }

    CCharts m_charts;

    bool m_inUse = false;
    int m_readOnly = 0;
    int m_animating = 0;
    int m_animateStep = 1;
    int m_globalModel = 1;
    int m_coupled = 1;
    int m_globalSurf = 1;
    int m_globalCalc = 1;
    int m_globalExtra = 1;
    uint32_t m_modified = 0;
    bool m_changed = false;
    std::string m_name;
    std::string m_pathStem;
    std::string m_extension;
    CFileHandle m_documentHandle;
    CFileHandle m_listHandle;

private:
    // "Molecule read failed: " and the name, then each failure the load gave
    // (what was damaged or cut short), one a line.
    static std::string ReadFailureText(const std::string& name, const CMsgStack& messages);
    // Where a list read from a list file named directly is saved again.
    void KeepListDirectoryPath(const std::string& directory);
    void CopyPicksToOthers();
    CPlot* PickedPlot() const;
    // Deletes a picked plot or curve for a click with Delete; answers whether it did.
    bool DeletePickedPlotObject(const PickBuffer& buffer, int hitCount);
    // The molecules a move acts on: all when coupled, else the focus molecule.
    std::vector<CMolecule*> MovedMolecules() const;

    std::vector<std::unique_ptr<CMolecule>> m_molecules;
    CMolecule* m_pFocus = nullptr;
    std::shared_ptr<const int> m_pLifeGuard = std::make_shared<const int>(0);
    CMoleculeNames m_names;
    CRegisteredViews m_views;
    CDocumentWorkers m_workers;
    // The molecules an operation under the switch reaches: all when it is
    // on, else the focus molecule (none without one).
    std::vector<CMolecule*> Reached(int switchOn) const;
    // The count in the form that fits the switch, then the notes (one a line).
    void ShowCount(const char* allFormat, const char* focusFormat, int count,
                   const std::string& notes = std::string());
    // The setter on the graphics of every molecule m_globalSurf reaches;
    // false, nothing done, without a focus molecule.
    bool ApplyToSurfaces(const std::function<void(CGraphics&)>& setter);
};
