// Compiled into every test that draws through OSMesa.

// OSMesa keeps a few allocations of its own context state until the process
// ends; they are not ours to free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libOSMesa.so\n";
}
