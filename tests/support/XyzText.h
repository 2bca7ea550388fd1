#pragma once

// Molecules read from small XYZ texts made by a test.
#include "core/model/Molecule.h"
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
