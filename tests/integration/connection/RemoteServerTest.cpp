// A server on another machine, played by a small listener on a non-loopback address: the
// documentation address 192.0.2.10 on the loopback device of a network namespace of the test's
// own, else an address of one of this machine's interfaces. The process check and the launch are
// skipped; the listing decides. Linux only (namespaces, interface addresses).
#include "LaunchProbe.h"

#include "kalvor/EngineSettings.h"
#include "kalvor/KalvorAIEngine.h"
#include "kalvor/settings/ServerAddress.h"
#include "platform/Utf16.h"
#include "support/EnginePeer.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kalvor {
namespace {

constexpr char kRemoteAddress[] = "192.0.2.10";

// Answers each connection with the next queued reply (or a 404) and records the request head.
class TRemoteListener {
public:
  explicit TRemoteListener(const std::string& AAddress) {
    fSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, AAddress.c_str(), &address.sin_addr);
    socklen_t size = sizeof(address);
    if (fSocket < 0 || bind(fSocket, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(fSocket, 8) != 0 ||
        getsockname(fSocket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    fPort = ntohs(address.sin_port);
    fThread = std::thread([this] { Serve(); });
  }
  ~TRemoteListener() {
    shutdown(fSocket, SHUT_RDWR);
    if (fThread.joinable())
      fThread.join();
    close(fSocket);
  }

  int Port() const { return fPort; }
  void Queue(const std::string& AStatusLine, const std::string& ABody) {
    std::lock_guard<std::mutex> lock(fLock);
    fReplies.push_back("HTTP/1.1 " + AStatusLine +
                       "\r\nContent-Type: application/json\r\nConnection: close\r\n"
                       "Content-Length: " +
                       std::to_string(ABody.size()) + "\r\n\r\n" + ABody);
  }
  std::vector<std::string> Heads() {
    std::lock_guard<std::mutex> lock(fLock);
    return fHeads;
  }

private:
  void Serve() {
    while (true) {
      const int connection = accept(fSocket, nullptr, nullptr);
      if (connection < 0)
        return;
      std::string head;
      char buffer[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = recv(connection, buffer, sizeof(buffer), 0);
        if (got <= 0)
          break;
        head.append(buffer, static_cast<size_t>(got));
      }
      std::string reply =
          "HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
      {
        std::lock_guard<std::mutex> lock(fLock);
        fHeads.push_back(head.substr(0, head.find("\r\n\r\n")));
        if (!fReplies.empty()) {
          reply = fReplies.front();
          fReplies.pop_front();
        }
      }
      send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
      close(connection);
    }
  }

  int fSocket = -1;
  int fPort = 0;
  std::thread fThread;
  std::mutex fLock;
  std::deque<std::string> fReplies;
  std::vector<std::string> fHeads;
};

// In a fresh network namespace of the calling thread: loopback up, with kRemoteAddress on it.
bool EnterNamespaceWithRemoteAddress() {
  if (unshare(CLONE_NEWNET) != 0)
    return false;
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0)
    return false;
  ifreq request{};
  std::strcpy(request.ifr_name, "lo");
  bool ok = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  ok = ok && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  ifreq alias{};
  std::strcpy(alias.ifr_name, "lo:remote");
  auto* address = reinterpret_cast<sockaddr_in*>(&alias.ifr_addr);
  address->sin_family = AF_INET;
  inet_pton(AF_INET, kRemoteAddress, &address->sin_addr);
  ok = ok && ioctl(fd, SIOCSIFADDR, &alias) == 0;
  close(fd);
  return ok;
}

// An IPv4 address of an interface that is up and not loopback, or empty.
std::string InterfaceAddress() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0)
    return {};
  std::string found;
  for (const ifaddrs* entry = list; entry && found.empty(); entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !(entry->ifa_flags & IFF_UP) ||
        (entry->ifa_flags & IFF_LOOPBACK))
      continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text,
              sizeof(text));
    if (std::strncmp(text, "127.", 4) != 0)
      found = text;
  }
  freeifaddrs(list);
  return found;
}

