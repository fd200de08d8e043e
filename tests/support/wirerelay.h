#pragma once

// A relay on 127.0.0.1 between the connections a test makes and the test server, which counts
// what crosses the wire, so that a test's claim about statements or round trips rests on what
// the server was sent, not on what the program says of itself.
//
//   TWireRelay relay;
//   auto* window = new TfrmObject(main, "127.0.0.1", QString::number(relay.Port()), ...);
//   const TWireCounts before = relay.Counts();
//   ... the user's step ...
//   EXPECT_EQ((relay.Counts() - before).Statements, 3);
//
// Statements are the client's Parse messages (a statement of the extended protocol, run or only
// described) and Query messages (a text of the simple protocol, however many statements it
// holds). A round trip is a turn on the wire: the server answering after the client spoke; a
// pipeline of statements sent at once is one. The relay counts every connection made through it
// from start to end; the log-on's own exchange counts too, so a test reads differences.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tvxtest {

struct TWireCounts {
  std::int64_t Statements = 0;
  std::int64_t Queries = 0;  // simple-protocol texts, included in Statements
  std::int64_t RoundTrips = 0;
  TWireCounts operator-(const TWireCounts& Earlier) const {
    return {Statements - Earlier.Statements, Queries - Earlier.Queries,
            RoundTrips - Earlier.RoundTrips};
  }
};

class TWireRelay {
 public:
  // Relays to the test server (serverParams()).
  TWireRelay();
  ~TWireRelay();
  TWireRelay(const TWireRelay&) = delete;
  TWireRelay& operator=(const TWireRelay&) = delete;

  int Port() const { return port_; }
  // Everything counted so far. The counts of a step are final once the program has its answer:
  // the relay passes the server's bytes on only after counting the client's.
  TWireCounts Counts() const;

 private:
  void Accept();
  void Pump(int Client, int Server);

  std::string host_, port_text_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<std::int64_t> statements_{0}, queries_{0}, roundTrips_{0};
  std::thread accepter_;
  std::mutex pumpsLock_;
  std::vector<std::thread> pumps_;
};

}  // namespace tvxtest
