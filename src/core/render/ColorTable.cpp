/*
 * Holds the built-in table of colours, symbols, names and masses, the lookups over it, and a
 * colour ramp derived from it. The constructor copies the rows and materials into the table and
 * builds the ramp last, because the ramp reads the surface material and the plane background
 * colour. Element lookups add the atomic number to kFirstElement, whereas name lookups scan all
 * entries. The ramp holds computed copies, so a later change to that material or colour shows in
 * it after BuildPropertyRamp has run again.
 */
#include "core/render/ColorTable.h"

#include "core/records/Card.h"
#include "core/storage/StringHelpers.h"

#include <algorithm>
#include <cassert>
#include <cmath>

// The constructor runs at program start and reads kEntryRows, which is defined further down. That
// works because the rows are plain literals, initialised before any constructor runs; a row type
// that needed run-time construction would still be empty at this point. Static objects of other
// source files must not rely on this table while they are being constructed, as the order between
// files is not fixed.
CColorTable g_colorTable;

namespace {

// One literal row of the built-in table. The value is a molar mass for amino acids and chemical
// elements and 0 for the other rows. Keep the fields to plain literal types, since g_colorTable is
// built from these rows during start-up.
struct CEntryRow
{
    int index;
    const char* symbol;
    const char* name;
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    double value;
};

// Every built-in entry at its index; symbols of entries without one are " ".
const CEntryRow kEntryRows[] = {
    {0, " ", "Label", 255, 255, 255, 0},
    {1, " ", "Positive MO", 67, 67, 255, 0},
    {2, " ", "Negative MO", 255, 0, 0, 0},
    {3, " ", "General", 187, 187, 187, 0},
    {4, " ", "Valence", 255, 255, 0, 0},
    {5, " ", "Spoke", 134, 134, 134, 0},
    {6, " ", "Hydrogen Bond", 192, 255, 64, 0},
    {7, " ", "Plane", 92, 255, 92, 0},
    {8, " ", "Point", 92, 255, 92, 0},
    {9, " ", "Pick Color", 160, 160, 0, 0},
    {10, " ", "Constraint", 220, 95, 220, 0},
    {11, " ", "NOE Constraint", 255, 119, 119, 0},
    {12, " ", "Dynamic Constraint", 95, 220, 220, 0},
    {13, " ", "Transition", 50, 50, 200, 0},
    {14, " ", "Collision", 255, 255, 0, 0},
    {15, " ", "Cycle", 16, 130, 200, 0},
    {16, " ", "Substituent", 193, 107, 81, 0},
    {17, " ", "CFD Group", 255, 165, 104, 0},
    {18, " ", "CFD", 204, 204, 255, 0},
    {19, " ", "Ring Arom CFD", 255, 255, 0, 0},
    {20, " ", "Ring Empty CFD", 255, 255, 128, 0},
    {21, " ", "HBD CFD", 64, 64, 255, 0},
    {22, " ", "HBD Center CFD", 128, 64, 255, 0},
    {23, " ", "HBD Empty CFD", 255, 128, 0, 0},
    {24, " ", "HBA Center CFD", 0, 255, 0, 0},
    {25, " ", "HBA LP CFD", 192, 255, 192, 0},
    {26, " ", "Neg. Charge CFD", 128, 0, 128, 0},
    {27, " ", "Pos. Charge CFD", 255, 64, 64, 0},
    {28, " ", "Hydrophobe CFD", 64, 128, 255, 0},
    {29, " ", "Excl Vol CFD", 0, 255, 255, 0},
    {30, " ", "HB Center CFD", 255, 192, 0, 0},
    {31, " ", "HB Empty CFD", 208, 96, 0, 0},
    {32, " ", "Background", 21, 136, 136, 0},
    {33, " ", "Plane Background", 170, 170, 170, 0},
    {34, " ", "DB Background", 68, 68, 68, 0},
    {35, " ", "Custom Builder", 68, 68, 68, 0},
    {36, " ", "Ribbon", 0, 221, 0, 0},
    {37, " ", "Plot", 136, 255, 136, 0},
    {38, "Curve0", "Curve Set 1", 255, 136, 136, 0},
    {39, "Curve1", "Curve Set 2", 255, 136, 255, 0},
    {40, "Curve2", "Curve Set 3", 136, 136, 255, 0},
    {41, "Curve3", "Curve Set 4", 255, 255, 136, 0},
    {42, "Curve4", "Curve Set 5", 136, 255, 136, 0},
    {43, "Curve5", "Curve Set 6", 136, 255, 255, 0},
    {44, "Curve6", "Curve Set 7", 68, 68, 68, 0},
    {45, " ", "Unknown Chain", 0, 0, 0, 0},
    {46, " ", "A Chain", 221, 0, 0, 0},
    {47, " ", "B Chain", 0, 0, 221, 0},
    {48, " ", "C Chain", 221, 221, 0, 0},
    {49, " ", "D Chain", 221, 0, 221, 0},
    {50, " ", "E Chain", 0, 221, 221, 0},
    {51, " ", "F Chain", 0, 221, 0, 0},
    {52, " ", "G Chain", 136, 136, 136, 0},
    {53, " ", "H Chain", 255, 187, 187, 0},
    {54, " ", "I Chain", 187, 187, 255, 0},
    {55, " ", "J Chain", 255, 255, 187, 0},
    {56, " ", "K Chain", 255, 187, 255, 0},
    {57, " ", "L Chain", 187, 255, 255, 0},
    {58, " ", "M Chain", 187, 255, 187, 0},
    {59, " ", "N Chain", 255, 255, 255, 0},
    {60, " ", "O Chain", 0, 136, 136, 0},
    {61, " ", "P Chain", 136, 136, 0, 0},
    {62, " ", "Q Chain", 0, 0, 136, 0},
    {63, " ", "R Chain", 0, 136, 0, 0},
    {64, " ", "S Chain", 136, 0, 0, 0},
    {65, " ", "T Chain", 136, 0, 136, 0},
    {66, " ", "U Chain", 0, 0, 0, 0},
    {67, " ", "V Chain", 34, 102, 102, 0},
    {68, " ", "W Chain", 102, 102, 34, 0},
    {69, " ", "X Chain", 34, 34, 102, 0},
    {70, " ", "Y Chain", 34, 102, 34, 0},
    {71, " ", "Z Chain", 102, 34, 34, 0},
    {72, " ", "Null Structure", 0, 221, 0, 0},
    {73, " ", "Helix", 221, 0, 0, 0},
    {74, " ", "Beta Sheet", 0, 0, 221, 0},
    {75, " ", "Turn", 221, 221, 0, 0},
    {76, "HET", "Het Color", 0, 0, 255, 0},
    {77, " ", "Generic Peptide", 0, 0, 0, 0},
    {78, "GLY", "Glycine", 0, 192, 255, 75.07},
    {79, "ALA", "Alanine", 0, 128, 0, 89.09},
    {80, "VAL", "Valine", 0, 128, 128, 117.15},
    {81, "LEU", "Leucine", 128, 0, 0, 131.17},
    {82, "ILE", "Isoleucine", 128, 0, 128, 131.17},
    {83, "SER", "Serine", 255, 128, 0, 105.09},
    {84, "THR", "Threonine", 128, 128, 128, 119.12},
    {85, "CYS", "Cysteine", 128, 128, 255, 121.15},
    {86, "MET", "Methionine", 128, 255, 128, 149.21},
    {87, "PHE", "Phenylalanine", 192, 255, 255, 165.19},
    {88, "TYR", "Tyrosine", 255, 128, 128, 181.19},
    {89, "TRP", "Tryptophan", 255, 192, 255, 204.23},
    {90, "ASP", "Aspartic Acid", 255, 255, 128, 133.1},
    {91, "ASN", "Asparagine", 255, 255, 255, 132.12},
    {92, "GLU", "Glutamic Acid", 0, 0, 255, 147.13},
    {93, "GLN", "Glutamine", 0, 255, 0, 146.15},
    {94, "ARG", "Arginine", 0, 255, 255, 174.2},
    {95, "HIS", "Histidine", 255, 0, 0, 155.16},
    {96, "LYS", "Lysine", 255, 0, 255, 146.19},
    {97, "PRO", "Proline", 255, 192, 0, 115.13},
    {98, " ", "Generic Nucleotide", 0, 0, 0, 0},
    {99, "A", "Adenine", 128, 128, 176, 0},
    {100, "G", "Guanine", 128, 176, 176, 0},
    {101, "T", "Thymine", 176, 128, 128, 0},
    {102, "C", "Cytosine", 128, 176, 128, 0},
    {103, "U", "Uracil", 176, 128, 176, 0},
    {104, "Lig", "Dummy", 255, 255, 0, 0},
    {105, "H", "Hydrogen", 255, 255, 255, 1.008},
    {106, "He", "Helium", 255, 59, 0, 4.003},
    {107, "Li", "Lithium", 255, 119, 0, 6.941},
    {108, "Be", "Beryllium", 0, 255, 0, 9.012},
    {109, "B", "Boron", 255, 179, 0, 10.811},
    {110, "C", "Carbon", 132, 132, 132, 12.011},
    {111, "N", "Nitrogen", 140, 140, 200, 14.007},
    {112, "O", "Oxygen", 230, 35, 35, 15.999},
    {113, "F", "Fluorine", 255, 255, 160, 18.998},
    {114, "Ne", "Neon", 255, 59, 0, 20.18},
    {115, "Na", "Sodium", 252, 255, 0, 22.99},
    {116, "Mg", "Magnesium", 71, 0, 255, 24.305},
    {117, "Al", "Aluminum", 255, 0, 252, 26.982},
    {118, "Si", "Silicon", 125, 125, 125, 28.086},
    {119, "P", "Phosphorus", 255, 179, 0, 30.974},
    {120, "S", "Sulfur", 255, 255, 0, 32.066},
    {121, "Cl", "Chlorine", 127, 255, 0, 35.453},
    {122, "Ar", "Argon", 255, 59, 0, 39.948},
    {123, "K", "Potassium", 255, 0, 0, 39.098},
    {124, "Ca", "Calcium", 255, 0, 0, 40.078},
    {125, "Sc", "Scandium", 0, 255, 0, 44.956},
    {126, "Ti", "Titanium", 0, 255, 0, 47.88},
    {127, "V", "Vanadium", 0, 255, 0, 50.942},
    {128, "Cr", "Chromium", 0, 255, 0, 51.996},
    {129, "Mn", "Manganese", 0, 255, 0, 54.938},
    {130, "Fe", "Iron", 0, 255, 0, 55.847},
    {131, "Co", "Cobalt", 0, 255, 0, 58.933},
    {132, "Ni", "Nickel", 0, 255, 0, 58.69},
    {133, "Cu", "Copper", 0, 255, 0, 63.546},
    {134, "Zn", "Zinc", 0, 255, 0, 65.39},
    {135, "Ga", "Gallium", 255, 59, 0, 69.723},
    {136, "Ge", "Germanium", 150, 150, 150, 72.61},
    {137, "As", "Arsenic", 255, 59, 0, 74.922},
    {138, "Se", "Selenium", 255, 59, 0, 78.96},
    {139, "Br", "Bromine", 200, 35, 35, 79.904},
    {140, "Kr", "Krypton", 255, 59, 0, 83.8},
    {141, "Rb", "Rubidium", 255, 0, 0, 85.468},
    {142, "Sr", "Strontium", 255, 0, 0, 87.62},
    {143, "Y", "Yttrium", 0, 255, 0, 88.906},
    {144, "Zr", "Zirconium", 0, 255, 0, 91.224},
    {145, "Nb", "Niobium", 0, 255, 0, 92.906},
    {146, "Mo", "Molybdenum", 0, 255, 0, 95.94},
    {147, "Tc", "Technetium", 0, 255, 0, 98},
    {148, "Ru", "Ruthenium", 0, 255, 0, 101.07},
    {149, "Rh", "Rhodium", 0, 255, 0, 102.906},
    {150, "Pd", "Palladium", 0, 255, 0, 106.42},
    {151, "Ag", "Silver", 0, 255, 0, 107.868},
    {152, "Cd", "Cadmium", 0, 255, 0, 112.411},
    {153, "In", "Indium", 255, 149, 0, 114.82},
    {154, "Sn", "Tin", 175, 175, 175, 118.71},
    {155, "Sb", "Antimony", 255, 149, 0, 121.75},
    {156, "Te", "Tellurium", 255, 149, 0, 127.6},
    {157, "I", "Iodine", 138, 43, 226, 126.904},
    {158, "Xe", "Xenon", 255, 149, 0, 131.29},
    {159, "Cs", "Cesium", 255, 0, 0, 132.905},
    {160, "Ba", "Barium", 255, 0, 0, 137.327},
    {161, "La", "Lanthanum", 0, 255, 0, 138.906},
    {162, "Ce", "Cerium", 179, 0, 255, 140.115},
    {163, "Pr", "Praseodymium", 179, 0, 255, 140.908},
    {164, "Nd", "Neodymium", 179, 0, 255, 144.24},
    {165, "Pm", "Promethium", 179, 0, 255, 145},
    {166, "Sm", "Samarium", 179, 0, 255, 150.36},
    {167, "Eu", "Europium", 179, 0, 255, 151.965},
    {168, "Gd", "Gadolinium", 179, 0, 255, 157.25},
    {169, "Tb", "Terbium", 179, 0, 255, 158.925},
    {170, "Dy", "Dysprosium", 179, 0, 255, 162.5},
    {171, "Ho", "Holmium", 179, 0, 255, 164.93},
    {172, "Er", "Erbium", 179, 0, 255, 167.26},
    {173, "Tm", "Thulium", 179, 0, 255, 168.934},
    {174, "Yb", "Ytterbium", 179, 0, 255, 173.04},
    {175, "Lu", "Lutetium", 179, 0, 255, 174.967},
    {176, "Hf", "Hafnium", 0, 255, 0, 178.49},
    {177, "Ta", "Tantalum", 0, 255, 0, 180.948},
    {178, "W", "Tungsten", 0, 255, 0, 183.85},
    {179, "Re", "Rhenium", 0, 255, 0, 186.207},
    {180, "Os", "Osmium", 0, 255, 0, 190.2},
    {181, "Ir", "Iridium", 0, 255, 0, 192.22},
    {182, "Pt", "Platinum", 0, 255, 0, 195.08},
    {183, "Au", "Gold", 0, 255, 0, 196.966},
    {184, "Hg", "Mercury", 0, 255, 0, 200.59},
    {185, "Tl", "Thallium", 5, 0, 255, 204.383},
    {186, "Pb", "Lead", 5, 0, 255, 207.2},
    {187, "Bi", "Bismuth", 5, 0, 255, 208.98},
    {188, "Po", "Polonium", 5, 0, 255, 209},
    {189, "At", "Astatine", 255, 196, 84, 210},
    {190, "Rn", "Radon", 5, 0, 255, 222},
    {191, "Fr", "Francium", 5, 0, 255, 223},
    {192, "Ra", "Radium", 5, 0, 255, 226.025},
    {193, "Ac", "Actinium", 5, 0, 255, 227.028},
    {194, "Th", "Thorium", 5, 0, 255, 232.038},
    {195, "Pa", "Protactinium", 5, 0, 255, 231.036},
    {196, "U", "Uranium", 5, 0, 255, 238.029},
    {197, "Np", "Neptunium", 5, 0, 255, 237.048},
    {198, "Pu", "Plutonium", 5, 0, 255, 244},
    {199, "Am", "Americium", 5, 0, 255, 243},
    {200, "Cm", "Curium", 5, 0, 255, 247},
    {201, "Bk", "Berkelium", 5, 0, 255, 247},
    {202, "Cf", "Californium", 5, 0, 255, 251},
    {203, "Es", "Einsteinium", 5, 0, 255, 252},
    {204, "Fm", "Fermium", 5, 0, 255, 257},
    {205, "Md", "Mendelevium", 5, 0, 255, 258},
    {206, "No", "Nobelium", 5, 0, 255, 259},
    {207, "Lr", "Lawrencium", 5, 0, 255, 260},
    {208, "Rf", "Rutherfordium", 5, 0, 255, 261},
    {209, "Db", "Dubnium", 5, 0, 255, 262},
    {210, "Sg", "Seaborgium", 5, 0, 255, 266},
    {211, "Bh", "Bohrium", 5, 0, 255, 264},
    {212, "Hs", "Hassium", 5, 0, 255, 277},
    {213, "Mt", "Meitnerium", 5, 0, 255, 268},
    {214, "Ds", "Darmstadtium", 5, 0, 255, 281},
    {215, "Rg", "Roentgenium", 5, 0, 255, 272},
};
// Checks the number of rows, not their indices: a row with a repeated index would still compile,
// overwrite its twin in the constructor and leave another entry without data.
static_assert(sizeof(kEntryRows) / sizeof(kEntryRows[0]) == CColorTable::kEntryCount);

// The position matters: the constructor copies these one to one into m_materials, and
// BuildPropertyRamp picks its diffuse and alpha values from there by kSurfaceMaterial.
const CMaterial kDefaultMaterials[5] = {
    {1.0f, 1.0f, 1.0f, 0.25f, 0.7f, 0.35f, 0.0f, 128.0f, 1.0f},
    {0.2f, 0.2f, 1.0f, 0.25f, 0.6f, 0.35f, 0.0f, 128.0f, 0.5f},
    {1.0f, 0.0f, 0.0f, 0.25f, 0.6f, 0.35f, 0.0f, 128.0f, 0.5f},
    {0.8f, 0.8f, 0.8f, 0.25f, 1.0f, 0.35f, 0.0f, 64.0f, 0.5f},
    {1.0f, 1.0f, 1.0f, 0.54f, 0.0f, 0.94f, 0.0f, 10.0f, 0.5f},
};

uint8_t TruncByte(double value)
{
    // Truncated toward zero: the hue step just past green is (0, 255, 1),
    // its blue 255 * 0.0078... lying a hair below 2.
    const double v = std::floor(value);
    // The limits are applied before the cast because converting a double outside the range of
    // uint8_t is undefined. So -0.5 floors to -1 and becomes 0, and 300 becomes 255.
    return static_cast<uint8_t>(v < 0.0 ? 0.0 : (v > 255.0 ? 255.0 : v));
}

// One ramp step and its luminance form from a colour in 0..1.
void FillRampStep(const double rgb[3], double diffuse, double alpha, CRampEntry& step,
                  CRampEntry& luma)
{
    // Diffuse dims the three colour channels but not alpha. The bytes are cut to whole numbers
    // within 0 to 255, while the two double arrays keep the exact product.
    for (int k = 0; k < 3; ++k) {
        const double c = rgb[k] * diffuse;
        step.m_bytes[k] = TruncByte(255.0 * c);
        step.m_rgba[k] = c;
        step.m_drawRgba[k] = c;
    }
    step.m_bytes[3] = TruncByte(255.0 * alpha);
    step.m_rgba[3] = alpha;
    step.m_drawRgba[3] = alpha;

    // Weighted from the bytes already truncated above, and truncated once more: bytes (255, 0, 0)
    // give 76.5, stored as 76.
    const uint8_t l =
        TruncByte(0.3 * step.m_bytes[0] + 0.59 * step.m_bytes[1] + 0.11 * step.m_bytes[2]);
    luma.m_bytes[0] = l;
    luma.m_bytes[1] = l;
    // Red and green carry the luminance and blue stays 0, as in lumaRgba below, so the byte and
    // double forms describe the same colour.
    luma.m_bytes[2] = 0;
    luma.m_bytes[3] = step.m_bytes[3];
    // Taken from the untruncated channels, so it can differ slightly from the byte form: full red
    // gives 0.3 here, against 76 / 255 = 0.298.
    const double ld = 0.3 * step.m_rgba[0] + 0.59 * step.m_rgba[1] + 0.11 * step.m_rgba[2];
    const double lumaRgba[4] = {ld, ld, 0.0, alpha};
    for (int k = 0; k < 4; ++k) {
        luma.m_rgba[k] = lumaRgba[k];
        luma.m_drawRgba[k] = lumaRgba[k];
    }
}

// Brightness 0..1 of a packed colour (red in the low byte).
double Luma(uint32_t packed)
{
    // The top byte is ignored, so alpha has no influence on the result. The weights add up to 1,
    // which puts white at about 1 and black at 0. The built-in background (21, 136, 136) gives
    // (6.3 + 80.24 + 14.96) / 255, about 0.4.
    const double red = packed & 0xFF;
    const double green = (packed >> 8) & 0xFF;
    const double blue = (packed >> 16) & 0xFF;
    return (0.3 * red + 0.59 * green + 0.11 * blue) / 255.0;
}

} // namespace

