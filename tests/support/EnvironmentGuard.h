/*
 * Saves the variable's old state when constructed and restores it when destroyed, so nested guards
 * on one name unwind correctly.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

// Sets or removes an environment variable for the guard's lifetime.
class CEnvironmentGuard
{
public:
    CEnvironmentGuard(const char* name, const char* value) : m_name(name)
    {
        // Copied, since setenv may invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~CEnvironmentGuard()
    {
        if (m_old)
            setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    CEnvironmentGuard(const CEnvironmentGuard&) = delete;
    CEnvironmentGuard& operator=(const CEnvironmentGuard&) = delete;

private:
    std::string m_name;
    // Empty when the variable was unset, which differs from an empty value.
    std::optional<std::string> m_old;
};
