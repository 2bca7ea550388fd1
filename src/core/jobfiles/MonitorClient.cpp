/*
 * Sends messages to a local TCP port and, for requests, collects the answer. A message is first
 * put together in a per-thread buffer, then a connection is made, the bytes are written and the
 * sending side is shut down, which tells the peer that nothing more follows. After that a plain
 * send waits a bounded time for the peer to close, while a request reads until the peer closes.
 * Each call uses its own connection and closes it before returning; ConnectToMonitorPort alone
 * hands an open descriptor to its caller, who must close it.
 */
#include "core/jobfiles/MonitorClient.h"

#include "core/jobfiles/JobFileCodes.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr size_t kReplyGrowth = 16384;

// A positive decimal port number, or 0.
int ParsePort(const std::string& port)
{
    // At most 9 digits, so that atoi cannot overflow an int: 999999999 still fits and is then
    // refused by the range test, as 70000 is.
    if (port.empty() || port.size() > 9)
        return 0;
    for (char c : port)
        if (c < '0' || c > '9')
            return 0;
    const int number = std::atoi(port.c_str());
    return number > 0 && number <= 65535 ? number : 0;
}

std::string Format(const char* format, const std::string& a, const std::string& b)
{
    // The 64 extra bytes hold the fixed words of the format and the NUL; a longer format would be
    // cut by snprintf, not overrun the buffer.
    std::vector<char> text(a.size() + b.size() + 64);
    std::snprintf(text.data(), text.size(), format, a.c_str(), b.c_str());
    return text.data();
}

