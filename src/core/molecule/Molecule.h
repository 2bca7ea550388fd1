#pragma once

#include "core/model/Geometry.h"
#include "core/model/ToolModes.h"
#include "core/records/BinaryList.h"
#include "core/records/JobLog.h"
#include "core/records/MatchList.h"
#include "core/records/PropertyArchive.h"
#include "core/records/TextBlock.h"
#include "core/sheet/Rules.h"
#include "core/storage/FileHandle.h"
#include "core/surfaces/Graphics.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CCalculations;
class CCard;
class CExchange;
class CCenter;
class CEntity;
class CGlModelViewPops;
class CMeta;
class CMsgStack;
class CPDBLines;
class COpenGLContext;
class CStatusMessage;
class CStream;

// Fills the geometry services of the model from the formats and the computation
// area; a second call changes nothing.  Every program that uses molecules makes
// this call at start-up (in Molecule.cpp), so its geometries write their SMILES,
// perceive features and read and write their stored forms.
void RegisterGeometryServices();

// One molecule of a document: the current structure and a saved copy for
// undo, the placement of the molecule in the 3-D view, the tool mode, the
// results of calculations, the match list, embedded files, cell rules and
// the storage entry.  Edits report change bits; Changed drops the results
// they made obsolete.
//
// Matrices are 16 doubles in column-major (OpenGL) order.  The model-view
// transform is T(m_translation) . R . T(-m_center), R being m_rotation, whose
// translation column stays zero.
class CMolecule
{
public:
    using Matrix = std::array<double, 16>;
    static constexpr Matrix kDefaultRotation{0, 0, 1, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 1};
    static constexpr Matrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Display-model bits that SetModel replaces.
    static constexpr uint64_t kSetModelMask = 0x0F40003F;

    CMolecule(const std::string& path, const std::string& name);
    ~CMolecule();
    CMolecule(const CMolecule&) = delete;
    CMolecule& operator=(const CMolecule&) = delete;
    // A file's molecules are made one by one inside the read's entity arena
    // scope: there they share the large blocks their atoms and bonds are cut
    // from, instead of several fresh heap pages each; outside one they live
    // on the heap.  `delete` frees either kind.
    static void* operator new(std::size_t size);
    static void operator delete(void* pObject) noexcept;

    // ---- view state ----
    void ResetView();
    // Makes the centroid of atoms and features the rotation centre without
    // moving the picture.
    void UpdateView();
    void Translate(double dx, double dy);
    // Divides the translation by scaleTranslate.
    void ScaleTranslation(double scaleTranslate);
    // R := m . R
    void Rotate(const double m[16]);
    // T(t) . R := m . T(t) . R
    void ApplyTransform(const double m[16]);
    void GetViewMatrix(double m[16]) const;
    // Inverse of GetViewMatrix; NaN entries count as 0 and give false.
    bool SetViewMatrix(const double m[16]);
    // Copies the translation; answers the number of atoms and features.
    int GetTranslation(double xyz[3]) const;
    double GetViewRadius() const;
    // Folds an exchange file's view (centre v, matrix m) and the exchange
    // transform into the view; the exchange transform becomes the identity.
    void ApplyExchangeView(const double v[3], const double m[16]);
    void GetExchangeCentroid(double xyz[3]) const;
    // Slice moves act only on an entry whose class is exactly QV_SLICE; they
    // answer the graphics' change word, or 0 when nothing moved.
    uint64_t MoveSlice(const std::string& name, double dx, double dy);
    uint64_t OffsetSlice(const std::string& name, double d);
    uint64_t RotateSlice(const std::string& name, const double m[16]);
    uint64_t ScaleSlice(const std::string& name, double factor);

    // ---- picks, labels and lookup ----
    int NumberOfPicks() const;
    CEntity* LastPicked() const;
    // 1024 when something was unpicked, else 0.
    int Unpick(uint32_t lo, uint32_t hi);
    int SetPicks(const std::vector<CEntity*>& entities);
    int GetPickedLabels(std::vector<std::string>& labels) const;
    void UnpickDeleted();
    bool SetPickedColor(uint32_t color);
    bool SetPickedModel(uint32_t lo, uint32_t hi);
    // The geometry's entity of that label (any case), else the graphics entry.
    CEntity* FindEntity(const std::string& label) const;
    uint64_t FindLabel(std::string& label, int* pIndex) const;
    void ClearSelectedBond();

