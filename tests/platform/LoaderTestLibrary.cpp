// A tiny shared library that the loader tests find by its Windows-style name.
extern "C" __attribute__((visibility("default"))) int QvLoaderTestAnswer()
{
    return 42;
}