// The current and default colours start out equal. The saved colour is not taken from the
// argument; it gets its value from SaveColors or from a record through Read.
CColorEntry::CColorEntry(uint32_t color, std::string symbol, std::string name, double value)
    : m_color(color), m_defaultColor(color), m_symbol(std::move(symbol)), m_name(std::move(name)),
      m_value(value)
{}

// Read takes the fields in exactly this order, and nothing written here names a field, so both
// methods have to change together. A new field belongs at the end, where a shorter record leaves
// it 0 or empty instead of shifting the fields after it.
void CColorEntry::Write(CCard& card) const
{
    card.PutUInt(m_color);
    card.PutUInt(m_defaultColor);
    card.PutUInt(m_savedColor);
    card.PutString(m_symbol);
    card.PutString(m_name);
    card.PutDouble(m_value);
}

void CColorEntry::Read(CCard& card)
{
    // Fields past the end of the record read as 0 or empty, by the card's rule.
    (void)card.GetUInt(m_color);
    (void)card.GetUInt(m_defaultColor);
    (void)card.GetUInt(m_savedColor);
    (void)card.GetString(m_symbol);
    (void)card.GetString(m_name);
    (void)card.GetDouble(m_value);
}

// The saved and default colours count too, so two entries that draw alike can still be unequal.
// The values are compared exactly, without a tolerance.
bool CColorEntry::operator==(const CColorEntry& other) const
{
    return m_color == other.m_color && m_defaultColor == other.m_defaultColor &&
           m_savedColor == other.m_savedColor && m_symbol == other.m_symbol &&
           m_name == other.m_name && m_value == other.m_value;
}

