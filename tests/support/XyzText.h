#pragma once

// Molecules read from small XYZ texts made by a test.
#include "core/molecule/Molecule.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <string>

// Reads the XYZ text into the molecule.
inline void ReadXyz(CMolecule& molecule, const std::string& xyz)
{
    CStream text;
    ASSERT_TRUE(text.OpenMemory());
    ASSERT_TRUE(text.WriteText(xyz));
    text.Rewind();
    CMsgStack messages;
    ASSERT_TRUE(molecule.ReadXYZ(text, messages));
}

// XYZ text of `atoms` carbon atoms on a cubic grid 4 A apart: far enough that
// no bonds are found, so a large molecule reads fast.
inline std::string GridXyz(int atoms)
{
    std::string text = std::to_string(atoms) + "\ngrid\n";
    for (int i = 0; i < atoms; ++i)
        text += "C " + std::to_string(4 * (i % 10)) + " " + std::to_string(4 * (i / 10 % 10)) +
                " " + std::to_string(4 * (i / 100)) + "\n";
    return text;
}