    // ---- display-model word ----
    uint64_t TestModelBits(uint32_t lo, uint32_t hi) const;
    uint64_t AddModelBits(uint32_t lo, uint32_t hi);
    uint64_t ClearModelBits(uint32_t lo, uint32_t hi);
    uint64_t ToggleModelBits(uint32_t lo, uint32_t hi);
    void SetModel(uint32_t lo, uint32_t hi);
    bool ResetEntityModels(uint32_t lo, uint32_t hi);
    bool AddEntityModels(uint32_t lo, uint32_t hi);
    bool SetAllColors(uint32_t color);

    // ---- storage, texts, settings, saved geometry ----
    const std::string& GetPath() const { return m_path; }
    void SetPath(const std::string& path);
    // m_modified (low word), the geometry's and the graphics' words and the
    // embedded files' flag.
    uint64_t GetModified();
    // ORs the bits into m_modified and answers the new word; unlike an edit
    // it drops no results (Changed is not called).
    uint32_t AddFlags(uint32_t flags);
    // Clears bits of m_modified, the geometry and the graphics; the embedded
    // files keep their flag.
    void ClearModified(uint32_t lo, uint32_t hi);
    // Forgets the storage handles without closing them (the document owns them).
    void ReleaseStorage();
    const char* GetCSDDataText();
    void SetCSDDataText(const std::string& text);
    void GetCalculations(CCalculations& out);
    void ClearCalculationOptions();
    std::string GetMethod() const;
    std::string GetMethodFamily() const;
    int GetJobStatus() const;
    bool HasSavedGeometry() const;
    void ClearSavedGeometry();
    // The geometry as it was before the last edit Undo takes back, made on
    // first use: most molecules of a file are never edited, and a geometry
    // takes 1.7 kB before it holds anything.
    CGeometry& SavedGeometry();
    void CopyFragment(CFragment& target) const;
    std::string GetIsotopeText() const;
    std::string GetElementCountText() const;

    // ---- minimiser bridge ----
    bool IsMinimizing() const;
    // Cancels the running minimisation, if any.
    void StopMinimizer();
    // Fills the open valences with hydrogens as the builder does, then hands
    // the geometry to the minimiser for a run owned by this molecule; on
    // success the geometry as it was before becomes the undo copy.  False,
    // with the molecule unchanged, when the minimiser refuses (no atoms, a
    // run active, no library, a molecule the force field has no terms for);
    // the minimiser's failure then says why.
    bool PrepareMinimization(const std::string& keywordLine);
    // The minimiser's current positions into the atoms (centroid kept), when
    // the run is this molecule's; an atom count that changed cancels the run.
    // After this molecule's run failed, the molecule as it was before the
    // run (the filled valences go again), once.
    void PullMinimizerCoordinates();

    // ---- accessors by 0-based index ----
    int NumberOfAtoms() const;
    // Null outside the atom range.
    CCenter* GetAtom(int index) const;
    int GetAtomicNumber(int index) const;
    void GetAtomPosition(int index, double xyz[3]) const;
    double GetNaturalCharge(int index) const;
    double GetMullikenCharge(int index) const;
    double GetElectrostaticCharge(int index) const;
    int NumberOfMetas() const;
    CMeta* GetMeta(int index) const;
    int NumberOfTransitions() const;
    bool IsEmpty() const;

