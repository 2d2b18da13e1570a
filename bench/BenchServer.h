// A minimal model-server stand-in for the benchmark: HTTP/1.1 with keep-alive on the loopback
// host, one thread per connection, answering every request at once with a fixed small JSON
// reply (or, for GET /bench/fill/<bytes>, that many bytes). It reads and discards request bodies;
// it is no test double and checks nothing.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kalvor::bench {

class TBenchServer {
public:
  TBenchServer() = default;
  ~TBenchServer();
  TBenchServer(const TBenchServer&) = delete;
  TBenchServer& operator=(const TBenchServer&) = delete;

  // Listens on 127.0.0.1:APort; false with AError when the port is taken or sockets fail.
  bool Start(int APort, std::string& AError);
  // Closes every connection and joins the threads.
  void Stop();

  // Size of the body of the most recent request, and the number of requests answered.
  size_t LastBodySize() const { return fLastBodySize; }
  size_t RequestCount() const { return fRequests; }

private:
  void AcceptLoop();
  void Serve(int ASocket);

  int fListener = -1;
  std::thread fAcceptor;
  std::mutex fLock; // guards fConnections and fWorkers
  std::vector<int> fConnections;
  std::vector<std::thread> fWorkers;
  std::atomic<bool> fStopping{false};
  std::atomic<size_t> fLastBodySize{0};
  std::atomic<size_t> fRequests{0};
};

} // namespace kalvor::bench
