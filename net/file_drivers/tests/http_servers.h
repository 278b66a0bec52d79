/*
 * Gives the HTTP tests two servers on the loopback interface, on ports the kernel picks. Nginx
 * writes a configuration, spawns the binary and probes the port, so its constructor returns with
 * the server either reachable or given up, which running() tells. ScriptedServer lives in the test
 * process: one thread accepts, and a further thread for each connection cuts the received bytes
 * into requests, records them under a lock and sends what the callback returns. Both destructors
 * wait until the child process or the threads have ended.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// The web servers of the HTTP driver's tests, both on 127.0.0.1: Debian's
// nginx with a configuration and prefix of the test's own, and a scripted
// server whose answers the test writes byte for byte.
namespace netfstest {

// Binds to port 0, so that the kernel picks an unused port, and reads the number back. Nothing
// holds the port once the socket is closed, so another process can take it first; the retries in
// Nginx's constructor cover that case.
inline std::uint16_t freeLoopbackPort() {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(s);
  return ntohs(a.sin_port);
}

inline bool canConnect(std::uint16_t port) {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

class Nginx {
 public:
  static constexpr const char* kBinary = "/usr/sbin/nginx";

  // Serves `site`; "/closing/" answers with "Connection: close"; with an
  // image, "/cgi-bin/dir_cache.cgi" is that file.
  Nginx(const std::filesystem::path& prefix, const std::filesystem::path& site, const std::string& dirImage = "")
      : prefix_(prefix) {
    std::filesystem::create_directories(prefix_ / "tmp");
    // Each attempt takes a new port and rewrites the configuration, because the listen line
    // carries the port. After three failures the constructor still returns normally, so a test has
    // to ask running().
    for (int attempt = 0; attempt < 3 && !running(); ++attempt) {
      port_ = freeLoopbackPort();
      writeConfig(site, dirImage);
      launch();
    }
  }
  ~Nginx() {
    // pid_ is set only once the port accepted a connection, so a failed launch leaves nothing to
    // stop. Waiting after SIGTERM reaps the child and keeps the prefix folder in place until nginx
    // is done with it.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;

  bool running() const { return pid_ > 0; }
  std::uint16_t port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  void writeConfig(const std::filesystem::path& site, const std::string& dirImage) {
    std::string p = prefix_.string();
    std::ofstream conf(prefix_ / "nginx.conf", std::ios::trunc);
    // With both the daemon and the master process off, the spawned process is itself the server,
    // so the pid from posix_spawn is the one to signal and to wait for.
    conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
         << "error_log " << p << "/error.log;\npid " << p << "/nginx.pid;\n"
         << "events { worker_connections 64; }\n"
         << "http {\n  access_log off;\n  default_type application/octet-stream;\n"
         << "  client_body_temp_path " << p << "/tmp;\n  proxy_temp_path " << p << "/tmp;\n"
         << "  fastcgi_temp_path " << p << "/tmp;\n  uwsgi_temp_path " << p << "/tmp;\n  scgi_temp_path " << p
         << "/tmp;\n"
         << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << site.string() << ";\n"
         << "    location /closing/ { keepalive_timeout 0; }\n";
    if (!dirImage.empty()) conf << "    location = /cgi-bin/dir_cache.cgi { alias " << dirImage << "; }\n";
    conf << "  }\n}\n";
  }

  void launch() {
    std::string p = prefix_.string();
    std::string conf = p + "/nginx.conf";
    std::string err = p + "/error.log";
    // The error log is given with -e as well, since nginx opens a log before it has read the
    // configuration.
    const char* argv[] = {kBinary, "-p", p.c_str(), "-c", conf.c_str(), "-e", err.c_str(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, kBinary, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return;
    // Ends in one of three ways: the child exited and is reaped by the check below, the port
    // accepts and pid_ is set, or five seconds pass and the child is killed and reaped.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      if (::waitpid(pid, nullptr, WNOHANG) == pid) return;  // it gave up, on a taken port say
      if (canConnect(port_)) {
        pid_ = pid;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }

  std::filesystem::path prefix_;
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
};

// Answers each request with what `respond` makes of its text; an answer
// whose `close` is set ends the connection after it.
class ScriptedServer {
 public:
  struct Answer {
    // Sent as it stands, so the status line, the headers and any length have to be in it.
    std::string bytes;
    bool close = false;
  };
  using Respond = std::function<Answer(const std::string& request)>;

  // The socket listens before the thread starts, so a client can connect as soon as the
  // constructor returns; it waits in the backlog until loop() accepts it.
  explicit ScriptedServer(Respond respond) : respond_(std::move(respond)) {
    listening_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ::bind(listening_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listening_, 8);
    ::getsockname(listening_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { loop(); });
  }
  ~ScriptedServer() {
    // The accepting thread is joined first: only it appends to connectionThreads_, so the vector
    // can then be walked without a lock. Both loops poll for at most 20 ms before they look at
    // stop_ again.
    stop_ = true;
    thread_.join();
    for (std::thread& t : connectionThreads_) t.join();
    ::close(listening_);
  }
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> requests() const {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
  }
  int connections() const { return connections_.load(); }

 private:
  void loop() {
    while (!stop_) {
      pollfd wait{listening_, POLLIN, 0};
      if (::poll(&wait, 1, 20) <= 0) continue;
      int s = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
      if (s < 0) continue;
      connections_.fetch_add(1);
      connectionThreads_.emplace_back([this, s] { serve(s); });
    }
  }

  // One connection gets ten seconds in total, not per request. Bytes stay in `pending` until a
  // blank line ends a request, so a request split over several reads is joined, and several in one
  // read are answered in turn.
  void serve(int s) {
    std::string pending;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!stop_ && std::chrono::steady_clock::now() < end) {
      pollfd wait{s, POLLIN, 0};
      if (::poll(&wait, 1, 20) <= 0) continue;
      char buffer[4096];
      ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(n));
      std::size_t at;
      bool closed = false;
      while ((at = pending.find("\r\n\r\n")) != std::string::npos) {
        std::string request = pending.substr(0, at + 4);
        pending.erase(0, at + 4);
        {
          // Recorded before the answer goes out, so a client that has its answer finds its request
          // in requests(). The lock is dropped before the callback runs, which may therefore call
          // requests() itself.
          std::lock_guard<std::mutex> guard(lock_);
          requests_.push_back(request);
        }
        // Runs on the connection's own thread, so with several connections the callback can run
        // concurrently and must guard its own state.
        Answer answer = respond_(request);
        ::send(s, answer.bytes.data(), answer.bytes.size(), MSG_NOSIGNAL);
        if (answer.close) closed = true;
        if (closed) break;
      }
      if (closed) break;
    }
    ::close(s);
  }

  Respond respond_;
  int listening_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex lock_;
  std::vector<std::string> requests_;
  std::vector<std::thread> connectionThreads_;  // the accepting thread's own
  std::thread thread_;
};

}  // namespace netfstest