    // ---- forwards to the geometry and the calculation-file readers ----
    // Copies the other molecule's geometry, then UpdateCentre.
    void CopyGeometry(const CMolecule& other);
    // The centre := centroid of atoms and features; answers how many were counted.
    int UpdateCentre();
    // The calculation input text, titled with the molecule's name.
    bool WriteInput(CStream& stream);
    // Reads a calculation input text with the molecule's rules, then UpdateCentre.
    bool ReadInput(CStream& stream);
    bool ReadArchive(CStream& stream, CMsgStack& messages);
    // Both readers first drop the stored text form of the archive.
    void ReadPropertyArchiveText(CStream& stream);
    bool ReadBinaryPropertyArchive(CStream& stream, CMsgStack& messages);
    // Charges, shifts and vibrational modes from the property archive into the atoms.
    void ApplyPropertyArchive();
    void DeleteCFDs(uint32_t kindMask);
    bool PickFragmentOf(const CEntity* pEntity);
    // The builder's deletion of one entity; answers its change bits.
    uint64_t RemoveAtom(CEntity* pEntity);
    // Deletes segment n (or every other segment); answers n.
    int DeleteFragment(int segment);
    int DeleteOtherFragments(int segment);
    // A pending graphic for the request, placed at the point (null: the
    // centre) and turned to the current view.
    CSurface* AddGraphic(const std::string& request, const std::string& name, const double* pPoint);

    // ---- SMILES and stereo chemistry ----
    // Reset, then the SMILES (and its reaction arrows) with hydrogens and 3-D
    // positions, then UpdateCentre; the reader's message, empty when none.
    std::string ReadSmiles(const std::string& smiles, const std::string& arrows);
    // 3-D positions for a flat drawing, keeping the configurations its
    // wedges and double bonds show; UpdateCentre.  Answers the message
    // naming each centre no placement could give its drawn configuration,
    // empty when none.
    [[nodiscard]] std::string ConvertTo3D();
    // New positions from the connectivity alone; recentres the view.
    void ReplaceCoordinates();
    void PerceiveAromaticity();
    void NormalizeFunctionalGroups();
    // R/S labels of every atom; answers the number of labelled centres.
    int AssignStereoLabels();
    int CountChiralCenters();

    // ---- structure files ----
    // A PDB model; a large structure with residues switches to the residue
    // display.  Answers the reader's result.
    int ReadPDB(CStream& stream, int model, CMsgStack& messages);
    // The same from a file's lines read once, for files of many models.
    int ReadPDB(const CPDBLines& lines, int model, CMsgStack& messages);
    // The first SD record with its data items as cell rules; a non-empty name
    // becomes the path.  kind := the dimension read (2 for a flat drawing,
    // which is scaled to bond length).
    bool ReadMolfile(CStream& stream, int& kind, CMsgStack& messages);
    // The molecule as a molfile, titled MolfileTitle().
    [[nodiscard]] bool WriteMolfile(CStream& stream);
    // The same as an SD record, with the rules' values as its data items.
    [[nodiscard]] bool WriteSdRecord(CStream& stream);
    // The title a molfile read gave the geometry, whole, while the molecule
    // keeps the name taken from it; else the molecule's name.
    std::string MolfileTitle() const;
    bool ReadXYZ(CStream& stream, CMsgStack& messages);
    [[nodiscard]] bool WriteXYZ(CStream& stream);
    [[nodiscard]] bool WriteConnectionTable(CStream& stream, bool countAllHydrogens);

    // ---- sketch drawings and spectra (MoleculeSketchSpectra.cpp) ----
    // A sketch into the geometry, seen from the front (rotation diag(1, -1,
    // -1, 1)), with rings and the centre; kind := its dimension (2 or 3).
    [[nodiscard]] bool ReadSketch(CStream& stream, int& kind);
    [[nodiscard]] bool ReadSketchText(CStream& stream, int& kind);
    // The molecule as it is seen, 144 page units per Angstrom with y down
    // about the page point (2880, 3600); hydrogens when the display shows them.
    [[nodiscard]] bool WriteSketch(CStream& stream);
    [[nodiscard]] bool WriteSketchText(CStream& stream);
    // Spectra into the property archive, whose text form is dropped; sets
    // CHANGE_PROPERTIES in m_modified.  False when a data record failed.
    bool ReadJCAMPSpectrum(CStream& stream, CMsgStack& messages);
    // An NMR peak list; defaultNucleus (an atomic number) names the nucleus of
    // a spectrum that names none.  Answers the change bits, also set in m_modified.
    uint64_t ReadNMRSpectrum(CStream& stream, int32_t defaultNucleus, CMsgStack& messages);

