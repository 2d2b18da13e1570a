/*
 * Answers HTTP requests on loopback sockets with ready-made replies, so that little server work
 * mixes into what a client measures. Start binds and listens, and an acceptor thread then gives
 * each connection a worker of its own. The worker reads a header block, drains the body by its
 * declared length, publishes size and count through atomics and picks the reply from the path.
 * Stop wakes blocked threads by shutting their sockets down, joins them, and closes the connection
 * descriptors last.
 */
#include "BenchServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <strings.h>

namespace kalvor::bench {

namespace {

// The length is computed from the body, as a keep-alive client has no other sign of where the
// answer ends.
std::string Reply(const std::string& ABody) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
         std::to_string(ABody.size()) + "\r\n\r\n" + ABody;
}

const std::string kGenerateReply =
    Reply(R"({"model":"llama3.2","created_at":"2025-01-01T00:00:00Z","response":"Hello there.",)"
          R"("done":true,"done_reason":"stop"})");
const std::string kChatReply =
    Reply(R"({"model":"llama3.2","created_at":"2025-01-01T00:00:00Z","message":{"role":)"
          R"("assistant","content":"Translated."},"done":true,"done_reason":"stop"})");
const std::string kTagsReply = Reply(R"({"models":[]})");

// send may take only part of the data, so the loop goes on from what was accepted. MSG_NOSIGNAL
// turns a connection closed by the client into a false result instead of a SIGPIPE that would end
// the process.
bool SendAll(int ASocket, const std::string& AData) {
  size_t sent = 0;
  while (sent < AData.size()) {
    const ssize_t n = send(ASocket, AData.data() + sent, AData.size() - sent, MSG_NOSIGNAL);
    if (n <= 0)
      return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// "GET /bench/fill/<bytes> ": an answer of that many bytes, for the answer-size figures.
constexpr char kFillPath[] = " /bench/fill/";

bool SendFill(int ASocket, size_t ABytes) {
  // Built once and then only read, so the workers share it without a lock. An answer of 2500000
  // bytes goes out as 1048576, 1048576 and 402848 when each send takes its whole part.
  static const std::string block(1 << 20, 'x');
  if (!SendAll(ASocket, "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                        "Content-Length: " +
                            std::to_string(ABytes) + "\r\n\r\n"))
    return false;
  while (ABytes > 0) {
    const size_t part = std::min(ABytes, block.size());
    const ssize_t n = send(ASocket, block.data(), part, MSG_NOSIGNAL);
    if (n <= 0)
      return false;
    ABytes -= static_cast<size_t>(n);
  }
  return true;
}

// The Content-Length of a header block, 0 when it has none.
size_t ContentLength(const std::string& AHeaders) {
  size_t at = 0;
  while ((at = AHeaders.find("\r\n", at)) != std::string::npos) {
    // Stepping over the line break first means the request line itself is never compared, only the
    // lines after it.
    at += 2;
    static const char kName[] = "content-length:";
    if (strncasecmp(AHeaders.c_str() + at, kName, sizeof kName - 1) == 0)
      return std::strtoull(AHeaders.c_str() + at + sizeof kName - 1, nullptr, 10);
  }
  return 0;
}

} // namespace

TBenchServer::~TBenchServer() {
  Stop();
}

bool TBenchServer::Start(int APort, std::string& AError) {
  fListener = socket(AF_INET, SOCK_STREAM, 0);
  if (fListener < 0) {
    AError = std::strerror(errno);
    return false;
  }
  // Connections of an earlier run may still linger in TIME_WAIT on this port.
  const int reuse = 1;
  setsockopt(fListener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(APort));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fListener, 16) != 0) {
    AError = "127.0.0.1:" + std::to_string(APort) + ": " + std::strerror(errno);
    close(fListener);
    fListener = -1;
    return false;
  }
  fAcceptor = std::thread([this] { AcceptLoop(); });
  return true;
}

void TBenchServer::Stop() {
  // Makes a second call harmless, such as the destructor's after an explicit Stop.
  if (fListener < 0)
    return;
  // Set before the shutdown, so an acceptor woken by it finds the flag. Once that thread is
  // joined, no connection can be added while the lists below are walked.
  fStopping = true;
  shutdown(fListener, SHUT_RDWR);
  fAcceptor.join();
  close(fListener);
  fListener = -1;
  std::lock_guard<std::mutex> lock(fLock);
  for (const int s : fConnections)
    shutdown(s, SHUT_RDWR);
  // Joining under fLock cannot deadlock, because Serve never takes it.
  for (auto& worker : fWorkers)
    worker.join();
  // Closed only after the joins: a descriptor number freed earlier could be given to another
  // socket while a worker still used it.
  for (const int s : fConnections)
    close(s);
  fWorkers.clear();
  fConnections.clear();
}

void TBenchServer::AcceptLoop() {
  while (!fStopping) {
    const int s = accept(fListener, nullptr, nullptr);
    if (s < 0) {
      if (fStopping || errno != EINTR)
        return;
      continue;
    }
    const int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard<std::mutex> lock(fLock);
    fConnections.push_back(s);
    fWorkers.emplace_back([this, s] { Serve(s); });
  }
}

void TBenchServer::Serve(int ASocket) {
  // Outlives a single request: bytes received beyond the current one stay here and begin the next.
  std::string pending;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    size_t end;
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = recv(ASocket, buffer.data(), buffer.size(), 0);
      if (n <= 0)
        return; // closed; Stop() closes the socket
      pending.append(buffer.data(), static_cast<size_t>(n));
    }
    // Keeps the line break of the last header but not the blank line, which the erase drops as
    // well.
    const std::string headers = pending.substr(0, end + 2);
    pending.erase(0, end + 4);
    const size_t length = ContentLength(headers);
    size_t remaining = length;
    // Part of the body may have arrived with the headers: of 100 bytes with 30 buffered, 70 are
    // still to be received.
    const size_t buffered = std::min(remaining, pending.size());
    pending.erase(0, buffered);
    remaining -= buffered;
    while (remaining > 0) {
      // Capped at what remains, so the start of a following request is not swallowed with this
      // body.
      const ssize_t n = recv(ASocket, buffer.data(), std::min(buffer.size(), remaining), 0);
      if (n <= 0)
        return;
      remaining -= static_cast<size_t>(n);
    }
    // Stored before the reply goes out, so a client that holds its answer can already read the
    // size of its own request.
    fLastBodySize = length;
    ++fRequests;
    if (const size_t fill = headers.find(kFillPath); fill != std::string::npos) {
      if (!SendFill(ASocket,
                    std::strtoull(headers.c_str() + fill + sizeof kFillPath - 1, nullptr, 10)))
        return;
      continue;
    }
    const std::string& reply = headers.find(" /api/generate ") != std::string::npos ? kGenerateReply
                               : headers.find(" /api/chat ") != std::string::npos   ? kChatReply
                                                                                    : kTagsReply;
    if (!SendAll(ASocket, reply))
      return;
  }
}

} // namespace kalvor::bench
