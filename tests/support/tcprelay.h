#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tvxtest {

// A TCP relay between the program and the test server that the test controls, standing for the
// network in between. It forwards both ways until it is paused: then it holds everything, new
// connections included, as a network that went silent does (the relay's own kernel still takes
// what is sent, so nothing but the program's own bounds can notice). Resume lets it all through
// again; CloseAll breaks every connection at once, as a network that broke or a server that went
// away does. It listens on 127.0.0.1 on a port of its own.
class TcpRelay {
 public:
  TcpRelay(const std::string& host, const std::string& port);
  ~TcpRelay();
  TcpRelay(const TcpRelay&) = delete;
  TcpRelay& operator=(const TcpRelay&) = delete;

  std::string Port() const { return std::to_string(port_); }
  void Pause();
  void Resume();
  void CloseAll();
  bool Paused() const { return paused_; }
  // Holds new connections back (a cancel request, say) while the open ones go on; false lets
  // them through.
  void HoldNew(bool hold);
  // Takes new connections (counted in Accepted) and holds them open without ever passing them
  // on, dropping what they send, as a network that lets a cancel request go nowhere does; false
  // closes those it holds.
  void SwallowNew(bool swallow);
  // Connections the relay has accepted so far (the program's and its cancel requests'), and
  // those of them that have ended.
  int Accepted() const { return accepted_; }
  int Ended() const { return ended_; }

 private:
  struct Pipe;
  void Run();
  void Wake();

  std::string host_, targetPort_;
  int port_ = 0;
  int listen_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<bool> paused_{false};
  std::atomic<bool> holdNew_{false};
  std::atomic<bool> swallowNew_{false};
  std::atomic<bool> closeAll_{false};
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::atomic<int> ended_{0};
  std::thread thread_;
};

}  // namespace tvxtest
