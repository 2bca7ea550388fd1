/*
 * Feed and EncodeSubmitRequest are two ends of one NUL-based framing; Feed works byte by byte, so
 * a request may be split anywhere between calls.
 */
#include "core/jobfiles/SubmitRequests.h"

void CSubmitRequestReader::Feed(const char* pData, size_t size,
                                std::vector<std::vector<std::string>>& requests)
{
    for (size_t i = 0; i < size; ++i) {
        if (pData[i] != '\0') {
            m_argument += pData[i];
            continue;
        }
        if (m_argument.empty()) {
            // An empty argument closes the request; a lone one is no request.
            if (!m_arguments.empty())
                requests.push_back(std::move(m_arguments));
            // A moved-from vector has no specified contents, so it is cleared before reuse.
            m_arguments.clear();
        } else {
            m_arguments.push_back(std::move(m_argument));
            m_argument.clear();
        }
    }
}

std::string EncodeSubmitRequest(const std::vector<std::string>& arguments)
{
    std::string request;
    for (const std::string& argument : arguments) {
        request += argument;
        request += '\0';
    }
    // {"a", "b"} becomes a NUL b NUL NUL. Arguments must not be empty, since Feed would end the
    // request there.
    request += '\0';
    return request;
}
