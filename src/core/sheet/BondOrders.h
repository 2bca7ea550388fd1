#pragma once

class CGeometry;

// Gives every single bond the order its stored length suggests
// (CLink::OrderFromLength), unless an end atom that is carbon, nitrogen or
// oxygen would then carry more than 4, 3 or 2 bond orders (aromatic counts
// 1.5).  Answers the number of bonds given an order, those that stay single
// included.
int AssignBondOrdersByLength(CGeometry& geometry);
