/*
 * Runs a mosquitto broker as a child process and records what it delivers, for tests of the feed.
 * A TestBroker picks its two ports when built; start() writes the options into the configuration,
 * so they must be set before it, then spawns the broker and polls both ports. A TestSubscriber
 * subscribes from its connect callback, and the library's thread fills the message list under a
 * mutex while the test polls it through waitFor(). JsonField() and JsonInt() then pick single
 * members out of a message's text.
 */
#include "tests/feed/broker.h"

#include <mosquitto.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace testsupport {
namespace {
bool accepting(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}
} // namespace

int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the address is still 0, so the system picks a free one, which getsockname() then
    // reads back.
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

bool Shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

TestBroker::TestBroker(std::string dir)
    : dir_(std::move(dir)), port_(FreePort()), subscriberPort_(FreePort()) {}

TestBroker::~TestBroker() {
    stop();
}

bool TestBroker::start() {
    const std::string conf = dir_ + "/mosquitto.conf";
    {
        // The inner block closes the stream, so the whole configuration is on disk before the
        // broker reads it.
        std::ofstream c(conf);
        // Order matters: mosquitto applies listener options to the listener line above them, so
        // listenerOptions_ must stand between the two listeners.
        c << "per_listener_settings false\n"
          << "allow_anonymous true\n"
          << "persistence true\n"
          << "persistence_location " << dir_ << "/\n"
          << "autosave_interval 0\n"
          << "max_queued_messages 0\n"
          << "max_inflight_messages 0\n"
          << "log_dest file " << dir_ << "/mosquitto.log\n"
          << "log_type all\n"
          // Started by root (a CI container), mosquitto would turn into its own user, who may not
          // read the test's files; a normal user's broker stays that user anyway.
          << (geteuid() == 0 ? "user root\n" : "") << globalOptions_ << "\n"
          << "listener " << port_ << " 127.0.0.1\n"
          << listenerOptions_ << "\n"
          << "listener " << subscriberPort_ << " 127.0.0.1\n";
    }
    std::string path = MOSQUITTO_BROKER;
    std::string flag = "-c";
    std::vector<char*> argv = {path.data(), flag.data(), const_cast<char*>(conf.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Appended, so messages from before a restart stay available to log().
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir_ + "/stderr.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int rc = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid_ = -1;
        return false;
    }
    // 500 rounds with a 10 ms pause: about 5 seconds, plus the time the probes take.
    for (int i = 0; i < 500; ++i) {
        if (accepting(port_) && accepting(subscriberPort_))
            return true;
        int status = 0;
        // Catches a broker that exits early, for example over a bad option. It has been reaped
        // here, so pid_ is cleared to keep stop() from signalling it.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void TestBroker::stop() {
    // Makes a second stop() harmless; kill() with 0 or -1 would signal a whole group of processes.
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    // Blocks until the broker has exited, so its persistence file is complete before a new
    // start().
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

std::string TestBroker::log() const {
    std::ifstream in(dir_ + "/mosquitto.log");
    std::stringstream s;
    s << in.rdbuf();
    std::ifstream err(dir_ + "/stderr.txt");
    s << err.rdbuf();
    return s.str();
}

TestSubscriber::TestSubscriber(int port, const std::string& filter, const std::string& clientId)
    : filter_(filter) {
    mosquitto_lib_init();
    mosq_ = mosquitto_new(clientId.c_str(), false, this);
    mosquitto_connect_callback_set(mosq_, onConnect);
    mosquitto_subscribe_callback_set(mosq_, onSubscribe);
    mosquitto_message_callback_set(mosq_, onMessage);
    mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
    // On failure no thread runs and subscribed() stays false; the destructor still frees mosq_.
    if (mosquitto_connect(mosq_, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS)
        return;
    mosquitto_loop_start(mosq_);
    waitFor([this](const std::vector<Received>&) { return subscribed_; }, 5);
}

TestSubscriber::~TestSubscriber() {
    if (!mosq_)
        return;
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, true);
    mosquitto_destroy(mosq_);
}

void TestSubscriber::onConnect(mosquitto* mosq, void* self, int rc) {
    auto* s = static_cast<TestSubscriber*>(self);
    // Subscribing here rather than once in the constructor repeats it after each reconnect.
    if (rc == 0)
        mosquitto_subscribe(mosq, nullptr, s->filter_.c_str(), 1);
}

void TestSubscriber::onSubscribe(mosquitto*, void* self, int, int, const int*) {
    auto* s = static_cast<TestSubscriber*>(self);
    std::lock_guard<std::mutex> lock(s->mutex_);
    s->subscribed_ = true;
}

void TestSubscriber::onMessage(mosquitto*, void* self, const mosquitto_message* m) {
    auto* s = static_cast<TestSubscriber*>(self);
    std::lock_guard<std::mutex> lock(s->mutex_);
    // The library frees the message after the callback, so topic and payload are copied, the
    // payload by its length as it may hold zero bytes.
    s->received_.push_back(
        {m->topic, std::string(static_cast<const char*>(m->payload), static_cast<std::size_t>(m->payloadlen)),
         m->retain});
}

std::vector<Received> TestSubscriber::messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

bool TestSubscriber::waitFor(const std::function<bool(const std::vector<Received>&)>& done,
                             double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Runs with mutex_ held, so done must not call messages() or waitFor(). It is checked
            // before the deadline, so even a timeout of 0 gets one look.
            if (done(received_))
                return true;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string JsonField(const std::string& json, const std::string& key) {
    const std::string token = "\"" + key + "\":";
    std::size_t at = json.find(token);
    if (at == std::string::npos)
        return {};
    at += token.size();
    if (at < json.size() && json[at] == '"') {
        std::size_t end = at + 1;
        // A backslash skips the next character too, so an escaped quote does not end the string:
        // "a\"b" yields a\"b.
        while (end < json.size() && json[end] != '"')
            end += json[end] == '\\' ? 2 : 1;
        return json.substr(at + 1, end - at - 1);
    }
    std::size_t end = json.find_first_of(",}]", at);
    return json.substr(at, end - at);
}

long long JsonInt(const std::string& json, const std::string& key) {
    const std::string text = JsonField(json, key);
    // -999999 marks a missing or empty member; text that does not start with a number gives 0.
    return text.empty() ? -999999 : std::atoll(text.c_str());
}
} // namespace testsupport
