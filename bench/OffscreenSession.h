#pragma once

// The offscreen application and the current session of a widget benchmark.
#include "gui/document/QuorSession.h"

#include <QApplication>

#include <cstdlib>

class COffscreenSession
{
public:
    // The platform is offscreen unless the environment names another.
    COffscreenSession(int& argc, char** argv) : m_application(Offscreen(argc), argv)
    {
        g_pSession = &m_session;
    }
    ~COffscreenSession() { g_pSession = nullptr; }
    COffscreenSession(const COffscreenSession&) = delete;
    COffscreenSession& operator=(const COffscreenSession&) = delete;

    CQuorSession& Session() { return m_session; }

private:
    static int& Offscreen(int& argc)
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return argc;
    }

    QApplication m_application;
    CQuorSession m_session;
};
