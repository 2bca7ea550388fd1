#pragma once

// The client side of the job monitor's message protocol, used by the front
// end and the job programs alike.  A message is a header line "%s|%ld\n" (the
// command word and the payload's length) followed by exactly that many payload
// bytes, one message per connection, always to 127.0.0.1.
#include <string>

// Connects to 127.0.0.1 at the port text (the host text serves only the
// error texts).  The connected descriptor, or 0 with error set to "Bad
// Server port number ..." for a port that is not a positive decimal number,
// "tcp socket call failed ..." or "tcp connect call failed ...".
int ConnectToMonitorPort(const std::string& host, const std::string& port, std::string& error);

// Sends one message.  0 when the receiver took it (it read the message and
// closed the connection in time) or when host or port is empty; 1 when no
// connection could be made or the receiver did not take the message; -108
// when no memory.
int SendMonitorMessage(const std::string& host, const std::string& port, const std::string& command,
                       const char* payload, long length);

// Sends one message and reads the reply until the peer closes.  With an empty
// host or port the reply is "%SUCCESS" and the result 0; without a
// connection the reply is "%CONN_ERR|<error text>" and the result 1.
int SendMonitorRequest(const std::string& host, const std::string& port,
                       const std::string& command, const char* payload, long length,
                       std::string& reply);

// Writes the bytes as they are, without a header.  0 when sent or when host
// or port is empty; 1 when no connection could be made.
int SendMonitorBytes(const std::string& host, const std::string& port, const char* data,
                     long length);

// The header line of a message: "%s|%ld\n".
std::string MonitorHeader(const std::string& command, long length);