CColorTable::CColorTable() : m_schemeName("Quorvat `02")
{
    // Each row goes to the entry named by its index field, not by its position in the list, so the
    // rows may be reordered but not renumbered.
    for (const CEntryRow& row : kEntryRows)
        m_entries[row.index] =
            CColorEntry(PackColor(row.red, row.green, row.blue), row.symbol, row.name, row.value);
    for (int i = 0; i < 5; ++i)
        m_materials[i] = kDefaultMaterials[i];
    BuildPropertyRamp();
}

// The result is the offset from kFirstElement, so "Co" gives 27. Case matters: "CO" matches
// nothing and gives -1. Zero is a real hit, the "Lig" dummy, so callers have to test for a
// negative result. Searching only the element entries matters because nucleotides share symbols
// with elements, such as "C" for cytosine and carbon.
int CColorTable::ElementFromSymbol(std::string_view symbol) const
{
    for (int z = 0; z < kElementCount; ++z)
        if (m_entries[kFirstElement + z].m_symbol == symbol)
            return z;
    return -1;
}

// Changes the caller's string to upper case, even when nothing is found. "hg" becomes "HG",
// matches "Hg" without regard to case and gives 80.
int CColorTable::ElementFromSymbolNoCase(std::string& symbol) const
{
    MakeUpper(symbol);
    for (int z = 0; z < kElementCount; ++z)
        if (EqualsNoCase(m_entries[kFirstElement + z].m_symbol, symbol))
            return z;
    return -1;
}