    // ---- persistence ----
    // The two records of the "Molecule" stream: name, notes and entry index;
    // the view.
    [[nodiscard]] bool WriteStream(CStream& stream) const;
    // Reads up to an end record; other records are skipped.  False with
    // "Molecule stream is corrupted" when a record cannot be read.
    bool ReadStream(CStream& stream, CMsgStack& messages);
    // A missing "Molecule" stream is no error.
    bool LoadMoleculeStream(CFileHandle& handle, CMsgStack& messages);
    // Reads the molecule entry: the "Molecule" stream, job log,
    // crystallographic data, cell rules, graphics, structure, property
    // archive, match list and embedded files; the output texts load on demand.
    // 1 on success; 0 (or the structure reader's result) on failure, with the
    // parts read so far kept.
    int Load(CFileHandle& handle, CMsgStack& messages);
    // Reads again what a finished job changed: the "Molecule" stream, job
    // log, graphics, structure, property archive and match list; the output
    // texts are dropped to load on demand.  1 on success.
    int Refresh(CFileHandle& handle, CMsgStack& messages);
    // Loads a molecule directory (marked "_quorvat") into memory whole and
    // marks its results for the next save.  1 on success.
    int ImportDirectory(const std::string& path, CMsgStack& messages);
    // Writes what the modified word names into the entry.  Answers the
    // keyword builder's result (1 when "Commands" cannot be opened), plus
    // 0x40 when the embedded files could not be saved.  A stream that cannot
    // be written gives 0 with a message; then nothing stored is removed and
    // the modified words stay, so the next save writes everything again.
    int Save(CFileHandle& handle, CMsgStack& messages);
    // The full keyword line of the job, written with the stream's line ends;
    // a failed write is left in the stream's error state.
    int WriteCommands(CStream& stream, CMsgStack& messages);
    // The self-contained molecule stream with a plain body.  0, or -1 when a
    // write failed.
    int WriteToStream(CStream& stream);
    // Reads a molecule stream (plain or zlib-compressed body).  1 on success,
    // 0 with "GetFromStream failed." for damage, and 0 with a message saying
    // so for a stream whose data ends before its end record (cut short at a
    // record boundary).  A property record whose size does not fit its data
    // is left out with a warning naming it.
    int ReadFromStream(CStream& stream, CMsgStack& messages);
    // Reads the records of a body up to the molecule's end; the results read
    // are marked for the next save (0x70800000).  1 on success.  A plain
    // body must reach that record: one whose data ends first was cut short
    // and is refused.  A compressed body, whose size is stated, may end with
    // its data.
    int ReadBody(CStream& stream, CMsgStack& messages, bool plain);
    // Cut and copy: the picked part only, centred on the origin.  1, or 0 when
    // a write failed.
    int WriteGeometryStream(CStream& stream);
    // Adds the first geometry of a cut-or-copy stream beside the structure,
    // keeping the atoms that were there at their place on screen.  1 on
    // success, 0 with a message.
    int PasteGeometryStream(CStream& stream, CMsgStack& messages);
    // Upper-cases the name; the output, second output, archive, property
    // archive or job-log text, null for another name.  Stored texts are read
    // only while no change made them stale.
    const char* GetSectionText(std::string& name);

    // The geometry's centroid under the view; answers atoms plus features.
    int GetViewCentroid(double xyz[3]) const;

    // ---- change notification and tool modes ----
    void Changed(uint32_t lo, uint32_t hi);
    void DropFrequencies();
    ToolMode GetMode() const { return m_mode; }
    void SetMode(uint32_t lo, uint32_t hi);
    ToolMode RestorePreviousMode();
    // An empty molecule ready for building; the old structure stays in the
    // saved geometry.
    void Reset();
    // The value typed into the mode bar for the current tool; change bits.
    uint64_t ApplyEnteredValue(const CStatusMessage& status, CMsgStack& messages);
    bool RenameEntity(CEntity& entity, const std::string& label, CMsgStack& messages);

    // ---- drawing (MoleculeDrawing.cpp) ----
    // Draws the model (highlighted by modelsFlag) and, in View mode, the
    // graphics (display flag 0x2 by graphicsFlag) under the molecule's
    // selection name and view; a non-empty caption shows as
    // "caption:path" under an empty model's placeholder.  Answers false.
    bool Draw(bool modelsFlag, bool graphicsFlag, const std::string& caption);
    // Pushes the molecule's transform alone, then the current model-view
    // matrix followed by it; the returned guard (core/render/GL.h) pops both.
    [[nodiscard]] CGlModelViewPops PushViewMatrices() const;
    // The molecule's 32-bit selection name, valid while it lives.
    uint32_t SelectionHandle() const;

