#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

// The program's one record of user-adjustable settings and built-in defaults.
// A single instance lives for the whole run (GetPreferences); it is built with
// the defaults and later filled from the settings store (LoadPreferences, which
// also names each field's settings key).  Fields without a key are built-in.
class CPreferences
{
public:
    // Entries 0..103, indexed by atomic number.
    using ElementTable = std::array<int, 104>;

    CPreferences();

    // Marks the elements each semi-empirical method has parameters for, from
    // the shipped files GetBundlePath() + "/Contents/SharedSupport/params/params.*".
    // A file that cannot be opened is skipped; entries are only ever set.
    void ReadSemiEmpiricalElements();
    // The same with the parameter files taken from directory.
    void ReadSemiEmpiricalElements(const std::string& directory);

    // Identification and paths.
    std::string m_productName = "Quorvat";
    std::string m_productTitle = "Quorvat Verdant";
    // Also names the element radius set.
    std::string m_setName = "Quorvat `02";
    int32_t m_calcLibraryWord = 0x8000;
    // Start of file dialogs; $HOME, or "/" when it is not set.
    std::string m_defaultDirectory;
    std::string m_csdDirectory;
    std::string m_csdInvFile = "C:\\Program Files\\CSD\\csd\\as526be.inv";
    std::string m_csdTcdFile = "C:\\Program Files\\CSD\\csd\\as526be.tcd";
    std::string m_csdIndFile = "C:\\Program Files\\CSD\\csd\\as526be.ind";
    std::string m_csdMskFile = "C:\\Program Files\\CSD\\csd\\as526be.msk";
    std::string m_databasePaths;
    std::string m_reactionPaths;
    std::string m_customLibrary;
    std::string m_customSubstituent1;
    std::string m_customSubstituent2;
    std::string m_customSubstituent3;
    // Keyword line given to a molecule that has none.
    std::string m_defaultKeywords = "OPT HF 3-21G(*)";
    std::string m_cpuDirectory;

    // Display and interaction.
    int32_t m_clipboardResolution = 2;
    int32_t m_toolbarStyle = 2;
    int32_t m_elementOverlay = 0;
    int32_t m_stereo = 0;
    int32_t m_confSelectRule = 2;
    double m_eyeOffset = 0.3;
    int32_t m_autoGraphics = 1;
    // Projection of the 3-D view (perspective or orthographic).
    int32_t m_view = 1;
    int32_t m_centering = 0;
    int32_t m_modelDetail = 2;
    int32_t m_modelOption = 1;
    // Factors on the bonding radii of non-metals and metals when bonds are
    // made from distances.
    double m_bondingScale = 1.3;
    double m_metalBondingScale = 0.8;
    // Cylinder radius of tube and ball-and-spoke bonds, Angstrom.
    double m_bondRadius = 0.1;
    // Factor on the element radius for ball-and-spoke spheres.
    double m_ballScale = 0.25;

    // 1 where the method has parameters for the element (filled by
    // ReadSemiEmpiricalElements; params.PM3D adds to the PM3 table).
    ElementTable m_pm3Elements = {};
    ElementTable m_mndoElements = {};
    ElementTable m_am1Elements = {};

