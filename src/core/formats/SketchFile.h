#pragma once

#include <array>
#include <cstdint>
#include <string>

class CFragment;
class CStream;

// 2-D structure drawings in the sketch format, as binary records or as
// keyword text lines with the same numeric codes: atoms with page
// coordinates, element symbol, charge and mass difference; bonds with their
// two atoms (object indices), type and wedge.  On reading, the drawing is
// scaled so that the first bond has its ideal length.
class CSketchFile
{
public:
    CSketchFile();

    // The code of the keyword that equals the text exactly; 0 for none.
    int KeywordCode(const std::string& keyword) const;
    // 2, or 3 once a z coordinate was read.
    int Dimension() const { return m_dimension; }

    // Write the fragment with every atom position transformed by the
    // column-major 4 x 4 matrix (divided by w).  Atoms of element 0 are not
    // written, nor free valences and their bonds unless withHydrogens; bonds
    // to atoms that are not written are left out.  False when a write failed.
    [[nodiscard]] bool WriteBinary(CStream& out, CFragment& fragment, const double m[16],
                                   bool withHydrogens);
    [[nodiscard]] bool WriteText(CStream& out, CFragment& fragment, const double m[16],
                                 bool withHydrogens);
    // Read into an empty fragment.  False when the data ends before the
    // end-sketch record or holds a coordinate that is not a finite number;
    // the text reader also for a sketch without atoms.
    [[nodiscard]] bool ReadBinary(CStream& in, CFragment& fragment);
    [[nodiscard]] bool ReadText(CStream& in, CFragment& fragment);

private:
    struct CKeyword
    {
        uint8_t code;
        const char* text;
    };

    std::array<CKeyword, 12> m_keywords;
    int m_dimension = 2;
};