    // ---- pick dispatch, prompts and edit wrappers (MoleculePicks.cpp) ----
    // A click or double click of the 3-D view, handed to the handler of the
    // current tool (a mode word naming no tool reaches none); the handler's
    // change flags, which also go to Changed.  Delete held turns a click
    // (never a double click) into the delete tool's.
    uint64_t Pick(const PickBuffer& buffer, int hitCount, CMsgStack& messages);
    uint64_t DoubleClickPick(const PickBuffer& buffer, int hitCount, CMsgStack& messages);
    // Fills the prompt of the tool the status message's mode word names.
    void GetPrompt(CStatusMessage& status);
    // "C", then the other elements by atomic number, each with its count
    // ("C1H4"); filter 0 counts the whole structure, n only fragment n.
    std::string GetFormula(int fragmentFilter) const;
    // Stops the vibration and copies the geometry for Undo.
    void SaveGeometry();
    // Edit wrappers: each saves the geometry first.
    void DeletePicked();
    void DeleteUnpicked();
    // The hydrogens added; residues left without them are named in `pNote`.
    int GrowHydrogens(bool useHybrids, std::string* pNote = nullptr);
    int ConnectByDistance();
    int FindLigands();
    int PerceiveRings();
    int RegisterCFDs(int* pOut);
    int DeleteFragmentsBelowFormula(const std::array<int, CGeometry::kCountedElements>& counts);
    int AssignBondOrders();

    // ---- molecule operations (MoleculeOperations.cpp) ----
    // "notify" below: the bits are ORed into m_modified and passed to Changed.
    void SetFreeValenceFlag(int atomIndex, int value);
    // how: kUnfreezeAll ... kUnfreezePicked (Vibration.h).
    void Freeze(unsigned how);
    void ToggleAtomFrozen(CCenter& atom);
    void SetCalculations(const CCalculations& settings, uint32_t lo, uint32_t hi);
    void MarkStructureChanged();
    // Back to the saved geometry, which is emptied.
    void Undo();
    // With rename the atom also gets the default name of its new element.
    void SetAtomElement(CCenter& atom, int element, bool rename);
    // Mirrors atoms and features through the plane x = centre x; answers 1.
    int Reflect();
    // Three values per atom; a list of another size moves nothing.
    void SetCoordinates(const std::vector<double>& values);
    void SetFragment(const CFragment& fragment);
    // Moves the other molecule's entities here under unique names.
    void AppendMolecule(CMolecule& other);
    void TransformGeometry(const double m[16]);
    void KeepPickedOnly();
    // Removes the picks' constraint of the class, or makes one with the value.
    void ToggleConstraint(double value, uint32_t lo, uint32_t hi);
    // A molecule of one segment turns or moves its view; otherwise the current
    // segment moves in screen directions.
    void RotateSelection(const double m[16]);
    void TranslateSelection(double dx, double dy);
    // A torsion bond is selected and has atoms on its turning side.
    bool HasSelectedBond() const;
    void TwistSelectedBond(double degrees);
    void StretchSelectedBond(double distance);
    int RegisterPeptides();
    void TerminatePeptides(uint32_t lo, uint32_t hi);
    void SearchTransitionState(CMsgStack& messages);
    // One step of the fold odometer over the bonds with two or more fold
    // steps (the first bond fastest); false when no bond has folds.
    bool StepFold();
    bool StepFoldBackward();
    // The product of the bonds' fold step counts (1 when none), at most INT_MAX.
    int NumberOfFolds() const;
    int GetFoldStatus() const;
    bool SetDefaultFolds(COpenGLContext* pContext, CMsgStack& messages);
    // Rows of the property "CONF_COORDS".
    int NumberOfConformers() const;
    // Places the atoms heavier than helium at conformer `index` (a short row
    // stops at its end), then their hydrogens; answers 0.
    int SetConformer(int index);
    void SetVibration(int mode);
    bool AnimateVibration(double phase);
    int GetSmiles(std::string& out);
    uint64_t GetFunctionalGroups(int set);
    int CountCFDs(int* pCount, uint32_t kindMask, bool limit);
    bool SetCFDKind(const std::string& name, uint32_t kind);
    bool SetCFDRadius(const std::string& name, double radius);
    bool MatchFragment(CFragment& pattern, int start, int occurrence, CMatchResult& result,
                       bool wrap, int segment, bool skipFreeValences);
    bool HasSubstructure(CFragment& query, bool checkArrows);
    bool ContainsTransitions(const CMolecule& query) const;
    bool HasZeroTypeLink() const;
    void CountElements(int counts[CGeometry::kCountedElements], int filter) const;
    double GetMolecularWeight() const;
    bool GetEnergy(double* pOut, int kind) const;
    // The first solvation energy stored, in hartrees; false when none.
    bool GetSolvationEnergy(double* pOut) const;
    bool HasTautomers();
    // 0, or the CPK code (11, 23, 24) with the area 0.
    int GetElementArea(int element, double* pArea, bool withHydrogens);
    // False when "ATOMIC_CPK_VOLUME" does not hold one value per real atom.
    bool GetElementVolume(int element, double* pVolume, bool withHydrogens);
    double GetSegmentRadius(int segment) const;
    int DistanceBetween(const CEntity* pA, const CEntity* pB, double* pOut) const;
    int AngleBetween(const CEntity* pA, const CEntity* pB, const CEntity* pC, double* pOut) const;
    int DihedralBetween(const CEntity* pA, const CEntity* pB, const CEntity* pC, const CEntity* pD,
                        double* pOut) const;
    // 1 and the value of a constraint; -1 and 0 for any other entity.
    int GetConstraintValue(const CEntity& entity, double* pOut) const;
    bool SetAttachment(const std::string& name);
    bool CycleAttachment();
    bool GetAttachmentName(std::string& out) const;
    bool DisplayGraphicAt(size_t index, bool on);
    bool DisplayGraphic(const std::string& name, bool on);
    // The graphic whose request matches (status words aside); false when
    // none does or it cannot be shown.
    bool DisplayGraphicByRequest(const std::string& request, bool on);
    // Warnings name the atoms left out (CSybylMol2Reader::Read).
    bool ReadSybylMol2(const std::string& path, const std::string& moleculeName,
                       CMsgStack& messages);
    // A molecule name read becomes the path.
    bool ReadSybylMol2Stream(CStream& stream, CMsgStack& messages);
    [[nodiscard]] bool WriteSybylMol2(CStream& stream);

