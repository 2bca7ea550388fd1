#pragma once

// Helpers for the property-archive tests: what a writer puts into a memory
// stream, and the archive's two forms as bytes.

#include "core/records/PropertyArchive.h"
#include "core/storage/Stream.h"

#include "MemoryStreamBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

// The bytes a writer puts into a fresh memory stream with the given line end.
inline std::string Written(const std::function<bool(CStream&)>& write, int lineEnd = 1)
{
    CStream stream;
    EXPECT_TRUE(stream.OpenMemory());
    stream.SetLineEnd(lineEnd);
    EXPECT_TRUE(write(stream));
    return MemoryBytes(stream);
}

inline std::string BinaryOf(const CPropertyArchive& archive)
{
    return Written([&](CStream& s) { return archive.WriteBinary(s); });
}

inline std::string TextOf(const CPropertyArchive& archive, int lineEnd = 1)
{
    return Written([&](CStream& s) { return archive.WriteAllText(s); }, lineEnd);
}

// Archives of every shape for the round-trip tests of both forms: empty, one
// value, value matrices with and without labels, texts that need quoting.
using ArchiveBuild = std::function<void(CPropertyArchive&)>;

inline std::vector<ArchiveBuild> ArchiveBuilds()
{
    return {
        [](CPropertyArchive&) {},
        [](CPropertyArchive& a) {
            const double homo = -9.456789;
            a.SetValues("E_HOMO", 1, 1, &homo);
        },
        [](CPropertyArchive& a) {
            const double dipole[] = {0.5, -1.25, 2.0};
            a.SetValues("DIPOLE_VEC", 1, 3, dipole, "DEBYE");
            const double charges[] = {0.125, -0.25, 1e-5, 0.0, 1.5e10, -3e-7};
            a.SetValues("MULCHARGES", 3, 2, charges, "BYATOM");
            std::vector<double>* pModes = a.SetValues("FREQ_MODES", 1, 300, nullptr);
            for (std::size_t i = 0; i < pModes->size(); ++i)
                (*pModes)[i] = 0.25 * static_cast<double>(i) - 20.0;
            const double nan[] = {std::numeric_limits<double>::quiet_NaN(), 1.0};
            a.SetValues("GAPS", 1, 2, nan);
        },
        [](CPropertyArchive& a) {
            a.SetStringList("PROP_KEYWORDS", {"OPT", "B3LYP", "6-31G*", "Mixed Case"});
            a.SetStringList("ONE", {"single"});
            const std::vector<std::string> texts{"",          "quote \" backslash \\", "\\\"",
                                                 "tab\there", "'apostrophe'",          "END"};
            a.SetStrings("ODD TEXTS", 3, 2, &texts);
            a.SetStringList("EMPTY_TEXT", {""});
            // Longer than any buffer of the line reader or the formatter.
            a.SetStringList("LONG_TEXT",
                            {std::string(3000, 'x') + "\" \\ " + std::string(3000, 'y')});
            const double value = 2.0;
            a.SetValues("1ST KEY", 1, 1, &value);
        },
        [](CPropertyArchive& a) {
            std::vector<double>* pModes = a.SetValues("FREQ_MODES", 30, 27, nullptr, "BYATOM");
            for (std::size_t i = 0; i < pModes->size(); ++i)
                (*pModes)[i] = 0.125 * static_cast<double>(i) - 40.0; // exact in text too
            a.SetStringList("PROP_KEYWORDS", {"OPT", "", "quote \" and \\"});
        },
    };
}
