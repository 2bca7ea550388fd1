#pragma once

// What the mode bar's Minimize page shows of the minimiser's last step.
#include <QString>

// The progress bar's value for a convergence measure (the smaller, the
// nearer): 170 - 20 log10(measure), truncated, and the full 250 for a
// finished run or a measure of 0.0001 or less; held within 0 to 250.
int MinimizeProgressValue(double convergence, bool finished);
// The energy in kJ/mol with four decimals: "-41.8400 kJ/mol" for -10 kcal/mol.
QString MinimizeEnergyText(double kilocalories);