    // ---- identifiers, exchange and reaction records (MoleculeExchange.cpp) ----
    // The InChI identifier without its prefix; empty without the library.
    std::string GetInChI();
    // One reaction database record into the geometry; on success the record's
    // name becomes the path and the view is recentred.
    [[nodiscard]] bool ReadReactionRecord(CStream& in);
    // The geometry named by the path as one reaction database record.
    [[nodiscard]] bool WriteReactionRecord(CStream& out);
    // Record 0: display style, two display flags, an identity view and the path.
    int WriteExchangeDisplay(CExchange& exchange);
    // Record 3 of molecule `number` (from 1), its view seen from the
    // reference point v and matrix ref, then the geometry and graphics parts.
    int WriteExchangeRecord(CExchange& exchange, int number, const double v[3],
                            const double ref[16]);
    int32_t GetExchangeRecordSize() const;
    // Reads the fields of a molecule record (header read) into an empty
    // geometry; `id` and `length` come back as those of the next header.
    [[nodiscard]] bool ReadExchangeGeometry(CExchange& exchange, int32_t& id, int32_t& length);
    int WriteExchangeVibrations(CExchange& exchange);

    // ---- molecular database records (MoleculeDatabase.cpp) ----
    // The compressed entry (records 0xBD0002B0, 0xBD0002D0, 0xBD0002C0) and
    // the spectra flags of what it holds.  False, nothing written, when the
    // body cannot be built or compressed.
    [[nodiscard]] bool WriteDatabaseEntry(CStream& out, uint16_t& flags);
    // The index record 0xBD000311 of the entry at `offset` of `entryName`.
    [[nodiscard]] bool WriteIndexRecord(CStream& out, const std::string& entryName, int32_t offset,
                                        const std::string& text, uint32_t value, uint16_t flags,
                                        int32_t value2);
    // "Method/basis" of the last archive read, "NULL" when both are empty.
    std::string GetMethodText() const;
    // CRC-32 of the element symbols and bonds, its low four bits cleared;
    // numbers the atoms.
    uint32_t GetTopologyHash();
    // The archive reduced to its three head lines and its energy sections;
    // nothing for no text.
    static std::optional<std::string> TrimArchiveText(const char* pText);

