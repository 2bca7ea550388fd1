#include "core/compute/MinLibrary.h"

#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"

#include <gtest/gtest.h>

namespace {

void BuildPair(CGeometry& geometry)
{
    CCenter* pA = geometry.AddNamedAtom("C1", 6, 4, 0, 0.0, 0.0, 0.0);
    CCenter* pB = geometry.AddNamedAtom("C2", 6, 4, 0, 2.0, 0.0, 0.0);
    geometry.AddLink(pA, pB, CLink::kSingle);
}

double X(const CGeometry& geometry, size_t i)
{
    double p[3];
    geometry.m_atoms[i]->GetPosition(p);
    return p[0];
}

} // namespace

TEST(CopyMinimizerCoordinates, TakesTheShapeAndKeepsTheCentroid)
{
    CGeometry geometry;
    BuildPair(geometry);
    CMinLibrary& minimizer = CMinLibrary::Instance();
    // The minimiser's frame is its own: the pair is shorter there and shifted.
    minimizer.PublishCoordinates({10.0, 0.0, 0.0, 11.5, 0.0, 0.0});
    const int cancels = minimizer.CancelCount();
    CopyMinimizerCoordinates(geometry);
    EXPECT_EQ(minimizer.CancelCount(), cancels);
    EXPECT_NEAR(X(geometry, 0), 0.25, 1e-12);
    EXPECT_NEAR(X(geometry, 1), 1.75, 1e-12);
    EXPECT_NEAR(geometry.m_links[0]->m_length, 1.5, 1e-12);
    EXPECT_EQ(geometry.GetModified() & CHANGE_STRUCTURE, CHANGE_STRUCTURE);
    minimizer.Cancel();
}

TEST(CopyMinimizerCoordinates, AnotherAtomCountCancelsAndMovesNothing)
{
    CGeometry geometry;
    BuildPair(geometry);
    CMinLibrary& minimizer = CMinLibrary::Instance();
    minimizer.PublishCoordinates({1.0, 1.0, 1.0});
    const int cancels = minimizer.CancelCount();
    CopyMinimizerCoordinates(geometry);
    EXPECT_EQ(minimizer.CancelCount(), cancels + 1);
    EXPECT_EQ(minimizer.AtomCount(), 0);
    EXPECT_DOUBLE_EQ(X(geometry, 0), 0.0);
    EXPECT_DOUBLE_EQ(X(geometry, 1), 2.0);
}
