// Round trips of the statements the program runs inside the user's transaction, where each one
// runs under a savepoint of its own, against the same statements with no transaction open. The
// layer's connection goes through a relay of this program that counts the round trips on the
// wire (a turn from the client's sending to the server's answering), so the figure does not
// depend on what the layer says of itself; and the time per statement with the round trip made
// longer by the relay (DELAY milliseconds each way, as to a server across a network).
//
//   bench_guarded_roundtrips [conninfo] [delay-ms]   defaults: $TARVENIX_TEST_PG, 2
#include "bench_connection.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Relays TCP connections from a local port to the server and counts the turns on the wire.
class TRelay {
 public:
  TRelay(const std::string& host, const std::string& port, int delayMs)
      : host_(host), port_(port), delayMs_(delayMs) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listen_, 16) != 0) {
      std::perror("relay");
      std::exit(2);
    }
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    localPort_ = ntohs(a.sin_port);
    accepter_ = std::thread([this] { Accept(); });
  }
  ~TRelay() {
    stop_ = true;
    ::shutdown(listen_, SHUT_RDWR);
    ::close(listen_);
    accepter_.join();
    for (std::thread& t : pairs_) t.join();
  }
  int Port() const { return localPort_; }
  long Turns() const { return turns_; }

 private:
  int Upstream() const {
    addrinfo hints{}, *found = nullptr;
    hints.ai_socktype = SOCK_STREAM;
    if (::getaddrinfo(host_.c_str(), port_.c_str(), &hints, &found) != 0) return -1;
    const int fd = ::socket(found->ai_family, SOCK_STREAM, 0);
    if (::connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
      ::close(fd);
      ::freeaddrinfo(found);
      return -1;
    }
    ::freeaddrinfo(found);
    return fd;
  }
  void Accept() {
    while (!stop_) {
      const int client = ::accept(listen_, nullptr, nullptr);
      if (client < 0) return;
      const int server = Upstream();
      if (server < 0) {
        ::close(client);
        continue;
      }
      for (int fd : {client, server}) {
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      }
      pairs_.emplace_back([this, client, server] { Pump(client, server); });
    }
  }
  // Passes bytes both ways; a reply of the server that follows bytes of the client is one turn.
  // Each change of direction waits the delay, as a network's latency would.
  void Pump(int client, int server) {
    char buffer[65536];
    int last = -1;  // 0: the client spoke last, 1: the server
    for (;;) {
      pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (::poll(p, 2, 200) < 0) break;
      if (stop_) break;
      bool closed = false;
      for (int i = 0; i < 2 && !closed; ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = ::read(p[i].fd, buffer, sizeof buffer);
        if (n <= 0) {
          closed = true;
          break;
        }
        if (i != last && delayMs_ > 0)
          std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
        if (i == 1 && last == 0) ++turns_;
        last = i;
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
    ::close(client);
    ::close(server);
  }

  std::string host_, port_;
  int delayMs_;
  int listen_ = -1;
  int localPort_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<long> turns_{0};
  std::thread accepter_;
  std::vector<std::thread> pairs_;
};

std::string Value(const std::string& conninfo, const char* key) {
  PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), nullptr);
  std::string out;
  for (PQconninfoOption* o = opts; o && o->keyword; ++o)
    if (o->val && std::strcmp(o->keyword, key) == 0) out = o->val;
  PQconninfoFree(opts);
  return out;
}

struct Case {
  const char* what;
  std::function<void(TFDConnection&)> run;
};

void Select(TFDConnection& conn, bool readOnly, TFDFetchMode mode) {
  TFDQuery q;
  q.SetConnection(&conn);
  q.UpdateOptions.ReadOnly = readOnly;
  q.FetchOptions.Mode = mode;
  q.FetchOptions.RowsetSize = 200;
  q.Open("SELECT id, v FROM bench_rt ORDER BY id");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::string conninfo = bench::Conninfo(argc, argv, "[conninfo] [delay-ms]");
  const int delayMs = argc > 2 ? std::atoi(argv[2]) : 2;
  std::string host = Value(conninfo, "host");
  if (host.empty() || host[0] == '/') host = "127.0.0.1";
  std::string port = Value(conninfo, "port");
  if (port.empty()) port = "5432";
  {
    PGconn* setup = bench::LibpqConnection(conninfo);
    PQclear(PQexec(setup,
                   "DROP TABLE IF EXISTS bench_rt; CREATE TABLE bench_rt (id int PRIMARY KEY, v "
                   "text); INSERT INTO bench_rt SELECT g, 'v' || g FROM generate_series(1, 50) g"));
    PQfinish(setup);
  }
  const std::vector<Case> cases = {
      {"INSERT",
       [](TFDConnection& c) {
         static int id = 1000;
         c.ExecSQL(QString("INSERT INTO bench_rt VALUES (%1, 'x')").arg(++id));
       }},
      {"UPDATE with a bound value",
       [](TFDConnection& c) {
         TFDQuery q;
         q.SetConnection(&c);
         q.SQL.SetText("UPDATE bench_rt SET v = :V WHERE id = 1");
         q.ParamByName("V").SetAsString("y");
         q.ExecSQL();
       }},
      {"failing statement",
       [](TFDConnection& c) {
         try {
           c.ExecSQL("INSERT INTO bench_rt VALUES (1, 'dup')");
         } catch (const EDatabaseError&) {
         }
       }},
      {"script of two statements",
       [](TFDConnection& c) {
         c.ExecScript(
             "UPDATE bench_rt SET v = 'a' WHERE id = 2; UPDATE bench_rt SET v = 'b' WHERE id = 3");
       }},
      {"SELECT read whole", [](TFDConnection& c) { Select(c, true, fmAll); }},
      {"small grid open (on demand)", [](TFDConnection& c) { Select(c, true, fmOnDemand); }},
      {"small grid open (on demand, editable)",
       [](TFDConnection& c) { Select(c, false, fmOnDemand); }},
  };

  TRelay relay(host, port, delayMs);
  const std::string relayed = conninfo + " host=127.0.0.1 port=" + std::to_string(relay.Port());
  std::printf("round trips on the wire per statement; time with %d ms each way\n", delayMs);
  std::printf("  %-40s %18s %18s\n", "", "no transaction", "user's transaction");
  for (const Case& c : cases) {
    long trips[2];
    double ms[2];
    for (const bool held : {false, true}) {
      auto conn = bench::LayerConnection(relayed);
      if (held) conn->ExecSQL("BEGIN");
      c.run(*conn);  // once to warm the caches of the layer (kinds of types, ...)
      const long before = relay.Turns();
      const double start = bench::Now();
      c.run(*conn);
      ms[held] = (bench::Now() - start) * 1e3;
      trips[held] = relay.Turns() - before;
      if (held) conn->ExecSQL("ROLLBACK");
    }
    std::printf("  %-40s %3ld trips %7.2f ms %3ld trips %7.2f ms\n", c.what, trips[0], ms[0],
                trips[1], ms[1]);
  }
  return 0;
}