void RunAgainstRemoteServer(const std::string& AAddress) {
  const std::string log = test::PrepareLaunchProbe();
  TRemoteListener remote(AAddress);
  ASSERT_NE(remote.Port(), 0);
  const std::string hostPort = AAddress + ":" + std::to_string(remote.Port());
  const std::u16string value = Utf8ToUtf16(hostPort);
  // Neither program exists here; on this machine's address that would mean "not running".
  const auto makeEngine = [&](const std::u16string& AValue) {
    TKalvorEngineSettings settings{u"", u"kalvor-absent", u"kalvor-probe"};
    settings.ReadAddress = [AValue] {
      return ParseServerAddress(AValue, TServerAddressSource::Environment);
    };
    return std::make_unique<TKalvorAIEngine>(settings);
  };
  const std::string models = R"({"models":[{"name":"llama3.2:latest"},{"name":"qwen2:7b"}]})";

  auto engine = makeEngine(value);
  EXPECT_FALSE(engine->ServerAddress().IsLoopback);
  remote.Queue("200 OK", models);
  std::u16string uri, message;
  EXPECT_TRUE(engine->IsNeededAppInstalled(9, uri, message));
  EXPECT_EQ(engine->SupportedModelIDs(), u"llama3.2:latest,qwen2:7b");
  struct TCase {
    const char* Name;
    const char* Status; // nullptr: nothing queued, the listener answers 404
    const char* Body;
    bool Connected;
    bool Configured;
    size_t Models;
  } cases[] = {
      {"listing answered", "200 OK", R"({"models":[{"name":"phi3:latest"}]})", true, true, 1},
      {"no models", "200 OK", R"({"models":[]})", true, false, 0},
      {"not a model server", nullptr, "", false, false, 0},
      {"server error", "500 Internal Server Error", R"({"error":"down"})", false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TEnginePeer(*engine).SetInstalledModels({{u"old", u"Old"}});
    // Each check asks the server again: a listing read earlier says nothing about it now.
    if (c.Status)
      remote.Queue(c.Status, c.Body);
    EXPECT_EQ(engine->CheckConnection(), c.Connected);
    EXPECT_EQ(TEnginePeer(*engine).Catalogue().Loaded(), c.Connected);
    EXPECT_EQ(TEnginePeer(*engine).InstalledModels().size(), c.Models);
    if (!c.Connected) {
      EXPECT_FALSE(engine->GetLastEngineError().empty());
    }
    if (c.Status)
      remote.Queue(c.Status, c.Body);
    EXPECT_EQ(engine->IsConfigured(), c.Configured);
  }
  const auto heads = remote.Heads();
  ASSERT_EQ(heads.size(), 9u); // one listing for each check, and nothing else
  for (const auto& head : heads) {
    EXPECT_EQ(head.substr(0, head.find("\r\n")), "GET /api/tags HTTP/1.1");
    EXPECT_NE(head.find("\r\nHost: " + hostPort + "\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nUser-Agent: CorvantaAIClient\r\n"), std::string::npos) << head;
  }

  // Nothing listens: the server process running here (the fixture's "kalvor") does not count.
  TKalvorEngineSettings settings{u"", u"kalvor", u"kalvor-probe"};
  settings.ReadAddress = [&] {
    return ParseServerAddress(Utf8ToUtf16(AAddress + ":9"), TServerAddressSource::Registry);
  };
  TKalvorAIEngine unreachable(settings);
  EXPECT_FALSE(unreachable.CheckConnection());
  EXPECT_FALSE(unreachable.IsNeededAppInstalled(9, uri, message));
  EXPECT_FALSE(unreachable.IsConfigured());

  // A launch this engine makes shows that the ones before it made none.
  TKalvorAIEngine local(
      TKalvorEngineSettings{u"http://127.0.0.1:9/api", u"kalvor-absent", u"kalvor-probe"});
  EXPECT_FALSE(local.IsConfigured());
  EXPECT_EQ(test::WaitForProbeLog(log, 10000), "serve\n");
}

TEST(RemoteServerTest, ProcessCheckAndLaunchSkippedListingDecides) {
  // The namespace belongs to this thread alone, so the rest of the program keeps its network.
  bool entered = false;
  std::thread([&] {
    entered = EnterNamespaceWithRemoteAddress();
    if (entered)
      RunAgainstRemoteServer(kRemoteAddress);
  }).join();
  if (entered)
    return;
  const std::string address = InterfaceAddress();
  if (address.empty())
    GTEST_SKIP() << "no network namespace of our own and no non-loopback interface address";
  RunAgainstRemoteServer(address);
}

} // namespace
} // namespace kalvor
