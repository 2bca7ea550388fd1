#pragma once

// Stops the program on a failed internal consistency check with the message
// "<source>:<line>: failed assertion `<expression>'" on standard error.  Unlike
// assert() it stays in release builds: it guards against our own misuse, never
// against outside input.
[[noreturn]] void FailAssertion(const char* source, unsigned line, const char* expression);

// Called on the failure paths of builder and pick handlers; does nothing.
void FailureHook();