bool WriteAll(int descriptor, const char* data, size_t length)
{
    while (length > 0) {
        // MSG_NOSIGNAL turns a connection closed by the peer into an error result; without it
        // SIGPIPE would by default end the process. A send may take only part of the bytes, so the
        // loop goes on with the rest.
        const ssize_t written = ::send(descriptor, data, length, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

// The buffer of the last message, kept and grown between calls as the
// protocol's senders always did; one per thread so that threads never share it.
thread_local std::vector<char> t_messageBuffer;

// Header and payload in the kept buffer; false when no memory.
bool BuildMessage(const std::string& command, const char* payload, long length, size_t& size)
{
    const std::string header = MonitorHeader(command, length);
    // The buffer never shrinks, so its own size may be that of an earlier, longer message; callers
    // must send exactly this many bytes. Command "PING" with 5 payload bytes gives the header
    // "PING|5\n" and a size of 12.
    size = header.size() + static_cast<size_t>(length);
    try {
        if (t_messageBuffer.size() < size)
            t_messageBuffer.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::copy(header.begin(), header.end(), t_messageBuffer.begin());
    if (length > 0)
        std::copy(payload, payload + length, t_messageBuffer.begin() + static_cast<long>(header.size()));
    return true;
}

// Reads until the peer closes; false when no memory.
bool ReadUntilClosed(int descriptor, std::string& reply)
{
    std::vector<char> buffer;
    size_t used = 0;
    for (;;) {
        try {
            // Growing as soon as the buffer is full keeps the length asked of read above 0; a read
            // of 0 bytes would return 0 and look like the peer's close.
            if (used == buffer.size())
                buffer.resize(buffer.size() + kReplyGrowth);
        } catch (const std::bad_alloc&) {
            return false;
        }
        const ssize_t got = ::read(descriptor, buffer.data() + used, buffer.size() - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        used += static_cast<size_t>(got);
    }
    reply.assign(buffer.data(), used);
    return true;
}

// Ends our side and waits, a bounded time, until the receiver closes: the
// receiver checks who owns a connection by this socket, which must still be
// open then.  True when the receiver closed in time, having read the whole
// message; false when it did not (a receiver that looks later finds this
// socket gone and takes nothing).
bool FinishAndWaitForClose(int descriptor)
{
    constexpr int kCloseWaitMs = 2000;
    ::shutdown(descriptor, SHUT_WR);
    pollfd entry = {descriptor, POLLIN, 0};
    char scratch[256];
    for (;;) {
        const int ready = ::poll(&entry, 1, kCloseWaitMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        // Bytes that the peer still sends are thrown away, and each such read starts a new wait of
        // up to 2000 ms. Only an orderly close, a read of 0, counts as success; a reset connection
        // gives -1 and so false.
        const ssize_t got = ::read(descriptor, scratch, sizeof scratch);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
    }
}

} // namespace

std::string MonitorHeader(const std::string& command, long length)
{
    char text[64];
    // The command is cut to 40 characters, so the longest line is 40 + 1 + 20 + 1 characters and
    // fits the 64 bytes with its NUL.
    std::snprintf(text, sizeof text, "%.40s|%ld\n", command.c_str(), length);
    return text;
}

int ConnectToMonitorPort(const std::string& host, const std::string& port, std::string& error)
{
    const int number = ParsePort(port);
    if (number == 0) {
        std::vector<char> text(host.size() + port.size() + 64);
        std::snprintf(text.data(), text.size(), "Bad Server port number '%s' '%s' (%d)",
                      host.c_str(), port.c_str(), number);
        error = text.data();
        return 0;
    }
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Callers take 0 for "no connection", so descriptor 0, which socket can return when standard
    // input is closed, must not be handed out; it is closed and reported as a failure.
    if (descriptor <= 0) {
        if (descriptor == 0)
            ::close(descriptor);
        error = Format("tcp socket call failed for %s, %s", host, port);
        return 0;
    }
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(number));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int result = 0;
    do {
        result = ::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(descriptor);
        error = Format("tcp connect call failed for %s, %s", host, port);
        return 0;
    }
    return descriptor;
}

int SendMonitorMessage(const std::string& host, const std::string& port, const std::string& command,
                       const char* payload, long length)
{
    if (host.empty() || port.empty())
        return 0;
    size_t size = 0;
    // The negative length must be refused first, because BuildMessage converts it to an unsigned
    // size. Building before connecting means that a lack of memory opens no connection.
    if (length < 0 || !BuildMessage(command, payload, length, size))
        return kJobNoMemory;
    std::string error;
    const int descriptor = ConnectToMonitorPort(host, port, error);
    if (descriptor == 0)
        return 1;
    const bool taken =
        WriteAll(descriptor, t_messageBuffer.data(), size) && FinishAndWaitForClose(descriptor);
    ::close(descriptor);
    return taken ? 0 : 1;
}

int SendMonitorRequest(const std::string& host, const std::string& port,
                       const std::string& command, const char* payload, long length,
                       std::string& reply)
{
    if (host.empty() || port.empty()) {
        reply = "%SUCCESS";
        return 0;
    }
    size_t size = 0;
    if (length < 0 || !BuildMessage(command, payload, length, size))
        return kJobNoMemory;
    std::string error;
    const int descriptor = ConnectToMonitorPort(host, port, error);
    if (descriptor == 0) {
        // The bar separates the fixed word from the text, as in "%CONN_ERR|tcp connect call failed
        // for myhost, 5000".
        reply = "%CONN_ERR|" + error;
        return 1;
    }
    WriteAll(descriptor, t_messageBuffer.data(), size);
    // The monitor answers after it has read the whole message.
    ::shutdown(descriptor, SHUT_WR);
    const bool read = ReadUntilClosed(descriptor, reply);
    ::close(descriptor);
    return read ? 0 : kJobNoMemory;
}

int SendMonitorBytes(const std::string& host, const std::string& port, const char* data,
                     long length)
{
    if (host.empty() || port.empty())
        return 0;
    std::string error;
    const int descriptor = ConnectToMonitorPort(host, port, error);
    if (descriptor == 0)
        return 1;
    // With no bytes to send the connection is still ended in the orderly way; after a failed write
    // there is nothing to wait for.
    if (length <= 0 || WriteAll(descriptor, data, static_cast<size_t>(length)))
        (void)FinishAndWaitForClose(descriptor);
    ::close(descriptor);
    return 0;
}