// The range check the other element getters rely on: each of them turns the null result into its
// own fallback. Zero is accepted and gives the dummy entry. The pointer leads into the table
// itself, so it shows later colour changes and must not outlive the table.
const CColorEntry* CColorTable::FindElement(int atomicNumber) const
{
    if (atomicNumber < 0 || atomicNumber >= kElementCount)
        return nullptr;
    return &m_entries[kFirstElement + atomicNumber];
}

std::string CColorTable::ElementSymbol(int atomicNumber) const
{
    const CColorEntry* pEntry = FindElement(atomicNumber);
    return pEntry ? pEntry->m_symbol : std::string();
}

std::string CColorTable::ElementName(int atomicNumber) const
{
    const CColorEntry* pEntry = FindElement(atomicNumber);
    return pEntry ? pEntry->m_name : std::string();
}

// A mass of 0 does not prove that the number is out of range, since the dummy entry also stores 0.
double CColorTable::ElementMass(int atomicNumber) const
{
    const CColorEntry* pEntry = FindElement(atomicNumber);
    return pEntry ? pEntry->m_value : 0.0;
}

// A number out of range takes the colour of the first element entry, so a caller always has a
// colour to draw with.
uint32_t CColorTable::ElementColor(int atomicNumber) const
{
    const CColorEntry* pEntry = FindElement(atomicNumber);
    return pEntry ? pEntry->m_color : m_entries[kFirstElement].m_color;
}

