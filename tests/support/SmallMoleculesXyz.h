#pragma once

// Small molecules as XYZ texts, shared by the alignment and library-search tests.

// Ethanol with a little disorder, so that no turn maps it onto itself.
inline const char* const kEthanol = "9\nethanol\n"
                                    "C -0.0011 0.0023 0.0005\n"
                                    "C 1.5180 0.0104 -0.0031\n"
                                    "O 1.9921 1.3370 0.0120\n"
                                    "H -0.3870 1.0210 0.0410\n"
                                    "H -0.3790 -0.5230 0.8810\n"
                                    "H -0.3820 -0.4980 -0.9020\n"
                                    "H 1.8950 -0.5120 0.8890\n"
                                    "H 1.8990 -0.4950 -0.8990\n"
                                    "H 2.9520 1.3000 0.0310\n";
inline const char* const kMethane = "5\nmethane\nC 0 0 0\nH 0.629 0.629 0.629\n"
                                    "H 0.629 -0.629 -0.629\nH -0.629 0.629 -0.629\n"
                                    "H -0.629 -0.629 0.629\n";
