#include "wirerelay.h"

#include "pgtest.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace tvxtest {

namespace {

constexpr std::uint32_t kSslRequest = 80877103;
constexpr std::uint32_t kGssEncRequest = 80877104;

std::uint32_t BigEndian(const unsigned char* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
         std::uint32_t(p[3]);
}

// Follows the messages a client sends, across however the bytes arrive: first the untyped ones
// of the start (an encryption request, answered by one byte, then the start-up message), then
// messages of a type byte and a length. Only the headers are kept; a message's body is skipped.
class TClientStream {
 public:
  template <typename OnMessage>
  void Feed(const char* Data, size_t Size, OnMessage&& On) {
    size_t at = 0;
    while (at < Size) {
      if (skip_ > 0) {
        const size_t n = std::min(skip_, Size - at);
        skip_ -= n;
        at += n;
        continue;
      }
      const size_t need = starting_ ? 8 : 5;
      while (header_.size() < need && at < Size)
        header_.push_back(static_cast<unsigned char>(Data[at++]));
      if (header_.size() < need) return;
      if (starting_) {
        const std::uint32_t length = BigEndian(header_.data());
        const std::uint32_t code = BigEndian(header_.data() + 4);
        if (code != kSslRequest && code != kGssEncRequest) starting_ = false;
        skip_ = length > 8 ? length - 8 : 0;
      } else {
        On(char(header_[0]));
        const std::uint32_t length = BigEndian(header_.data() + 1);
        skip_ = length > 4 ? length - 4 : 0;
      }
      header_.clear();
    }
  }

 private:
  bool starting_ = true;
  size_t skip_ = 0;
  std::vector<unsigned char> header_;
};

}  // namespace

TWireRelay::TWireRelay() {
  const ServerParams server = serverParams();
  host_ = server.host.empty() || server.host[0] == '/' ? "127.0.0.1" : server.host;
  port_text_ = server.port.empty() ? "5432" : server.port;
  listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listen_, 16) != 0)
    throw std::runtime_error(std::string("wire relay: ") + std::strerror(errno));
  socklen_t length = sizeof a;
  ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &length);
  port_ = ntohs(a.sin_port);
  accepter_ = std::thread([this] { Accept(); });
}

TWireRelay::~TWireRelay() {
  stop_ = true;
  ::shutdown(listen_, SHUT_RDWR);
  ::close(listen_);
  accepter_.join();
  const std::lock_guard<std::mutex> lock(pumpsLock_);
  for (std::thread& t : pumps_) t.join();
}

TWireCounts TWireRelay::Counts() const {
  return {statements_, queries_, roundTrips_};
}

void TWireRelay::Accept() {
  while (!stop_) {
    const int client = ::accept(listen_, nullptr, nullptr);
    if (client < 0) return;
    addrinfo hints{}, *found = nullptr;
    hints.ai_socktype = SOCK_STREAM;
    int server = -1;
    if (::getaddrinfo(host_.c_str(), port_text_.c_str(), &hints, &found) == 0) {
      server = ::socket(found->ai_family, SOCK_STREAM, 0);
      if (server >= 0 && ::connect(server, found->ai_addr, found->ai_addrlen) != 0) {
        ::close(server);
        server = -1;
      }
      ::freeaddrinfo(found);
    }
    if (server < 0) {
      ::close(client);
      continue;
    }
    for (int fd : {client, server}) {
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    const std::lock_guard<std::mutex> lock(pumpsLock_);
    pumps_.emplace_back([this, client, server] { Pump(client, server); });
  }
}

// Passes bytes both ways until either side closes. The client's bytes are counted before they
// go on, a reply of the server that follows them is one round trip.
void TWireRelay::Pump(int Client, int Server) {
  TClientStream stream;
  char buffer[65536];
  bool clientSpoke = false;
  for (;;) {
    pollfd p[2] = {{Client, POLLIN, 0}, {Server, POLLIN, 0}};
    // Woken by either side, or every 100 ms to see whether the relay ends.
    if (::poll(p, 2, 100) < 0 || stop_) break;
    bool closed = false;
    for (int i = 0; i < 2 && !closed; ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::read(p[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        closed = true;
        break;
      }
      if (i == 0) {
        stream.Feed(buffer, size_t(n), [this](char Type) {
          if (Type == 'P' || Type == 'Q') ++statements_;
          if (Type == 'Q') ++queries_;
        });
        clientSpoke = true;
      } else if (clientSpoke) {
        ++roundTrips_;
        clientSpoke = false;
      }
      for (ssize_t sent = 0; sent < n;) {
        const ssize_t w = ::write(p[1 - i].fd, buffer + sent, size_t(n - sent));
        if (w <= 0) {
          closed = true;
          break;
        }
        sent += w;
      }
    }
    if (closed) break;
  }
  ::close(Client);
  ::close(Server);
}

}  // namespace tvxtest
