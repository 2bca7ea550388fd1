#pragma once

// The requests the front end writes to the submit helper's pipe: each
// argument ends in a NUL byte and an empty argument ends the request.
#include <string>
#include <vector>

class CSubmitRequestReader
{
public:
    // Takes the bytes read from the pipe; the requests they complete are
    // appended to `requests`, a partial one is kept for the next call.
    void Feed(const char* pData, size_t size, std::vector<std::vector<std::string>>& requests);
    // Bytes of an unfinished request are pending (the pipe closed mid-request).
    bool HasPartial() const { return !m_argument.empty() || !m_arguments.empty(); }

private:
    std::string m_argument;
    std::vector<std::string> m_arguments;
};

// The request that starts a program: each argument followed by a NUL, then an
// empty argument.
std::string EncodeSubmitRequest(const std::vector<std::string>& arguments);
