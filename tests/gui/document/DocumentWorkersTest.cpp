#include "gui/document/DocumentWorkers.h"

#include <gtest/gtest.h>

// The minimiser's worker is never joined: its hold is one mark however often
// a run starts, and it goes only once the minimiser is no longer active.
TEST(CDocumentWorkers, TheMinimizerHoldsOneMarkUntilItsRunIsReleased)
{
    CDocumentWorkers workers;
    workers.HoldForMinimizer();
    workers.HoldForMinimizer();
    workers.ReleaseMinimizer(true); // still running: the hold stays
    EXPECT_TRUE(workers.IsBusy());
    {
        CDocumentWorkerMark align(workers);
        workers.ReleaseMinimizer(false);
        EXPECT_TRUE(workers.IsBusy()); // the alignment still runs
    }
    EXPECT_FALSE(workers.IsBusy());
    workers.ReleaseMinimizer(false); // released twice: the count stays at zero
    CDocumentWorkerMark other(workers);
    workers.ReleaseMinimizer(false);
    EXPECT_TRUE(workers.IsBusy());
}
