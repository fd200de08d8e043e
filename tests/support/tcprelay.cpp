/*
 * Forwards TCP bytes between a local listening port and a target server, with one worker thread
 * doing the socket work in a poll loop. The public control methods set an atomic flag and then
 * write to an internal pipe, which ends the poll so that the loop looks at the flags again. The
 * connections live in variables local to that loop and need no lock; other threads learn of them
 * through two atomic counters. The destructor stops and joins the thread before it closes the
 * descriptors the loop uses.
 */
#include "tcprelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace tvxtest {

// One connection through the relay: the program's side and the server's side, with what one
// side sent and the other has not taken yet.
struct TcpRelay::Pipe {
  int fd[2] = {-1, -1};            // 0: the program, 1: the server
  std::vector<char> pending[2];    // pending[i]: read from fd[i], still to be written to fd[1 - i]
  bool ended[2] = {false, false};  // the side has closed: what it sent still goes on
  bool closed = false;

  // A second call finds both descriptors at -1 and changes nothing. ended_ is left alone here: Run
  // counts a pipe when it drops it from its list.
  void Close() {
    for (int& f : fd) {
      if (f >= 0) {
        ::shutdown(f, SHUT_RDWR);
        ::close(f);
      }
      f = -1;
    }
    closed = true;
  }
};

namespace {

// The accept and drain loops in Run end when a call fails for want of more; on a blocking
// descriptor they would hold the thread there.
void NonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Tries the first IPv4 address found and returns a descriptor, still blocking, that the caller
// must close, or -1.
int ConnectTo(const std::string& host, const std::string& port) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) return -1;
  const int fd = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  if (fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
    ::close(fd);
    ::freeaddrinfo(found);
    return -1;
  }
  ::freeaddrinfo(found);
  return fd;
}

}  // namespace

TcpRelay::TcpRelay(const std::string& host, const std::string& port)
    : host_(host), targetPort_(port) {
  listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname reads back which one it was.
  address.sin_port = 0;
  if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_, 64) != 0)
    throw std::runtime_error("the relay cannot listen");
  socklen_t length = sizeof address;
  ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  NonBlocking(listen_);
  if (::pipe(wake_) != 0) throw std::runtime_error("the relay has no pipe");
  NonBlocking(wake_[0]);
  // Started last, since Run uses the listening socket and the wake pipe from its first turn.
  thread_ = std::thread([this] { Run(); });
}

TcpRelay::~TcpRelay() {
  // Set before the wake, so that the woken loop finds it and leaves.
  stop_ = true;
  Wake();
  thread_.join();
  ::close(listen_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void TcpRelay::Wake() {
  const char c = 0;
  [[maybe_unused]] const ssize_t n = ::write(wake_[1], &c, 1);
}

void TcpRelay::Pause() {
  paused_ = true;
  Wake();
}

void TcpRelay::Resume() {
  paused_ = false;
  Wake();
}

void TcpRelay::HoldNew(bool hold) {
  holdNew_ = hold;
  Wake();
}

void TcpRelay::SwallowNew(bool swallow) {
  swallowNew_ = swallow;
  Wake();
}

void TcpRelay::CloseAll() {
  closeAll_ = true;
  Wake();
}

void TcpRelay::Run() {
  std::vector<std::unique_ptr<Pipe>> pipes;
  std::vector<int> swallowed;
  const auto release = [&] {
    for (const int fd : swallowed) ::close(fd);
    ended_ += int(swallowed.size());
    swallowed.clear();
  };
  while (!stop_) {
    if (!swallowNew_ && !swallowed.empty()) release();
    // The exchange takes a request once; one made after it waits for the next turn. This comes
    // before the pause is looked at, so connections can be broken while paused.
    if (closeAll_.exchange(false)) {
      for (auto& p : pipes) p->Close();
      ended_ += int(pipes.size());
      pipes.clear();
    }
    // One value decides how this turn's polls and owners are filled. paused_ is read again after
    // the poll, so that a pause which came meanwhile stops the turn before it forwards.
    const bool paused = paused_;
    std::vector<pollfd> polls{{wake_[0], POLLIN, 0}};
    // The listening socket is looked at (or not) in any case, so the pipes' places stay fixed.
    polls.push_back({listen_, short(paused || holdNew_ ? 0 : POLLIN), 0});
    // owners[i] belongs to polls[i + 2], behind the wake pipe and the listening socket. The raw
    // pointers hold for the turn because closed pipes are erased only at its end.
    std::vector<std::pair<Pipe*, int>> owners;
    if (!paused) {
      for (auto& p : pipes) {
        for (int side = 0; side < 2; ++side) {
          short events = 0;
          if (p->pending[side].empty() && !p->ended[side]) events |= POLLIN;  // room for more
          if (!p->pending[1 - side].empty()) events |= POLLOUT;  // something to write to it
          polls.push_back({p->fd[side], events, 0});
          owners.emplace_back(p.get(), side);
        }
      }
    }
    if (::poll(polls.data(), polls.size(), 1000) < 0 && errno != EINTR) break;
    if (polls[0].revents & POLLIN) {
      char drain[64];
      while (::read(wake_[0], drain, sizeof drain) > 0) {
      }
    }
    if (paused || paused_) continue;
    if (polls[1].revents & POLLIN) {
      for (;;) {
        const int client = ::accept(listen_, nullptr, nullptr);
        if (client < 0) break;
        ++accepted_;
        if (swallowNew_) {
          swallowed.push_back(client);
          continue;
        }
        const int server = ConnectTo(host_, targetPort_);
        if (server < 0) {
          ::close(client);
          // The client was already counted as accepted, so a failed connection to the server must
          // count as ended too.
          ++ended_;
          continue;
        }
        NonBlocking(client);
        NonBlocking(server);
        auto pipe = std::make_unique<Pipe>();
        pipe->fd[0] = client;
        pipe->fd[1] = server;
        pipes.push_back(std::move(pipe));
      }
    }
    for (size_t i = 0; i < owners.size(); ++i) {
      auto [pipe, side] = owners[i];
      const short revents = polls[i + 2].revents;
      if (pipe->closed || !revents) continue;
      // If send takes 1000 of 65536 bytes, the other 64536 stay in pending and POLLOUT is asked
      // for again next turn.
      if (revents & POLLOUT) {
        std::vector<char>& out = pipe->pending[1 - side];
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
        // which by default ends the process.
        const ssize_t n = ::send(pipe->fd[side], out.data(), out.size(), MSG_NOSIGNAL);
        if (n > 0) out.erase(out.begin(), out.begin() + n);
        if (n < 0 && errno != EAGAIN) pipe->Close();
      }
      if (!pipe->closed && (revents & (POLLIN | POLLHUP | POLLERR))) {
        char buffer[65536];
        const ssize_t n = ::recv(pipe->fd[side], buffer, sizeof buffer, 0);
        if (n > 0)
          pipe->pending[side].assign(buffer, buffer + n);
        else if (n == 0)
          pipe->ended[side] = true;
        else if (errno != EAGAIN)
          pipe->Close();
      }
      // One side went: so does the other, once what that side said has been passed on.
      for (int s = 0; s < 2 && !pipe->closed; ++s)
        if (pipe->ended[s] && pipe->pending[s].empty()) pipe->Close();
    }
    std::erase_if(pipes, [this](const std::unique_ptr<Pipe>& p) {
      if (p->closed) ++ended_;
      return p->closed;
    });
  }
  for (auto& p : pipes) p->Close();
  release();
}

}  // namespace tvxtest
