#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class CCard;

// Packs a colour: bytes from the lowest are red, green, blue and alpha.
constexpr uint32_t PackColor(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha = 255)
{
    return red | (green << 8) | (blue << 16) | (alpha << 24);
}

// One named colour of the table.  m_color is the colour in use; the colour
// editor copies m_defaultColor back into it.
class CColorEntry
{
public:
    CColorEntry() = default;
    CColorEntry(uint32_t color, std::string symbol, std::string name, double value);

    // Appends the card form (three colours, symbol, name, value) to the record
    // being written.
    void Write(CCard& card) const;
    // Reads the card form back; a record that ends early leaves the missing
    // fields 0 or empty.
    void Read(CCard& card);

    bool operator==(const CColorEntry& other) const;

    uint32_t m_color = 0;
    uint32_t m_defaultColor = 0;
    uint32_t m_savedColor = 0;
    std::string m_symbol; // element symbol, residue code, base letter, curve key or " "
    std::string m_name;   // display name, unique within the table
    double m_value = 0.0; // atomic mass for elements, molar mass for amino acids
};

// One lighting material.
struct CMaterial
{
    float m_red = 0.0f;
    float m_green = 0.0f;
    float m_blue = 0.0f;
    float m_ambient = 0.0f;
    float m_diffuse = 0.0f;
    float m_specular = 0.0f;
    float m_emission = 0.0f;
    float m_shininess = 0.0f;
    float m_alpha = 0.0f;
};

// Red, green and blue (0..1) of a colour given by hue (degrees, clamped to
// 0..360), saturation and value (clamped to 0..1).  A hue of 360 leaves the
// outputs as the caller set them apart from the final clamping.
void HsvToRgb(double hue, double saturation, double value, double* pRed, double* pGreen,
              double* pBlue);

// One step of a property colour ramp: the packed bytes and twice the colour as
// doubles (the second quadruple is what the drawing passes to the colour call).
struct CRampEntry
{
    uint8_t m_bytes[4] = {0, 0, 0, 0};
    double m_rgba[4] = {0.0, 0.0, 0.0, 0.0};
    double m_drawRgba[4] = {0.0, 0.0, 0.0, 0.0};
};

// The process-wide table of named default colours, the materials of the
// lighting code, the two property ramps, and the one source of element
// symbols, names and standard atomic weights (atomic numbers 0..111).
// Built once as g_colorTable; afterwards only the current colours change.
class CColorTable
{
public:
    // Positions of the named single entries and of the first entry of each group.
    static constexpr int kLabel = 0;
    static constexpr int kPositiveMo = 1;
    static constexpr int kNegativeMo = 2;
    static constexpr int kGeneral = 3;
    static constexpr int kValence = 4; // free valences
    static constexpr int kSpoke = 5;   // bonds in the ball-and-spoke style
    static constexpr int kHydrogenBond = 6;
    static constexpr int kPlane = 7;
    static constexpr int kPoint = 8;
    static constexpr int kPickColor = 9;
    static constexpr int kConstraint = 10;
    static constexpr int kNoeConstraint = 11;
    static constexpr int kDynamicConstraint = 12;
    static constexpr int kTransition = 13;
    static constexpr int kCollision = 14;
    static constexpr int kCycle = 15;
    static constexpr int kSubstituent = 16;
    static constexpr int kBackground = 32;
    static constexpr int kPlaneBackground = 33;
    static constexpr int kRibbon = 36;
    static constexpr int kPlot = 37;
    static constexpr int kFirstCurve = 38;     // 7 plot curves
    static constexpr int kFirstChain = 45;     // unknown chain, then A..Z
    static constexpr int kFirstStructure = 72; // none, helix, sheet, turn
    static constexpr int kHetColor = 76;
    static constexpr int kFirstResidue = 77;  // generic peptide, then the 20 amino acids
    static constexpr int kFirstBase = 98;     // generic nucleotide, then A G T C U
    static constexpr int kFirstElement = 104; // atomic numbers 0..111
    static constexpr int kElementCount = 112;
    static constexpr int kEntryCount = 216;
    static constexpr int kRampSize = 257; // 0..255 values, 256 no value

    // Materials: default, positive and negative orbital phase, surfaces, bonds.
    static constexpr int kDefaultMaterial = 0;
    static constexpr int kSurfaceMaterial = 3;
    static constexpr int kBondMaterial = 4;

    CColorTable();
    // The group members below point into m_entries: a copy would alias.
    CColorTable(const CColorTable&) = delete;
    CColorTable& operator=(const CColorTable&) = delete;

    // Atomic number of the first element whose symbol equals the text exactly, or -1.
    int ElementFromSymbol(std::string_view symbol) const;
    // Upper-cases the symbol in place, then compares it with the upper-cased
    // element symbols; the atomic number or -1.
    int ElementFromSymbolNoCase(std::string& symbol) const;

    // The element entry of an atomic number, or null outside 0..111.
    const CColorEntry* FindElement(int atomicNumber) const;
    // Symbol, name and standard atomic weight of an element; "", "" and 0
    // outside 0..111.
    std::string ElementSymbol(int atomicNumber) const;
    std::string ElementName(int atomicNumber) const;
    double ElementMass(int atomicNumber) const;
    // Current colour of an element; the dummy atom's colour outside 0..111.
    uint32_t ElementColor(int atomicNumber) const;

    // The entry with this display name, or null.
    CColorEntry* FindByName(std::string_view name);
    const CColorEntry* FindByName(std::string_view name) const;

    // The colour labels are drawn in over the current "Background": the
    // "Label" entry, or black or white when the entry is too near the
    // background in brightness to be read on it (white labels on a white
    // picture).
    uint32_t LabelColor() const;

    // Copy the current colours aside and back, except "Label" and "Valence".
    void SaveColors();
    void RestoreColors();

    // Fills both ramps from material 3 and the current "Plane Background".
    void BuildPropertyRamp();

    bool m_flag = false;
    std::string m_schemeName;
    std::array<CMaterial, 5> m_materials{};
    std::array<CColorEntry, kEntryCount> m_entries{}; // in index order, groups as above
    // The groups by name, each indexed by its position (chain letter 1..26,
    // structure code, residue number 1..20, base number, atomic number).
    CColorEntry* const m_curveColors = &m_entries[kFirstCurve];
    CColorEntry* const m_chainColors = &m_entries[kFirstChain];
    CColorEntry* const m_structureColors = &m_entries[kFirstStructure];
    CColorEntry& m_hetColor = m_entries[kHetColor];
    CColorEntry* const m_residueColors = &m_entries[kFirstResidue];
    CColorEntry* const m_baseColors = &m_entries[kFirstBase];
    CColorEntry* const m_elementColors = &m_entries[kFirstElement];
    std::array<CRampEntry, kRampSize> m_propertyRamp{};
    std::array<CRampEntry, kRampSize> m_propertyRampLuma{};
};

// The one colour table, built during static initialisation.
extern CColorTable g_colorTable;
