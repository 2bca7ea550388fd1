/*
 * Loads the recording minimiser library, looks up its test entry points and starts each recorder
 * with an empty log and both preset results at 0.
 */
#pragma once

// The controls of the recording minimiser library (MinTestLibrary.cpp).
#include "platform/Library.h"

#include <string>

// The recording library's controls.
struct CRecorder
{
    CRecorder()
    {
        void* pLibrary = LoadDynamicLibrary(QUORVAT_MIN_RECORDING);
        m_pLog = reinterpret_cast<const char* (*)()>(FindLibrarySymbol(pLibrary, "MinTestLog"));
        m_pClear = reinterpret_cast<void (*)()>(FindLibrarySymbol(pLibrary, "MinTestClearLog"));
        m_pCreateResult =
            reinterpret_cast<void (*)(int)>(FindLibrarySymbol(pLibrary, "MinTestSetCreateResult"));
        m_pRunResult =
            reinterpret_cast<void (*)(int)>(FindLibrarySymbol(pLibrary, "MinTestSetRunResult"));
        m_pClear();
        m_pCreateResult(0);
        m_pRunResult(0);
    }
    ~CRecorder()
    {
        // The library keeps both results in globals, so a failure code set by one test would reach
        // the next user without this.
        m_pCreateResult(0);
        m_pRunResult(0);
    }
    std::string Log() const { return m_pLog(); }
    // A text of several lines matches only calls noted back to back.
    bool Has(const std::string& lines) const { return Log().find(lines) != std::string::npos; }

    const char* (*m_pLog)() = nullptr;
    void (*m_pClear)() = nullptr;
    void (*m_pCreateResult)(int) = nullptr;
    void (*m_pRunResult)(int) = nullptr;
};
