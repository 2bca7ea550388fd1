#pragma once

// The program's one record of user-adjustable settings and built-in defaults.
// A single instance lives for the whole run (GetPreferences); it is built with
// the defaults and later filled from the settings store.
class CPreferences
{
public:
    // Line end written by CStream::WriteText: 1 LF, 2 CR, else CR LF ("EndOfLine").
    int m_endOfLine = 1;
};

// The program-wide preferences record.
CPreferences& GetPreferences();
