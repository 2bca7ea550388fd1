#pragma once

#include <cstdint>
#include <optional>
#include <string>

class CFragment;
class CMsgStack;
class CStream;

// Plain XYZ coordinate files: one atom per line, an element and x, y, z in
// angstrom.

// Writes the standard form: the atom count, a comment line holding the
// fragment's name, then "%-3s %13.6f %13.6f %13.6f" for every atom in list
// order (dummies and free valences included).  False when a write failed.
[[nodiscard]] bool WriteXYZ(CFragment& fragment, CStream& stream);

// Reads the frames of an XYZ file one after another.  A frame is a count
// line (a whole number alone), a comment line and that many atom lines; a
// file without a count line is one frame of atom lines, as the older plain
// lists are written.  Blank lines between frames and inside an atom block are
// passed over.  Atom lines of fewer than four fields and lines whose first
// field is no element (a symbol or an atomic number 1..103) give no atom;
// fields after z are ignored.  Line numbers in messages count from the start
// of the stream.  The stream must outlive the reader.
class CXyzReader
{
public:
    enum class Frame
    {
        Read,  // a frame was read into the fragment
        End,   // no frame is left; the fragment is unchanged
        Failed // a coordinate is no finite number: message, fragment unchanged,
               // the rest of the frame passed over
    };

    explicit CXyzReader(CStream& stream) : m_stream(stream) {}

    // Appends the atoms of the next frame to an empty fragment, then single
    // bonds between atoms closer than their scaled bonding radii, and sets
    // each atom's hybrid code to its neighbour count (50 from 7 on).  A frame
    // that ends before its count of atom lines is read with a warning.
    [[nodiscard]] Frame ReadFrame(CFragment& fragment, CMsgStack& messages);
    // The line on which the next frame starts; 0 when no frame is left.
    int32_t NextFrameLine();

private:
    bool NextLine(std::string& line);
    // Passes over the rest of a frame whose atom line could not be read.
    void SkipFrame(const std::optional<int>& count, int atomLines);
    // The next line that is not blank, kept for the next NextLine.
    bool PeekContentLine();

    CStream& m_stream;
    int32_t m_lineNumber = 0;
    std::string m_pending; // a line read ahead and not yet taken
    bool m_hasPending = false;
};

// Reads the first frame of an XYZ file as CXyzReader::ReadFrame does; an
// empty file gives an empty fragment.  When more frames follow, they are not
// read and a warning says so.  False, with a message and the fragment
// unchanged, for a coordinate that is not a finite number.
[[nodiscard]] bool ReadXYZ(CFragment& fragment, CStream& stream, CMsgStack& messages);
