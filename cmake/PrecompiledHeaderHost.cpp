// Nothing of its own: a library built from this file carries a precompiled
// header that other targets reuse.
