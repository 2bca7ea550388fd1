// Nothing of its own: the library built from this file carries the precompiled
// header that the test programs reuse.