    CFileHandle m_fileHandle;
    Matrix m_rotation = kDefaultRotation;
    std::array<double, 3> m_translation{0, 0, 0};
    CGeometry m_geometry;
    CGraphics m_graphics;
    CMatchList m_matches;
    CBinaryList m_embedded;
    std::string m_name;
    int32_t m_entryIndex = -1;
    CRules m_rules;
    CPropertyArchive m_properties;
    CJobLog m_jobLog;
    Matrix m_exchangeTransform = kIdentity;
    std::array<double, 3> m_center{0, 0, 0};
    ToolMode m_mode = MODE_VIEW;
    ToolMode m_previousMode = 0;
    std::unique_ptr<CGeometry> m_pSavedGeometry; // see SavedGeometry
    int32_t m_conformer = -1;
    uint32_t m_modified = 0;
    // The return code of the molecule's last operation, shown by the
    // spreadsheet; 0 until an operation sets it.
    uint32_t m_lastReturnCode = 0;
    std::string m_path;
    CTextBlock m_output;
    CTextBlock m_output2;
    CTextBlock m_archive;
    CTextBlock m_propertyArchiveText;
    CTextBlock m_csdData;

private:
    class CSaveState;
    // After a PDB read: the residue display for a large structure, the centre.
    void ShowReadPDB();
    bool ReadViewRecord(CCard& card);
    // Refuses a molecule stream whose data ended before its end record, saying so; 0.
    int CutShort(CMsgStack& messages) const;
    void LoadResults(CFileHandle& handle, CMsgStack& messages);
    void LoadEmbeddedForCopy(CMsgStack& messages);
    void SaveTextBlock(CTextBlock& block, uint32_t bit, uint32_t modified, CSaveState& state);
    void SavePropertyArchive(uint32_t modified, CSaveState& state);
    bool WriteTextBlockRecord(CStream& stream, CTextBlock& block, uint32_t bit, uint32_t modified);
    int ReadCompressedBody(CCard& card, CMsgStack& messages);
    int ReadTextBlock(CStream& stream, CMsgStack& messages, bool& ended, bool plain);
    // Sets R and t from W = the molecule's transform (translation in column 12..14).
    void SplitTransform(const double w[16]);
    void DiscardResults(uint32_t lo);
    uint64_t ApplyConstraintValue(const CStatusMessage& status, double value, CMsgStack& messages);
    CSurface* FindSlice(const std::string& name) const;

    // ---- pick dispatch helpers (MoleculePicks.cpp) ----
    uint64_t DispatchClick(ToolMode mode, const PickBuffer& buffer, int hitCount,
                           CMsgStack& messages);
    uint64_t DispatchDoubleClick(const PickBuffer& buffer, int hitCount, CMsgStack& messages);
    bool DispatchSharedPick(ToolMode mode, const PickBuffer& buffer, int hitCount,
                            uint64_t& result);
    uint64_t AddClick(const PickBuffer& buffer, int hitCount, CMsgStack& messages);
    uint64_t AddDoubleClick(const PickBuffer& buffer, int hitCount, CMsgStack& messages);
    uint64_t DeleteClick(const PickBuffer& buffer, int hitCount);
    uint64_t BondClick(const PickBuffer& buffer, int hitCount, bool freeValencesOnly,
                       CMsgStack& messages);
    uint64_t BreakClick(const PickBuffer& buffer, int hitCount, CMsgStack& messages);
    // Deletes what is not picked; the selected bond goes with it when unpicked.
    uint64_t RemoveUnpicked();
    // ORs the bits into m_modified and passes them to Changed.
    void NoteEdit(uint64_t changes);
    bool StepFolds(bool forward);
};
