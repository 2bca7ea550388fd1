#pragma once

// Fills pharmacophore-feature perception and the CPK volume library in the
// model's geometry services.  Called once at start-up; calling it again changes
// nothing.
void RegisterGeometryComputations();
