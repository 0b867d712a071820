// A socket proxy that stands for a slow link between a station and its server: every chunk of
// bytes is held `DELAY` milliseconds before it is passed on, in each direction, and the turns
// from client to server are counted (a turn is a burst the client sends after the server last
// spoke, so pipelined statements sent together count once). The running total is kept in a
// small text file that the harness reads between steps.
//
// usage: delay_proxy LISTEN-SOCKET TARGET-SOCKET DELAY-MS COUNT-FILE
//   Both sockets are Unix socket paths, so the client library makes no TLS attempt and the
//   turns are those of the protocol itself.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Chunk {
  Clock::time_point due;
  std::string bytes;
};

struct Link {
  int client = -1;
  int server = -1;
  std::deque<Chunk> toServer, toClient;
  bool serverSpoke = true;  // so the client's first burst is a turn
  bool clientClosed = false, serverClosed = false;
};

int UnixSocket(const std::string& path, bool listen) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  const auto* a = reinterpret_cast<const sockaddr*>(&address);
  if (listen) {
    ::unlink(path.c_str());
    if (::bind(fd, a, sizeof address) != 0 || ::listen(fd, 64) != 0) return -1;
  } else if (::connect(fd, a, sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s LISTEN-SOCKET TARGET-SOCKET DELAY-MS COUNT-FILE\n", argv[0]);
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  const std::string target = argv[2];
  const auto delay = std::chrono::milliseconds(std::atoi(argv[3]));
  const int countFd = ::open(argv[4], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int listener = UnixSocket(argv[1], true);
  if (listener < 0 || countFd < 0) {
    std::perror("delay_proxy");
    return 1;
  }
  long turns = 0;
  auto publish = [&] {
    const std::string text = std::to_string(turns) + "\n";
    (void)!::pwrite(countFd, text.data(), text.size(), 0);
  };
  publish();
  std::vector<Link> links;
  char buffer[65536];
  for (;;) {
    // Deliver what is due, then sleep until the next chunk is due or a socket speaks.
    Clock::time_point next = Clock::time_point::max();
    const Clock::time_point now = Clock::now();
    for (Link& l : links) {
      for (auto [queue, fd] :
           {std::pair{&l.toServer, l.server}, std::pair{&l.toClient, l.client}}) {
        while (!queue->empty() && queue->front().due <= now) {
          WriteAll(fd, queue->front().bytes);
          queue->pop_front();
        }
        if (!queue->empty()) next = std::min(next, queue->front().due);
      }
      // A side that closed closes the other once everything it sent has been delivered.
      if (l.clientClosed && l.toServer.empty() && l.server >= 0) ::shutdown(l.server, SHUT_WR);
      if (l.serverClosed && l.toClient.empty() && l.client >= 0) ::shutdown(l.client, SHUT_WR);
    }
    std::vector<pollfd> fds{{listener, POLLIN, 0}};
    for (const Link& l : links) {
      fds.push_back({l.clientClosed ? -1 : l.client, POLLIN, 0});
      fds.push_back({l.serverClosed ? -1 : l.server, POLLIN, 0});
    }
    int timeout = -1;
    if (next != Clock::time_point::max()) {
      timeout = static_cast<int>(
          std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count());
      timeout = std::max(timeout, 0);
    }
    if (::poll(fds.data(), fds.size(), timeout) < 0) continue;
    if (fds[0].revents & POLLIN) {
      const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      const int server = client >= 0 ? UnixSocket(target, false) : -1;
      if (server >= 0) {
        Link l;
        l.client = client;
        l.server = server;
        links.push_back(std::move(l));
      } else if (client >= 0) {
        ::close(client);
      }
      continue;
    }
    const Clock::time_point arrived = Clock::now();
    for (std::size_t i = 0; i < links.size(); ++i) {
      Link& l = links[i];
      for (const bool fromClient : {true, false}) {
        const pollfd& p = fds[1 + 2 * i + (fromClient ? 0 : 1)];
        if (p.fd < 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
        if (n <= 0) {
          (fromClient ? l.clientClosed : l.serverClosed) = true;
          continue;
        }
        if (fromClient && l.serverSpoke) {
          ++turns;
          publish();
        }
        l.serverSpoke = !fromClient;
        (fromClient ? l.toServer : l.toClient)
            .push_back({arrived + delay, std::string(buffer, static_cast<std::size_t>(n))});
      }
    }
    // Links whose both sides are done go.
    for (std::size_t i = links.size(); i-- > 0;) {
      Link& l = links[i];
      if (l.clientClosed && l.serverClosed && l.toServer.empty() && l.toClient.empty()) {
        ::close(l.client);
        ::close(l.server);
        links.erase(links.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
}