// Compares names exactly, including case, and returns the first match. The pointer allows the
// entry to be changed in place; after recolouring the plane background this way, BuildPropertyRamp
// has to run for the ramp to follow.
CColorEntry* CColorTable::FindByName(std::string_view name)
{
    for (CColorEntry& entry : m_entries)
        if (entry.m_name == name)
            return &entry;
    return nullptr;
}

// The cast lets both overloads share one loop. The scan writes nothing, and the result becomes
// const again on return.
const CColorEntry* CColorTable::FindByName(std::string_view name) const
{
    return const_cast<CColorTable*>(this)->FindByName(name);
}

// Gives the label colour as set when it stands out from the background, otherwise black or white.
// The stored label entry is not changed, so the chosen colour comes back as soon as the background
// allows it.
uint32_t CColorTable::LabelColor() const
{
    // Below this difference in brightness a label is lost on the background.
    constexpr double kLegibleDifference = 0.3;
    constexpr uint32_t kOpaqueBlack = 0xFF000000;
    constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;
    const uint32_t label = m_entries[kLabel].m_color;
    const double background = Luma(m_entries[kBackground].m_color);
    // With the built-in colours the white label has a brightness of about 1 and the background
    // about 0.4; the difference of 0.6 keeps the label. A white label on a background of 0.8
    // differs by only 0.2 and is replaced.
    if (std::fabs(Luma(label) - background) >= kLegibleDifference)
        return label;
    // Splitting at 0.5 leaves a difference of about 0.5 or more in either case, well above the
    // limit: a background of 0.8 gets black, and one of exactly 0.5 gets white.
    return background > 0.5 ? kOpaqueBlack : kOpaqueWhite;
}

