/*
 * Checks how the words of a request text are read and rewritten, and how a list uses them to match
 * requests. The first two tests are tables: one runs functions on a whole request, the other runs
 * functions that change a single value in place. The last test goes through a list, where names,
 * stream names and volumes are found by the same rules.
 */
#include "core/surfaces/GraphicsRequestParser.h"

#include "core/storage/EntityClass.h"
#include "core/surfaces/Graphics.h"
#include "core/surfaces/IsoSurface.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using Parser = CGraphicsRequestParser;

TEST(CGraphicsRequestParser, ReadsAndRewritesRequestWords)
{
    struct Case
    {
        // std::function hides the differing signatures, so functions that return their result can
        // share one column.
        std::function<std::string(const std::string&)> rewrite;
        const char* request;
        const char* result;
    };
    // A word ends at a tab as well as at a blank. A missing volume reads as empty, while a missing
    // resolution reads as "med". GetResolution turns "high" into "HIGH", but NormalizeResolution
    // leaves it as written. Offsets are braced in surface, volume and property, not in value, and
    // what is braced already stays the same. MarkPropertyOrbital puts the property in capitals and
    // adds bars just for orbitals: homo{-1} becomes |HOMO{-1}|, potential becomes POTENTIAL.
    const Case cases[] = {
        {Parser::GetSurface, "Surface=HOMO-1\tproperty=x", "HOMO-1"},
        {Parser::GetVolume, "surface=density", ""},
        {Parser::GetResolution, "surface=density", "med"},
        {Parser::GetResolution, "resolution=Medium", "med"},
        {Parser::GetResolution, "resolution=high", "HIGH"},
        {Parser::BraceOrbitalOffsets, "surface=HOMO-1 property=lumo+12 value=homo-1",
         "surface=HOMO{-1} property=lumo{+12} value=homo-1"},
        {Parser::BraceOrbitalOffsets, "surface=homo-1", "surface=homo{-1}"},
        {Parser::BraceOrbitalOffsets, "volume=HOMO-1 surface=HOMO-1 property=|bhomo-2|",
         "volume=HOMO{-1} surface=HOMO{-1} property=|bhomo{-2}|"},
        {Parser::BraceOrbitalOffsets, "surface=HOMO{-1} property=SOMO",
         "surface=HOMO{-1} property=SOMO"},
        {Parser::RemoveOrbitalBraces, "surface=HOMO{-1} volume=alum{+2}",
         "surface=HOMO-1 volume=alum+2"},
        {Parser::RemoveOrbitalBraces, "volume=HOMO{-1} surface=AHOMO{-2} property=|LUMO{+1}| x",
         "volume=HOMO-1 surface=AHOMO-2 property=|LUMO+1| x"},
        {Parser::MarkPropertyOrbital, "surface=density property=homo{-1}",
         "surface=density property=|HOMO{-1}|"},
        {Parser::MarkPropertyOrbital, "PROPERTY=homo{-1}", "PROPERTY=|HOMO{-1}|"},
        {Parser::MarkPropertyOrbital, "PROPERTY=potential", "PROPERTY=POTENTIAL"},
        {Parser::MarkPropertyOrbital, "surface=density value=0.1", "surface=density value=0.1"},
        {Parser::GetProperty, "property=| value=1", ""},
        {Parser::GetValue, "SURFACE=HOMO VALUE=0.05", "0.05"},
        {Parser::NormalizeResolution, "resolution=Medium pending", "resolution=med pending"},
        {Parser::NormalizeResolution, "resolution=high", "resolution=high"},
        {Parser::RemoveBars, "property=|HOMO|", "property=HOMO"},
        {Parser::NormalizeResolution, "surface=x RESOLUTION=MEDIUM", "surface=x RESOLUTION=med"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rewrite(c.request), c.result) << c.request;
    EXPECT_TRUE(Parser::IsDependent("surface=density dependent"));
    EXPECT_FALSE(Parser::IsDependent("surface=density"));
    // The two tests look for their own word independently, so a text with both words is pending
    // and completed at once.
    EXPECT_TRUE(Parser::IsPending("volume=homo Pending completed"));
    EXPECT_TRUE(Parser::IsCompleted("volume=homo Pending completed"));
    EXPECT_FALSE(Parser::IsCompleted("volume=homo PENDING"));
}

TEST(CGraphicsRequestParser, RewritesOneValue)
{
    struct Case
    {
        // These functions return nothing and edit their argument, so a plain function pointer is
        // enough.
        void (*rewrite)(std::string&);
        const char* value;
        const char* result;
    };
    // A leading A or B is kept before the orbital name, and a sign without digits is still braced.
    // SOMO takes no offset and stays untouched. MarkOrbitalValue keeps the case of the letters,
    // unlike MarkPropertyOrbital above.
    const Case cases[] = {
        {Parser::BraceValueOffset, "HOMO-", "HOMO{-}"},
        {Parser::BraceValueOffset, "BLUMO+3", "BLUMO{+3}"},
        {Parser::BraceValueOffset, "homo-1", "homo{-1}"},
        {Parser::BraceValueOffset, "ahomo-12", "ahomo{-12}"},
        {Parser::BraceValueOffset, "HOMO{-1}", "HOMO{-1}"},
        {Parser::BraceValueOffset, "HOMO", "HOMO"},
        {Parser::BraceValueOffset, "LUMO", "LUMO"},
        {Parser::BraceValueOffset, "SOMO", "SOMO"},
        {Parser::BraceValueOffset, "SOMO-1", "SOMO-1"},
        {Parser::MarkOrbitalValue, "bhomo{-1}", "|bhomo{-1}|"},
        {Parser::MarkOrbitalValue, "ALUMO", "|ALUMO|"},
        {Parser::MarkOrbitalValue, "potential", "potential"},
        {Parser::RemoveValueBraces, "LUMO{+2}", "LUMO+2"},
    };
    for (const Case& c : cases) {
        // The rewrite needs a string it can change; the literal in the table stays available for
        // the failure message.
        std::string value = c.value;
        c.rewrite(value);
        EXPECT_EQ(value, c.result) << c.value;
    }
    std::string text = "abcdef";
    // The numbers are a start and a length: from position 2, the three letters "cde" give way to
    // "XY". Read as an end position, 3 would leave the "e" in place.
    Parser::ReplaceRange(text, "XY", 2, 3);
    EXPECT_EQ(text, "abXYf");
}

TEST(CGraphics, NamesRequestsAndDependents)
{
    CGraphics graphics;
    // Takes the next unused names from the list itself and sets the status by hand, so the test
    // does not depend on the status words in the request.
    auto add = [&](const std::string& request, int status) {
        auto pSurface = std::make_unique<CIsoSurface>(graphics.NewSurfaceName(QV_SURFACE), request,
                                                      graphics.NewFileName("Graphic"), nullptr,
                                                      nullptr, nullptr, nullptr);
        pSurface->m_status = status;
        return graphics.Add(std::move(pSurface));
    };
    add("surface=density resolution=high", 1);
    CSurface* pDependent = add("surface=density property=potential Dependent", 4);
    EXPECT_EQ(pDependent->m_name, "Surface2");
    EXPECT_EQ(pDependent->m_fileName, "Graphic2");
    graphics.AddVolume(
        std::make_unique<CVolume>("volume=DENSITY resolution=med", "graphic3", nullptr));
    // The volume's "graphic3" blocks Graphic3, so stream names are compared without regard to case
    // and across surfaces and volumes.
    EXPECT_EQ(graphics.NewFileName("Graphic"), "Graphic4");

    int index = 0;
    // Letter case and the status word play no part in the match.
    EXPECT_TRUE(graphics.FindRequest("SURFACE=Density RESOLUTION=HIGH completed", &index));
    EXPECT_EQ(index, 0);
    // Without a resolution the request does not match the "high" one, and the index is set to -1
    // so that the old 0 cannot be mistaken for a hit.
    EXPECT_FALSE(graphics.FindRequest("surface=density", &index));
    EXPECT_EQ(index, -1);

    // The dependent request names no resolution and counts as "med". That fits the density volume
    // already in the list, while a pending potential volume has to be added, which brings the
    // count to 2.
    graphics.LinkDependents();
    ASSERT_NE(pDependent->GetSurfaceVolume(), nullptr);
    EXPECT_EQ(pDependent->GetSurfaceVolume(), graphics.VolumeAt(0));
    ASSERT_NE(pDependent->GetPropertyVolume(), nullptr);
    EXPECT_EQ(pDependent->GetPropertyVolume()->m_request, "volume=potential resolution=med pending");
    EXPECT_EQ(pDependent->GetPropertyVolume()->m_status, 2);
    EXPECT_EQ(graphics.VolumeCount(), 2u);
}