    // Output, files and tools.
    int32_t m_jpegQuality = 80;
    int32_t m_printVersion = 0;
    int32_t m_dynamicQuality = 1;
    // Frames per second of animations.
    int32_t m_animationRate = 30;
    // Default grid resolution of requested surfaces.
    double m_graphicResolution = 0.5;
    int32_t m_classicBuilder = 0;
    int32_t m_classicConstraints = 0;
    int32_t m_splitTubes = 1;
    int32_t m_autoRevert = 1;
    double m_polarLimit = 100.0;
    // Built in, not stored: line width in pixels of the line style and
    // points, and whether centroid atoms hide their lines in the solid styles.
    int32_t m_lineWidth = 2;
    int32_t m_hideCentroidLines = 0;
    // Built in, not stored: line width in pixels of mesh surfaces, and the
    // distance in angstrom of hydrogen-bond and two- and four-atom
    // constraint labels from their anchor.
    int32_t m_meshLineWidth = 1;
    double m_labelOffset = 0.1;
    // Probe radius for accessible surface parts, Angstrom.
    double m_exposedRadius = 1.0;
    // Distance limit of the pharmacophore tools, Angstrom.
    double m_maxLigandDist = 3.6;
    int32_t m_testMode = 0;
    int32_t m_useSSFile = 0;
    // Form of a new document: 1 directory documents, otherwise compound files.
    int32_t m_fileStyle = 1;
    // Line end written by CStream::WriteText: 1 LF, 2 CR, else CR LF ("EndOfLine").
    int32_t m_endOfLine = 1;
    // Charges the MOL2 writer puts in its charge column: 1 electrostatic,
    // 2 Mulliken, 3 natural, anything else none.  Set by the export code
    // from the user's charge selection; no settings key.
    int32_t m_mol2Charges = 0;
    // Save the property archive in binary form.
    int32_t m_binaryPropArc = 0;
    int32_t m_loadProperties = 0;
    // Default model mask of a new geometry.
    uint64_t m_showSettings = 0x00000068500C8048ULL;
    uint32_t m_csdOptions = 87;
    uint32_t m_qcdFilters = 1;
    uint32_t m_qcdPostFilters = 1;
    uint32_t m_qcdMask = 0;
    uint32_t m_qcdDirectoryMask = 0xFFFFFFFFu;
    uint32_t m_rdbFilters = 0x01000001u;
    uint32_t m_rdbPostFilters = 1;
    uint32_t m_rdbMask = 0;
    uint32_t m_rdbDirectoryMask = 0xFFFFFFFFu;
    uint32_t m_pdbPostFilters = 1;
    uint32_t m_pharmaOptions = 0;
    uint32_t m_mdlOptions = 1;
    uint32_t m_alignOptions = 5;
    uint32_t m_similarityOptions = 5;
    uint32_t m_substituentOptions = 5;
    // Two bits consulted when the calculation keywords are updated.
    int32_t m_calcOptionBits = 0;
    int32_t m_pdbWaterFilter = 0;

    // Download address templates.  They are templates only: whoever fills in a
    // placeholder must validate the value (a PDB code is four letters and
    // digits) and percent-encode it before it becomes part of the address, and
    // must replace the placeholders as text: the stored template is user data,
    // never a printf format.
    // Every %s: the PDB entry code.  The archive answers an unknown code with
    // 404 and an entry with its PDB text, which starts with HEADER.
    std::string m_pdbUrl = "https://files.rcsb.org/download/%s.pdb";
    // %inchi and %type.
    std::string m_nmrUrl = "https://nmrshiftdb.nmr.uni-koeln.de/NmrshiftdbServlet?"
                           "nmrshiftdbaction=exportcmlbyinchi&inchi=%inchi&spectrumtype=%type";
    // %cas and %type.
    std::string m_uvUrl =
        "https://webbook.nist.gov/cgi/cbook.cgi/nist.jdx?JCAMP=C%cas&Index=0&Type=%type";
    std::string m_irUrl =
        "https://webbook.nist.gov/cgi/cbook.cgi/nist.jdx?JCAMP=C%cas&Index=0&Type=%type";

    // Sector-size exponent of new compound files (9: 512-byte sectors).
    uint32_t m_sectorShift = 9;
    uint32_t m_remotePolling = 4;
    // Applications the help panel launches for web links and PDF files.
    std::string m_webApplication;
    std::string m_documentViewer;
    int32_t m_keepVerbose = 0;
    int32_t m_dialogButtons = 0;
    // Number of job lists run at the same time.
    int32_t m_concListQuota = 1;
    // Resource limits per job, megabytes and gigabytes.
    uint32_t m_jobMaxMemoryMB = 0;
    int32_t m_jobMaxDiskGB = 0;

    // Directory lists whose stored text did not parse at start-up, by key
    // ("QCDPaths2"), each with the valid part this run uses.  While a list
    // still holds that part, a save leaves its stored text alone, so that the
    // directories after the fault are not lost.
    std::map<std::string, std::string> m_unparsedDirectoryLists;
};

// The program-wide preferences record.
CPreferences& GetPreferences();