// Keeps one level of saved colours, so a second call overwrites the first. Label and valence are
// left out here and in RestoreColors; the two conditions have to stay the same, or an entry would
// be restored from a colour that was never saved.
void CColorTable::SaveColors()
{
    for (int i = 0; i < kEntryCount; ++i)
        if (i != kLabel && i != kValence)
            m_entries[i].m_savedColor = m_entries[i].m_color;
}

// Expects saved colours from SaveColors or a record. Label and valence keep their current colours,
// including changes made since the save. The saved colours remain, so restoring twice gives the
// same result.
void CColorTable::RestoreColors()
{
    for (int i = 0; i < kEntryCount; ++i)
        if (i != kLabel && i != kValence)
            m_entries[i].m_color = m_entries[i].m_savedColor;
}

// Fills 257 steps in both ramps: 0 to 255 run through the hues, and 256 stands for a missing
// value. Call it again after changing the diffuse or alpha of the surface material or the plane
// background colour.
void CColorTable::BuildPropertyRamp()
{
    const double diffuse = m_materials[kSurfaceMaterial].m_diffuse;
    const double alpha = m_materials[kSurfaceMaterial].m_alpha;
    for (int i = 0; i < 256; ++i) {
        double rgb[3];
        // 240 / 255 degrees per step: red at 0, blue at 255.
        HsvToRgb(i * 0.9411764705882353, 1.0, 1.0, &rgb[0], &rgb[1], &rgb[2]);
        FillRampStep(rgb, diffuse, alpha, m_propertyRamp[i], m_propertyRampLuma[i]);
    }
    // Unpacks the plane background, red in the low byte, to the 0 to 1 range that FillRampStep
    // expects. The built-in grey of 170 becomes 170 / 255 = 0.667 per channel, and is then dimmed
    // by the same diffuse factor as the hues.
    const uint32_t noValue = m_entries[kPlaneBackground].m_color;
    const double rgb[3] = {(noValue & 0xFF) / 255.0, ((noValue >> 8) & 0xFF) / 255.0,
                           ((noValue >> 16) & 0xFF) / 255.0};
    FillRampStep(rgb, diffuse, alpha, m_propertyRamp[256], m_propertyRampLuma[256]);
}

// Converts a hue in degrees, with saturation and value from 0 to 1, into channels from 0 to 1.
// Inputs outside their range are cut to the nearest limit, and the hue does not wrap round: -30
// counts as 0, which is red, not as 330.
void HsvToRgb(double hue, double saturation, double value, double* pRed, double* pGreen,
              double* pBlue)
{
    const double h = std::clamp(hue, 0.0, 360.0);
    const double s = std::clamp(saturation, 0.0, 1.0);
    const double v = std::clamp(value, 0.0, 1.0);
    // Without saturation the colour is a grey of the given value, and the hue plays no part.
    if (s == 0.0) {
        *pRed = *pGreen = *pBlue = v;
    } else if (h < 360.0) {
        // Each sector spans 60 degrees, and f is the position within it. Across a sector one
        // channel stays at v, one at the minimum p, and the third falls (q) or rises (t). Hue 80
        // with full saturation and value gives sector 1 and f = 0.333, so p = 0 and q = 0.667; row
        // 1 yields (0.667, 1, 0), a yellowish green.
        const double sector = h / 60.0;
        const int i = static_cast<int>(sector);
        const double f = sector - i;
        const double p = v * (1.0 - s);
        const double q = v * (1.0 - s * f);
        const double t = v * (1.0 - s * (1.0 - f));
        const double sectors[6][3] = {{v, t, p}, {q, v, p}, {p, v, t},
                                      {p, q, v}, {t, p, v}, {v, p, q}};
        // The limit of 5 keeps the index inside the table even if a hue just below 360 were
        // rounded up to 6 by the division.
        const double* rgb = sectors[std::min(i, 5)];
        *pRed = rgb[0];
        *pGreen = rgb[1];
        *pBlue = rgb[2];
    }
    *pRed = std::clamp(*pRed, 0.0, 1.0);
    *pGreen = std::clamp(*pGreen, 0.0, 1.0);
    *pBlue = std::clamp(*pBlue, 0.0, 1.0);
}
